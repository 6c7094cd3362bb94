// The criterion object itself and its residual pass: the residual curves,
// their autocorrelation and the data-changed notifications. This is the one
// part of the base criterion that reads data sets, so it is compiled with
// the data set's definition; whatever constructs a criterion (the criterion
// plug-ins and their tests) links this layer.

#include <algorithm>
#include <exception>

#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Thmodel.h"

TBaseCriterion::TBaseCriterion()
{
    // A new criterion has nothing to save yet.
    Modified = false;
}

TBaseCriterion::~TBaseCriterion()
{
    // A destructor must not raise: a method the loader does not know (one a
    // caller put in by hand) is simply let go.
    try {
        FreeMethod();
    } catch (const std::exception&) {
        Method = nullptr;
    }
}

void TBaseCriterion::CalculateResiduals()
{
    if (!Models) return;
    if (State == csFirstEvaluation || State == csMethodRunning) {
        // Through the model's virtual curve operation: the criterion base
        // reaches models only through their virtual table (it needs none of
        // the model base's code). For a fit of the total curve this is
        // exactly the curves with background; an anisotropy fit also gets
        // its total and anisotropy curves, which the evaluation does not
        // read.
        for (TTheoreticalModel* model : *Models)
            if (model) model->CalculateCurves();
        return;
    }
    for (TTheoreticalModel* model : *Models) {
        if (!model) continue;
        model->CalculateCurves();
        for (TFluorDataSet* dataSet : model->DataSets) {
            CalculateDataSetResiduals(dataSet);
            CalculateResidualAutocorrelation(dataSet);
        }
        UpdateDataSets(model);
    }
}

namespace {

// The sum of a[k]·b[k] over k < count in four running sums of doubles, which
// the compiler keeps apart (and in vector registers): over every lag of a
// window of a few thousand channels this is the larger part of the pass
// after each fit, and a single long-double sum serialises every addition.
// The four sums round no worse than one double sum; the lags are drawn,
// not fitted.
double LagSum(const double* a, const double* b, int count)
{
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
        s2 += a[k + 2] * b[k + 2];
        s3 += a[k + 3] * b[k + 3];
    }
    for (; k < count; ++k) s0 += a[k] * b[k];
    return (s0 + s1) + (s2 + s3);
}

// Autocorrelation of r[0..n) into c[0..n): lag 0 and lags 1 .. n/2 - 1, each
// lag's mean product over the mean square. With forceLagZero lag 0 is 1 also
// when the mean square is 0 (the polarised and anisotropy curves).
void Autocorrelate(const double* r, double* c, int n, bool forceLagZero)
{
    long double square = 0;
    for (int i = 0; i < n; ++i) square += static_cast<long double>(r[i]) * r[i];
    const long double m = square / n;
    if (m == 0) {
        if (forceLagZero) c[0] = 1;
        return;
    }
    c[0] = 1;
    const int lags = n / 2;
    for (int j = 1; j < lags; ++j) c[j] = static_cast<double>(LagSum(r, r + j, n - j) / ((n - j) * m));
}

}  // namespace

void TBaseCriterion::CalculateResidualAutocorrelation(TFluorDataSet* dataSet)
{
    if (!dataSet) return;
    const int p = dataSet->AnalysedChannelsCount;
    const int d = std::clamp(dataSet->CriterionStartChannel - dataSet->StartChannelForAnalysis, 0, p);
    const int n = p - d;
    auto one = [&](const double* r, double* c, bool forceLagZero) {
        if (!c) return;
        std::fill(c, c + p, 0.0);
        if (!r || n <= 0) return;
        Autocorrelate(r + d, c + d, n, forceLagZero);
    };
    one(dataSet->RTotal, dataSet->CTotal, false);
    TTheoreticalModel* model = dataSet->Model;
    if (model && model->AnisotropyFit) {
        one(dataSet->RParallel, dataSet->CParallel, true);
        one(dataSet->RPerpendicular, dataSet->CPerpendicular, true);
        one(dataSet->RAnisotropy, dataSet->CAnisotropy, true);
    }
}

void TBaseCriterion::UpdateDataSets(TTheoreticalModel* model)
{
    if (!model) return;
    for (TFluorDataSet* dataSet : model->DataSets) {
        dataSet->Update();
        dataSet->RecalculateSampleData();
        if (!dataSet->Polarization && dataSet->Convolution) dataSet->RecalculateScatterData();
        if (dataSet->Background) dataSet->RecalculateBackgroundData();
    }
    model->Update();
}
