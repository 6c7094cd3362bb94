/*
 * Implements the unit tree and the draggable markers built on it. TUnit records its manager, owner
 * and related units. It passes display state, chart linking and location correction down to the
 * units created on it, and it unregisters from its owner or manager when destroyed. TControlUnit
 * turns Qt mouse events into the CU_ handlers. TCustomMarker uses those handlers to drag a glyph
 * by the cursor's offset from the press point, and it places the glyph by an anchor point instead
 * of the widget's corner.
 */
#include "components/Units.h"

#include "components/Unitmanager.h"
#include "gui/Chart.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// ---------------------------------------------------------------------------
TUnit::TUnit(TUnitManager* manager) : FManager(manager)
{
    // Units start hidden; CorrectVisibility shows them once they are displayed, in range and
    // parented to a chart.
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    if (FManager) FManager->InsertUnit(this);
}

TUnit::TUnit(TUnit* owner) : FOwnerUnit(owner)
{
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    if (owner) {
        FManager = owner->FManager;
        // A related unit starts with its owner's displayed and in-range state, so the two agree
        // from the start.
        FDisplayed = owner->FDisplayed;
        FInRange = owner->FInRange;
        owner->InsertRelatedUnit(this);
    }
}

TUnit::~TUnit()
{
    // Each related unit takes itself off the list as it goes.
    while (!Related.empty()) delete Related.back();
    // A unit created on another one reports only to that owner; only top-level units report to the
    // manager.
    if (FOwnerUnit)
        FOwnerUnit->RemoveRelatedUnit(this);
    else if (FManager)
        FManager->UnitDestroyed(this);
}

void TUnit::SetDisplayed(bool displayed)
{
    // An unchanged state returns early, so the related units are not walked again.
    if (displayed == FDisplayed) return;
    FDisplayed = displayed;
    for (TUnit* unit : Related) unit->SetDisplayed(displayed);
    CorrectVisibility();
}

void TUnit::CorrectVisibility()
{
    // A unit without a chart has no parent widget: showing it would open a
    // window of its own.
    const bool visible = FDisplayed && FInRange && FChart != nullptr && parentWidget() == FChart;
    // setVisible runs only when the hidden state disagrees with the rule, which avoids needless
    // show and hide calls.
    if (isHidden() == visible) setVisible(visible);
}

void TUnit::LinkWithChart(gui::TChart* chart)
{
    FChart = chart;
    if (parentWidget() != chart) {
        const bool wasHidden = isHidden();
        setParent(chart);
        // setParent hides the widget; CorrectVisibility decides again.
        if (!wasHidden) hide();
    }
    // Related units are relinked even when the parent widget is unchanged, which keeps their
    // FChart current.
    for (TUnit* unit : Related) unit->LinkWithChart(chart);
}

void TUnit::CorrectLocation()
{
    for (TUnit* unit : Related) unit->CorrectLocation();
    CorrectVisibility();
}

void TUnit::InsertRelatedUnit(TUnit* unit)
{
    if (unit && std::find(Related.begin(), Related.end(), unit) == Related.end()) Related.push_back(unit);
}

void TUnit::RemoveRelatedUnit(TUnit* unit)
{
    Related.erase(std::remove(Related.begin(), Related.end(), unit), Related.end());
}

// ---------------------------------------------------------------------------
namespace {
TUnitMouseMessage MessageOf(const QMouseEvent* event)
{
    // Buttons are those held after the event, so on a left release the left button is no longer
    // among them.
    return {event->position().toPoint(), event->globalPosition().toPoint(), event->buttons(), event->modifiers()};
}
}  // namespace

void TControlUnit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        CU_LButtonDown(MessageOf(event));
    else if (event->button() == Qt::RightButton)
        CU_RButtonDown(MessageOf(event));
    // An accepted event is not passed on to the chart underneath the unit.
    event->accept();
}

