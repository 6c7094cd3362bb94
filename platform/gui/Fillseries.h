#pragma once
// Filling a line series from arrays of values: the support library's curve
// drawing, kept beside the chart because the core has no Qt.

#include "gui/Chart.h"

namespace gui {

// Puts count points into the series, reusing its points when it already
// holds exactly count of them (their colours then stay). x is xScale * xs[i]
// when useXs, else start + i * step; y is yScale * ys[i]. With logX / logY
// the decimal logarithm is drawn, and a value whose logarithm does not exist
// is drawn at 0. The arrays must hold count values (xs only when useXs).
void FillLineSeries(TChartSeries* series, const double* xs, const double* ys, int count, double xScale, double yScale,
                    bool logX, bool logY, bool useXs, double start, double step);

}  // namespace gui
