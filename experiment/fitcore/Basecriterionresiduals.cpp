// The criterion object itself and its residual pass: the residual curves,
// their autocorrelation and the data-changed notifications. This is the one
// part of the base criterion that reads data sets, so it is compiled with
// the data set's definition; whatever constructs a criterion (the criterion
// plug-ins and their tests) links this layer.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basecriterionresiduals.h"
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

// The transforms below work on `half` complex values z (real and imaginary
// part side by side) with the factors f[2j] + i·f[2j + 1] = e^(−πij/half),
// j < half, of the padded real length 2·half: a butterfly spanning `span`
// values at position k takes factor j = k·half/span. The factors 1
// (position 0) and −i (position span/2 of span 2) take no product.

// Forward transform by decimation in frequency: natural order in,
// bit-reversed order out.
void ForwardToReversed(double* z, std::size_t half, const double* f)
{
    for (std::size_t span = half / 2; span >= 4; span /= 2) {
        const std::size_t stride = 2 * (half / span);
        for (std::size_t start = 0; start < half; start += 2 * span) {
            double* a = z + 2 * start;
            double* b = a + 2 * span;
            const double dr = a[0] - b[0], di = a[1] - b[1];
            a[0] += b[0];
            a[1] += b[1];
            b[0] = dr;
            b[1] = di;
        }
        for (std::size_t k = 1; k < span; ++k) {
            const double wr = f[k * stride], wi = f[k * stride + 1];
            for (std::size_t start = k; start < half; start += 2 * span) {
                double* a = z + 2 * start;
                double* b = a + 2 * span;
                const double dr = a[0] - b[0], di = a[1] - b[1];
                a[0] += b[0];
                a[1] += b[1];
                b[0] = dr * wr - di * wi;
                b[1] = dr * wi + di * wr;
            }
        }
    }
    // Span 2 (factors 1 and −i), then span 1 (factor 1).
    if (half >= 4)
        for (double* a = z; a != z + 2 * half; a += 8) {
            const double r0 = a[0] - a[4], i0 = a[1] - a[5];
            const double r1 = a[2] - a[6], i1 = a[3] - a[7];
            a[0] += a[4];
            a[1] += a[5];
            a[2] += a[6];
            a[3] += a[7];
            a[4] = r0;
            a[5] = i0;
            a[6] = i1;
            a[7] = -r1;
        }
    if (half >= 2)
        for (double* a = z; a != z + 2 * half; a += 4) {
            const double dr = a[0] - a[2], di = a[1] - a[3];
            a[0] += a[2];
            a[1] += a[3];
            a[2] = dr;
            a[3] = di;
        }
}

// Forward transform by decimation in time: bit-reversed order in, natural
// order out.
void ForwardFromReversed(double* z, std::size_t half, const double* f)
{
    if (half >= 2)
        for (double* a = z; a != z + 2 * half; a += 4) {
            const double br = a[2], bi = a[3];
            a[2] = a[0] - br;
            a[3] = a[1] - bi;
            a[0] += br;
            a[1] += bi;
        }
    if (half >= 4)
        for (double* a = z; a != z + 2 * half; a += 8) {
            const double r0 = a[4], i0 = a[5];
            const double r1 = a[7], i1 = -a[6];  // times −i
            a[4] = a[0] - r0;
            a[5] = a[1] - i0;
            a[6] = a[2] - r1;
            a[7] = a[3] - i1;
            a[0] += r0;
            a[1] += i0;
            a[2] += r1;
            a[3] += i1;
        }
    for (std::size_t span = 4; span < half; span *= 2) {
        const std::size_t stride = 2 * (half / span);
        for (std::size_t start = 0; start < half; start += 2 * span) {
            double* a = z + 2 * start;
            double* b = a + 2 * span;
            const double br = b[0], bi = b[1];
            b[0] = a[0] - br;
            b[1] = a[1] - bi;
            a[0] += br;
            a[1] += bi;
        }
        for (std::size_t k = 1; k < span; ++k) {
            const double wr = f[k * stride], wi = f[k * stride + 1];
            for (std::size_t start = k; start < half; start += 2 * span) {
                double* a = z + 2 * start;
                double* b = a + 2 * span;
                const double tr = b[0] * wr - b[1] * wi, ti = b[0] * wi + b[1] * wr;
                b[0] = a[0] - tr;
                b[1] = a[1] - ti;
                a[0] += tr;
                a[1] += ti;
            }
        }
    }
}

// The padded length of the transform for n points and their lags: a power
// of two of at least n + lags − 1 (a lag from there on would wrap round onto
// the ones asked for), at least 4; `bits` its base-2 logarithm.
std::size_t PaddedSize(int n, int lags, int& bits)
{
    const std::size_t size =
        std::max<std::size_t>(4, std::bit_ceil(static_cast<std::size_t>(n) + static_cast<std::size_t>(lags) - 1));
    bits = std::countr_zero(size);
    return size;
}

}  // namespace

// The instructions of both ways, as callgrind counts them in the
// benchmark: the direct sums about 3 per product, n·lags − lags²/2 of
// them, and 63 per lag; the transform about 13.5·M·log2(M) for a padded
// length M. As M doubles in steps no one length divides them: with half
// the points as lags the direct sums win up to some 140 points and again
// from 171 to some 220, the transform between and above.
bool TLagSums::TransformPays(int n, int lags)
{
    if (n < 128 || lags < 2) return false;
    int bits = 0;
    const double size = static_cast<double>(PaddedSize(n, lags, bits));
    const double direct = 3.0 * lags * (n - 0.5 * lags) + 63.0 * lags;
    return 13.5 * size * bits < direct;
}

