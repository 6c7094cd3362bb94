#pragma once
// The right side of the main window: the group " Macro Time Charts: " with
// the place of the macro-time frame, above the parameter-dependence charts
// behind a splitter. It shows, hides and sizes the two by the plan of
// Chartpanels.h.

#include <QWidget>

#include "app/rules/Chartpanels.h"
#include "framework/Analysiskinds.h"

class QGroupBox;
class QSplitter;
class TDependencePanel;

class TChartsArea : public QWidget {
    Q_OBJECT
public:
    explicit TChartsArea(QWidget* parent);

    // Where the macro-time frame goes (its layout takes it).
    QWidget* FramePlace() const { return TeskDataSetFramePlace; }
    TDependencePanel* Dependence() const { return DependencePanel; }

    // Shows, hides and sizes the panels by the visibility flags for the
    // active data-units page; nothing when the plan keeps them as they are.
    void Arrange(std::optional<AnalysisKind> activeKind, const TChartVisibility& flags);
    // The first sizes when the window is shown: the dependence charts take
    // two fifths of the area below the group frames, the fluorescence chart
    // half of that.
    void SetStartSizes();

private:
    QSplitter* ChartsSplitter = nullptr;
    QGroupBox* MacroTimeChartsGroupBox = nullptr;
    QWidget* TeskDataSetFramePlace = nullptr;
    TDependencePanel* DependencePanel = nullptr;
};
