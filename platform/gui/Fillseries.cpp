#include "gui/Fillseries.h"

#include <cmath>

namespace gui {

namespace {

// The logarithm of a scaled value, or 0 when the raw value is not above 0;
// a scale that turns a positive value non-positive gives 0 as well.
double LogOrZero(double raw, double scaled)
{
    return raw > 0 && scaled > 0 ? std::log10(scaled) : 0.0;
}

}  // namespace

void FillLineSeries(TChartSeries* series, const double* xs, const double* ys, int count, double xScale, double yScale,
                    bool logX, bool logY, bool useXs, double start, double step)
{
    if (count < 0) count = 0;
    if (series->Count() != count) {
        if (series->Count() > 0) series->Clear();
        while (series->Count() < count) series->AddXY(0, 0);
    }
    for (int i = 0; i < count; ++i) {
        double x;
        if (useXs) {
            x = xScale * xs[i];
            if (logX) x = LogOrZero(xs[i], x);
        } else {
            x = i * step + start;
            if (logX) x = LogOrZero(x, x);
        }
        double y = yScale * ys[i];
        if (logY) y = LogOrZero(ys[i], y);
        series->SetXY(i, x, y);
    }
    series->Repaint();
}

}  // namespace gui
