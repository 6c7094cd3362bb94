// The criterion object itself and its residual pass: the residual curves,
// their autocorrelation and the data-changed notifications. This is the one
// part of the base criterion that reads data sets, so it is compiled with
// the data set's definition; whatever constructs a criterion (the criterion
// plug-ins and their tests) links this layer.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <utility>
#include <vector>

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
// the compiler keeps apart (and in vector registers): a single long-double
// sum serialises every addition. The four sums round no worse than one
// double sum; the lags are drawn, not fitted.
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

// The discrete Fourier transform of (re, im) in place, of a power-of-two
// length, with the factors e^(-2πik/size). Applied to a real even sequence
// (a power spectrum) it is its own inverse up to the factor size.
void Transform(std::vector<double>& re, std::vector<double>& im)
{
    const std::size_t size = re.size();
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    constexpr double Pi = 3.141592653589793238462643383279502884;
    std::vector<double> cosines(size / 2), sines(size / 2);
    for (std::size_t k = 0; k < size / 2; ++k) {
        const double angle = -2 * Pi * static_cast<double>(k) / static_cast<double>(size);
        cosines[k] = std::cos(angle);
        sines[k] = std::sin(angle);
    }
    for (std::size_t length = 2; length <= size; length <<= 1) {
        const std::size_t half = length / 2;
        const std::size_t stride = size / length;
        for (std::size_t start = 0; start < size; start += length)
            for (std::size_t k = 0; k < half; ++k) {
                const std::size_t a = start + k;
                const std::size_t b = a + half;
                const double wr = cosines[k * stride];
                const double wi = sines[k * stride];
                const double vr = re[b] * wr - im[b] * wi;
                const double vi = re[b] * wi + im[b] * wr;
                re[b] = re[a] - vr;
                im[b] = im[a] - vi;
                re[a] += vr;
                im[a] += vi;
            }
    }
}

// Σ r[k]·r[k + j] over k < n - j for the lags j < lags. Each lag summed on
// its own costs n²/2 products in all, after every fit the larger part of
// its time on a window of a few thousand channels; a long curve goes
// through the transform of itself padded with zeros to at least 2n points
// (so that no lag wraps round), in O(n log n). A lag's sum is then exact to
// the rounding of Σ r² rather than of its own products: some 1e-15 of the
// lag 0 value, far below what an autocorrelation chart shows.
void LagSums(const double* r, int n, int lags, std::vector<double>& sums)
{
    sums.assign(static_cast<std::size_t>(std::max(lags, 0)), 0.0);
    if (n < 512) {
        for (int j = 0; j < lags; ++j) sums[static_cast<std::size_t>(j)] = LagSum(r, r + j, n - j);
        return;
    }
    std::size_t size = 1;
    while (size < 2 * static_cast<std::size_t>(n)) size <<= 1;
    std::vector<double> re(size, 0.0), im(size, 0.0);
    std::copy(r, r + n, re.begin());
    Transform(re, im);
    for (std::size_t i = 0; i < size; ++i) {
        re[i] = re[i] * re[i] + im[i] * im[i];
        im[i] = 0;
    }
    Transform(re, im);
    for (int j = 0; j < lags; ++j) sums[static_cast<std::size_t>(j)] = re[static_cast<std::size_t>(j)] / size;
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
    std::vector<double> sums;
    LagSums(r, n, lags, sums);
    for (int j = 1; j < lags; ++j) c[j] = static_cast<double>(sums[static_cast<std::size_t>(j)] / ((n - j) * m));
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