void TLagSums::Prepare(std::size_t size, int bits)
{
    if (size == Size) return;
    const std::size_t half = size / 2;
    Buffer.resize(size);
    Factors.resize(size);
    constexpr double Pi = 3.141592653589793238462643383279502884;
    for (std::size_t k = 0; k < half; ++k) {
        const double angle = 2 * Pi * static_cast<double>(k) / static_cast<double>(size);
        Factors[2 * k] = std::cos(angle);
        Factors[2 * k + 1] = -std::sin(angle);
    }
    // Positions among the half values: bits − 1 of them.
    Reversed.resize(half);
    for (std::size_t k = 0; k < half; ++k) {
        std::uint32_t reversed = 0;
        for (int b = 0; b < bits - 1; ++b)
            if ((k >> b) & 1) reversed |= std::uint32_t{1} << (bits - 2 - b);
        Reversed[k] = reversed;
    }
    Size = size;
}

// The circular autocorrelation of the curve padded with zeros to M points,
// which equals the lag sums below M − n + 1, is the inverse transform of its
// power spectrum. A real curve of M points is read as M/2 complex values
// (even and odd points), so each transform has half the length; the
// spectrum's two halves are unpicked, squared and packed again for the
// inverse in one pass over pairs k, M/2 − k. The forward transform leaves
// its values in bit-reversed order and the second takes them so, which
// saves both reorderings. A lag's sum is then exact to the rounding of the
// lag 0 sum (some 1e-15 of it), far below what an autocorrelation chart
// shows.
void TLagSums::TransformSums(const double* r, int n, int lags, double* sums)
{
    int bits = 0;
    const std::size_t size = PaddedSize(n, lags, bits);
    Prepare(size, bits);
    const std::size_t half = size / 2;
    double* z = Buffer.data();
    const double* f = Factors.data();
    const std::uint32_t* reversed = Reversed.data();
    std::copy(r, r + n, z);
    std::fill(z + n, z + size, 0.0);
    ForwardToReversed(z, half, f);

    // Z the transform of the complex curve, X that of the real one, P = |X|²
    // its power spectrum and Y what the second transform must take so that
    // its result, conjugated, holds the lag sums times M/2 in its real and
    // imaginary parts. With E = (Z[k] + conj Z[M/2 − k])/2 and
    // O = −i·(Z[k] − conj Z[M/2 − k])/2 the transforms of the even and odd
    // points, X[k] = E + w·O and X[M/2 − k] = conj(E − w·O) with
    // w = e^(−2πik/M); S = (P[k] + P[M/2 − k])/2 = |E|² + |O|² and
    // D = (P[k] − P[M/2 − k])/2 = 2·Re(E·conj(w·O)); then
    // Y[k] = S + D·Im w + i·D·Re w and Y[M/2 − k] = S − D·Im w + i·D·Re w.
    // The buffer takes conj Y.
    {
        double* a = z;  // k = 0: Z[M/2] is Z[0]
        const double s = a[0] * a[0] + a[1] * a[1], d = 2 * a[0] * a[1];
        a[0] = s;
        a[1] = -d;
        double* m = z + 2 * reversed[half / 2];  // k = M/4 pairs with itself, D = 0
        m[0] = m[0] * m[0] + m[1] * m[1];
        m[1] = 0;
    }
    for (std::size_t k = 1; k < half / 2; ++k) {
        double* a = z + 2 * reversed[k];
        double* b = z + 2 * reversed[half - k];
        const double sr = a[0] + b[0], si = a[1] - b[1];  // a + conj b
        const double dr = a[0] - b[0], di = a[1] + b[1];  // a − conj b
        const double er = 0.5 * sr, ei = 0.5 * si;
        const double orr = 0.5 * di, oi = -0.5 * dr;
        const double wr = f[2 * k], wi = f[2 * k + 1];
        const double wor = wr * orr - wi * oi, woi = wr * oi + wi * orr;
        const double s = er * er + ei * ei + orr * orr + oi * oi;
        const double d = 2 * (er * wor + ei * woi);
        a[0] = s + d * wi;
        a[1] = -d * wr;
        b[0] = s - d * wi;
        b[1] = -d * wr;
    }
    ForwardFromReversed(z, half, f);

    const double scale = 1.0 / static_cast<double>(half);
    int j = 0;
    for (; j + 2 <= lags; j += 2) {
        sums[j] = z[j] * scale;
        sums[j + 1] = -z[j + 1] * scale;
    }
    if (j < lags) sums[j] = z[j] * scale;
}

void TLagSums::Compute(const double* r, int n, int lags, double* sums, TWay way)
{
    if (lags <= 0 || n <= 0) return;
    lags = std::min(lags, n);
    const bool transform = way == TWay::Transform || (way == TWay::Cheaper && TransformPays(n, lags));
    if (transform) {
        TransformSums(r, n, lags, sums);
        return;
    }
    for (int j = 0; j < lags; ++j) sums[j] = LagSum(r, r + j, n - j);
}

void TLagSums::Autocorrelate(const double* r, double* c, int n, bool forceLagZero, TWay way)
{
    long double square = 0;
    for (int i = 0; i < n; ++i) square += static_cast<long double>(r[i]) * r[i];
    const long double m = square / n;
    if (m == 0) {
        if (forceLagZero) c[0] = 1;
        return;
    }
    // The sums land in c and are divided there.
    const int lags = n / 2;
    if (lags > 1) Compute(r, n, lags, c, way);
    c[0] = 1;
    for (int j = 1; j < lags; ++j) c[j] = static_cast<double>(c[j] / ((n - j) * m));
}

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
        ResidualLags.Autocorrelate(r + d, c + d, n, forceLagZero);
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
