#pragma once
// The building blocks of every chart tool: a unit is a small widget over a
// chart that belongs to a manager (top-level units) or to another unit (the
// line of a marker, the second marker of an interval). A unit is shown only
// while it is displayed and its value lies in the visible part of its axis.
//
// Ownership: a manager deletes its top-level units, a unit deletes the units
// created on it. The chart is only the units' parent widget; when the chart
// goes first, each unit leaves its owner's list as it is destroyed, so no
// list ever points at a destroyed unit.

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QMenu;
class TUnitManager;

namespace gui {
class TChart;
}

class TUnit : public QWidget {
public:
    // A top-level unit of the manager.
    explicit TUnit(TUnitManager* manager);
    // A unit created on another one; it takes the owner's manager and state.
    explicit TUnit(TUnit* owner);
    ~TUnit() override;
    TUnit(const TUnit&) = delete;
    TUnit& operator=(const TUnit&) = delete;

    TUnitManager* Manager() const { return FManager; }
    TUnit* OwnerUnit() const { return FOwnerUnit; }
    const std::vector<TUnit*>& RelatedUnits() const { return Related; }
    // The chart the unit was linked with, or null.
    gui::TChart* Chart() const { return FChart; }

    bool Displayed() const { return FDisplayed; }
    bool InRange() const { return FInRange; }
    QString GetTitl() const { return Titl; }
    void SetTitl(const QString& title) { Titl = title; }

    virtual void SetDisplayed(bool displayed);
    // Shown exactly when displayed and in range (and on a chart).
    virtual void CorrectVisibility();
    // The chart becomes the unit's parent widget; the units created on this
    // one follow it.
    virtual void LinkWithChart(gui::TChart* chart);
    // Called on every drawing of the chart: the related units first, then
    // the visibility rule.
    virtual void CorrectLocation();

    void InsertRelatedUnit(TUnit* unit);
    virtual void RemoveRelatedUnit(TUnit* unit);

protected:
    void SetInRange(bool inRange) { FInRange = inRange; }

private:
    TUnitManager* FManager = nullptr;
    TUnit* FOwnerUnit = nullptr;
    std::vector<TUnit*> Related;
    gui::TChart* FChart = nullptr;
    bool FDisplayed = true;
    bool FInRange = true;
    QString Titl;
};

// One mouse message as a unit sees it: the position in the unit, the
// buttons held after the event and the modifier keys.
struct TUnitMouseMessage {
    QPoint Pos;
    QPoint GlobalPos;
    Qt::MouseButtons Buttons;
    Qt::KeyboardModifiers Modifiers;
};

// A unit that takes the mouse. Left and right presses and releases always
// reach the handlers; moves only while the unit is movable.
class TControlUnit : public TUnit {
public:
    using TUnit::TUnit;

    bool Movable() const { return FMovable; }
    virtual void SetMovable(bool movable) { FMovable = movable; }
    // Opened on a right click on the unit (the units ignore the right
    // button themselves).
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    QMenu* PopupMenu() const { return FPopupMenu; }

    virtual void CU_LButtonDown(const TUnitMouseMessage&) {}
    virtual void CU_LButtonUp(const TUnitMouseMessage&) {}
    virtual void CU_RButtonDown(const TUnitMouseMessage&) {}
    virtual void CU_RButtonUp(const TUnitMouseMessage&) {}
    virtual void CU_MouseMove(const TUnitMouseMessage&) {}

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool FMovable = true;
    QMenu* FPopupMenu = nullptr;
};

// A draggable glyph. Its position is one point of the widget, chosen by the
// anchors, so that the glyph's tip can stand on a value.
class TCustomMarker : public TControlUnit {
public:
    enum { AnchorStart = 0, AnchorCentre = 1, AnchorEnd = 2 };
    enum { MoveBoth = 0, MoveHorizontal = 1, MoveVertical = 2 };

    using TControlUnit::TControlUnit;

    // The glyph; the colour of its bottom-left pixel becomes transparent.
    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& image);

    // Which point of the widget stands on the value, across and down.
    int AnchorX() const { return FAnchorX; }
    int AnchorY() const { return FAnchorY; }
    void SetAnchorX(int anchor) { FAnchorX = anchor; }
    void SetAnchorY(int anchor) { FAnchorY = anchor; }
    int MoveDirection() const { return FMoveDirection; }
    void SetMoveDirection(int direction) { FMoveDirection = direction; }
    // Whether the last mouse move moved the marker.
    bool Moved() const { return FMoved; }

    int GetX() const;
    int GetY() const;
    void SetX(int x);
    void SetY(int y);

    void CU_LButtonDown(const TUnitMouseMessage& message) override;
    void CU_LButtonUp(const TUnitMouseMessage& message) override;
    void CU_MouseMove(const TUnitMouseMessage& message) override;

protected:
    // Exactly the left button, without Shift or Ctrl: the only drag there is.
    static bool LeftDragOnly(const TUnitMouseMessage& message);
    void SetMoved(bool moved) { FMoved = moved; }
    // Where the left button went down, in the marker.
    int PressX() const { return FPressX; }
    int PressY() const { return FPressY; }
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FGlyph;
    bool FMoved = false;
    int16_t FPressX = 0;
    int16_t FPressY = 0;
    int FAnchorX = AnchorStart;
    int FAnchorY = AnchorStart;
    int FMoveDirection = MoveBoth;
};
