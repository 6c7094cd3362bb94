#pragma once
// What a reader of a window's charts needs: tick labels that stand apart and
// are shown whole, and axes that say what they measure. Each check returns
// the faults it finds, one line each, so that a failing test names the
// chart and the labels.

#include <QApplication>
#include <QRegion>
#include <QScrollArea>
#include <QWidget>

#include <string>
#include <vector>

#include "gui/Chart.h"

namespace guitest {

inline std::string ChartName(const gui::TChart* chart)
{
    return chart->objectName().isEmpty() ? std::string("(unnamed chart)") : chart->objectName().toStdString();
}

// One visible chart inside `window`: no two tick labels of its bottom and
// left axes overlap, and none is cut by the chart's edge or by a widget
// above it that covers part of the chart (a scrolling box it is in, too).
inline std::vector<std::string> TickLabelFaults(QWidget* window, gui::TChart* only)
{
    std::vector<std::string> faults;
    for (gui::TChart* chart : window->findChildren<gui::TChart*>()) {
        if (only != nullptr && chart != only) continue;
        if (!chart->isVisibleTo(window) || chart->width() <= 0 || chart->height() <= 0) continue;
        const std::string name = ChartName(chart);
        std::vector<gui::TTickLabel> labels;
        for (const gui::TChartAxis* axis : {chart->BottomAxis(), chart->LeftAxis()})
            for (const gui::TTickLabel& label : axis->TickLabels()) labels.push_back(label);
        // What of the chart the window shows: ancestors clip their children.
        QRegion shown(chart->rect());
        for (QWidget* w = chart; w != window && w->parentWidget(); w = w->parentWidget()) {
            const QPoint origin = chart->mapFrom(w->parentWidget(), QPoint(0, 0));
            shown &= QRegion(QRect(origin, w->parentWidget()->size()));
        }
        for (size_t i = 0; i < labels.size(); ++i) {
            const gui::TTickLabel& a = labels[i];
            if (!QRegion(a.Rect).subtracted(shown).isEmpty())
                faults.push_back(name + ": label '" + a.Text.toStdString() + "' is cut");
            for (size_t j = i + 1; j < labels.size(); ++j)
                if (a.Rect.intersects(labels[j].Rect))
                    faults.push_back(name + ": labels '" + a.Text.toStdString() + "' and '" +
                                     labels[j].Text.toStdString() + "' overlap");
        }
    }
    return faults;
}

// The same for every visible chart inside `window`.
inline std::vector<std::string> TickLabelFaults(QWidget* window)
{
    return TickLabelFaults(window, nullptr);
}

// A chart that a reader can take a scale from: at least `minimum` labelled
// ticks on its bottom and its left axis, and both axes' titles drawn (not
// only set, as a low chart leaves a title out).
inline std::vector<std::string> ScaleFaults(gui::TChart* chart, size_t minimum = 3)
{
    std::vector<std::string> faults;
    const std::string name = ChartName(chart);
    const struct {
        const gui::TChartAxis* Axis;
        const char* Name;
    } axes[] = {{chart->BottomAxis(), "bottom"}, {chart->LeftAxis(), "left"}};
    for (const auto& a : axes) {
        const std::vector<gui::TTickLabel> labels = a.Axis->TickLabels();
        if (labels.size() < minimum) {
            std::string texts;
            for (const gui::TTickLabel& label : labels) texts += " '" + label.Text.toStdString() + "'";
            faults.push_back(name + ": " + std::to_string(labels.size()) + " labels on the " + a.Name +
                             " axis:" + texts + " (plot " + std::to_string(chart->ChartRect().height()) + " px high)");
        }
        if (a.Axis->ShownTitle().trimmed().isEmpty())
            faults.push_back(name + ": the " + a.Name + " axis's title '" + a.Axis->Title().toStdString() +
                             "' is not drawn");
    }
    return faults;
}

// Every chart inside `window`, shown or not, titles its bottom and its left
// (or right) axis.
inline std::vector<std::string> AxisTitleFaults(QWidget* window)
{
    std::vector<std::string> faults;
    for (const gui::TChart* chart : window->findChildren<gui::TChart*>()) {
        if (chart->BottomAxis()->Title().trimmed().isEmpty())
            faults.push_back(ChartName(chart) + ": no title on the bottom axis");
        if (chart->LeftAxis()->Title().trimmed().isEmpty() && chart->RightAxis()->Title().trimmed().isEmpty())
            faults.push_back(ChartName(chart) + ": no title on the value axis");
    }
    return faults;
}

// Calls `check` with every chart of `window` that is shown, each first
// scrolled into view where its box scrolls; returns how many there were.
template <typename Check>
int ForEachShownChart(QWidget* window, Check check)
{
    int charts = 0;
    for (gui::TChart* chart : window->findChildren<gui::TChart*>()) {
        if (!chart->isVisibleTo(window)) continue;
        ++charts;
        for (QWidget* w = chart->parentWidget(); w != nullptr; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(chart, 0, 0);
        QApplication::processEvents();
        check(chart);
    }
    return charts;
}

}  // namespace guitest
