#pragma once
// The value a multinomial fit over a data set's total curve ends with,
// computed here from the counts and the fitted curve alone: 2 S / (m - 1 - n),
// S = Σ y ln(y/f) over the m channels of the criterion's range where the
// counts y and the fitted curve f are both above 0, and n the parameters
// the fit determined, as the test counts them.

#include <algorithm>
#include <cmath>

#include "experiment/Fluordataset.h"

inline double MultinomialValuePerDegree(const TFluorDataSet& ds, int fitted)
{
    const int offset = ds.CriterionStartChannel - ds.StartChannelForAnalysis;
    const double* y = ds.Experiment[ccTotal] + ds.StartChannelForAnalysis;
    const double* f = ds.ThTotal;
    long double sum = 0;
    int m = 0;
    for (int i = std::max(offset, 0); i < ds.AnalysedChannelsCount; ++i)
        if (y[i] > 0 && f[i] > 0) {
            sum += y[i] * std::log(static_cast<long double>(y[i]) / f[i]);
            ++m;
        }
    return static_cast<double>(2 * sum / (m - 1 - fitted));
}
