#pragma once
// The component forms place next to a chart to get intervals on it: it
// creates, numbers, deletes and lists the intervals of the bottom axis and
// the bands of the left axis, gives them a common line look, and keeps the
// size of their glyphs (10 to 20 pixels), stored for the user when a
// registry location is given.

#include "components/Markers.h"
#include "components/Unitmanager.h"
#include "components/Vmarkers.h"

#include <QColor>
#include <QString>

#include <vector>

enum THKey { hkHKEY_CLASSES_ROOT, hkHKEY_CURRENT_USER, hkHKEY_LOCAL_MACHINE, hkHKEY_USERS };

class TIntervalManager : public TUnitManager {
public:
    // The sizes the markers editor offers; a stored size is kept inside them.
    static constexpr int MinMarkerSize = 10;
    static constexpr int MaxMarkerSize = 20;

    explicit TIntervalManager(QObject* owner = nullptr);
    ~TIntervalManager() override;

    TLineStyle LineStyle() const { return FLineStyle; }
    int LineDashInterval() const { return FLineDashInterval; }
    QColor LineColor() const { return FLineColor; }
    void SetLineColor(const QColor& color);
    void SetLineStyle(TLineStyle style);
    // Outside 2 .. 50 the period becomes 6.
    void SetLineDashInterval(int dashInterval);

    // Where the marker size is stored; an empty path (also the one left
    // after a failure of the store) stores nothing.
    void SetRegistryPlace(THKey key, const QString& path, const QString& value);
    QString RegisterPath() const { return FRegisterPath; }
    QString RegisterValue() const { return FRegisterValue; }

    int MarkerSize() const { return FMarkerSize; }
    void SetMarkerSize(int size);
    int MarkerGlyphSize() const override { return FMarkerSize; }
    // Reads the stored size (writing 10 when there is none); any failure
    // of the store stops its use for the rest of the manager's life.
    void LoadSetingsFromRegister();

    // Null, with a message box, when the manager has no chart.
    TInterval* AddInterval();
    void AddInterval(const QString& title, TLineStyle style, int dashInterval, const QColor& color);
    void DeleteInterval(int index);
    TInterval* GetInterval(int index) const;
    QString GetIntervalTitle(int index) const;
    int GetIntervalCount() const { return static_cast<int>(Intervals.size()); }

    TVInterval* AddVInterval();
    void AddVInterval(const QString& title, TLineStyle style, int dashInterval, const QColor& color);
    void DeleteVInterval(int index);
    TVInterval* GetVInterval(int index) const;
    int GetVIntervalCount() const { return static_cast<int>(Vintervals.size()); }

    // The markers editor on this manager, modal over the window of the
    // manager's chart; then the chart is drawn.
    void EditIntervalLine();

protected:
    void UnitDestroyed(TUnit* unit) override;

private:
    TInterval* NewInterval(const QString& title, TLineStyle style, int dashInterval, const QColor& color);
    TVInterval* NewVInterval(const QString& title, TLineStyle style, int dashInterval, const QColor& color);
    template <typename List>
    QString FreeTitle(const List& list) const;
    void DrawBandMarkers(TVInterval* band) const;

    TLineStyle FLineStyle = lsDash;
    int FLineDashInterval = 6;
    QColor FLineColor = Qt::white;
    int FMarkerSize = MinMarkerSize;
    THKey FRegisterKey = hkHKEY_CURRENT_USER;
    QString FRegisterPath;
    QString FRegisterValue;
    std::vector<TInterval*> Intervals;
    std::vector<TVInterval*> Vintervals;
};