void TControlUnit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        CU_LButtonUp(MessageOf(event));
    else if (event->button() == Qt::RightButton) {
        CU_RButtonUp(MessageOf(event));
        // The menu opens only if the release lands inside the unit; a right press on the marker
        // released outside it opens nothing.
        if (FPopupMenu && rect().contains(event->position().toPoint()))
            FPopupMenu->popup(event->globalPosition().toPoint());
    }
    event->accept();
}

void TControlUnit::mouseMoveEvent(QMouseEvent* event)
{
    // A unit that is not movable never sees moves, so it can never be dragged.
    if (FMovable) CU_MouseMove(MessageOf(event));
    event->accept();
}

void TControlUnit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is a second press for the drag rules.
    mousePressEvent(event);
}

// ---------------------------------------------------------------------------
void TCustomMarker::SetGlyph(const QImage& image)
{
    // A null image clears the glyph, and paintEvent then draws nothing.
    if (image.isNull()) {
        FGlyph = QImage();
        update();
        return;
    }
    // Converting to ARGB32 first gives the cleared pixels an alpha channel to hold zero.
    QImage glyph = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = glyph.pixel(0, glyph.height() - 1);
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            if (glyph.pixel(x, y) == key) glyph.setPixel(x, y, qRgba(0, 0, 0, 0));
    FGlyph = glyph;
    update();
}

int TCustomMarker::GetX() const
{
    switch (FAnchorX) {
    case AnchorStart: return x();
    case AnchorCentre: return x() + width() / 2;
    // AnchorEnd names the last pixel: x 100 with width 10 gives 109.
    case AnchorEnd: return x() + width() - 1;
    default: return 0;
    }
}

int TCustomMarker::GetY() const
{
    switch (FAnchorY) {
    case AnchorStart: return y();
    case AnchorCentre: return y() + height() / 2;
    case AnchorEnd: return y() + height() - 1;
    default: return 0;
    }
}

void TCustomMarker::SetX(int x)
{
    switch (FAnchorX) {
    case AnchorStart: move(x, y()); break;
    case AnchorCentre: move(x - width() / 2, y()); break;
    // SetX inverts GetX. With width 10 and AnchorEnd, SetX(109) puts the left edge at 100.
    case AnchorEnd: move(x - width() + 1, y()); break;
    default: break;
    }
}

void TCustomMarker::SetY(int y)
{
    switch (FAnchorY) {
    case AnchorStart: move(x(), y); break;
    case AnchorCentre: move(x(), y - height() / 2); break;
    case AnchorEnd: move(x(), y - height() + 1); break;
    default: break;
    }
}

bool TCustomMarker::LeftDragOnly(const TUnitMouseMessage& message)
{
    // Buttons must equal LeftButton exactly, so holding the right button as well blocks the drag.
    return message.Buttons == Qt::LeftButton && !(message.Modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
}

void TCustomMarker::CU_LButtonDown(const TUnitMouseMessage& message)
{
    raise();
    // The press point, in the marker's own coordinates, is the reference for every later move
    // offset.
    FPressX = static_cast<int16_t>(message.Pos.x());
    FPressY = static_cast<int16_t>(message.Pos.y());
    // Qt grabs the mouse for the pressed widget until the release.
}

void TCustomMarker::CU_LButtonUp(const TUnitMouseMessage&) {}

void TCustomMarker::CU_MouseMove(const TUnitMouseMessage& message)
{
    // FMoved is reset on each move, so Moved reports only the latest one; subclasses check it
    // before reacting.
    FMoved = false;
    if (!LeftDragOnly(message)) return;
    if (FMoveDirection == MoveBoth || FMoveDirection == MoveHorizontal) {
        // The anchor moves by the cursor's offset from the press point. With a press at x 4 and
        // the cursor now at 7, the marker moves 3 pixels right. Because the widget follows the
        // cursor, the offset stays small during a drag.
        SetX(GetX() + message.Pos.x() - FPressX);
        FMoved = true;
    }
    if (FMoveDirection == MoveBoth || FMoveDirection == MoveVertical) {
        SetY(GetY() + message.Pos.y() - FPressY);
        FMoved = true;
    }
}

void TCustomMarker::paintEvent(QPaintEvent*)
{
    if (FGlyph.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, FGlyph);
}
