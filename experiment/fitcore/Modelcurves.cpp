// Theoretical curves of the attached data sets: the model function convolved
// with the instrument response (or a reference-dye decay), background and
// constant terms, and the polarised channels of an anisotropy fit.
//
// This runs at every evaluation of a fit: nothing here allocates once the
// scratch curves have grown to the longest window, and the convolution is a
// plain loop over arrays that skips the response's zero ends. Where a curve
// is computed into one of the model's normalisation curves, whose sum is all
// the multinomial normalisation needs, the base convolutions with a response
// leave a curve with the convolution's sum instead of the convolution itself
// (see WeightForConvolutionSum) and say so (NoteSumOnlyCurve): a model that
// overrides them and reshapes the convolved curve other than by adding terms
// must convolve in full there.

#include <algorithm>
#include <cmath>

#include "flow/Curveshift.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Modelcurves.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"

int AnalysedPoints(const TFluorDataSet* dataSet)
{
    const int available = dataSet->GetChannelsCount() - dataSet->StartChannelForAnalysis;
    return std::max(0, std::min(dataSet->AnalysedChannelsCount, available));
}

int CriterionOffset(const TFluorDataSet* dataSet, int n)
{
    return std::clamp(dataSet->CriterionStartChannel - dataSet->StartChannelForAnalysis, 0, std::max(n, 0));
}

double* RequireCurve(double* curve, const TFluorDataSet* dataSet, const char* what)
{
    if (curve == nullptr)
        throw rtl::Exception(std::string("The data set \"") + dataSet->Name + "\" has no " + what +
                             " curve to compute with");
    return curve;
}

void ConvolveWithIrf(double* f, const double* h, int n, int skip, double w)
{
    if (n <= 0) return;
    skip = std::clamp(skip, 0, n);
    const double h0 = h[0];
    const double f0 = f[0];
    // Only the stretch of h[1 .. n - 1] between its first and last non-zero
    // value enters the sums. A response lowered by its scatter level is zero
    // outside a short stretch around its peak, so this bounds the work by n
    // times that stretch instead of n^2 / 2. A NaN counts as non-zero.
    int first = 1;
    while (first < n && h[first] == 0.0) ++first;
    int last = n - 1;
    while (last >= first && h[last] == 0.0) --last;
    // Downwards, so that every f[k] still sees the unconvolved f[0 .. k].
    for (int k = n - 1; k >= std::max(skip, 1); --k) {
        // The terms f[i] h[k - i] with 1 <= i <= k - 1 and k - i in
        // [first, last]; an empty range when none is left.
        const int lo = k - std::min(last, k - 1);
        const int hi = k - first;
        // Four partial sums keep the multiply-adds independent of each other.
        const double* hk = h + k;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int i = lo;
        for (; i + 3 <= hi; i += 4) {
            s0 += f[i] * hk[-i];
            s1 += f[i + 1] * hk[-i - 1];
            s2 += f[i + 2] * hk[-i - 2];
            s3 += f[i + 3] * hk[-i - 3];
        }
        for (; i <= hi; ++i) s0 += f[i] * hk[-i];
        const double sum = (s0 + s1) + (s2 + s3);
        f[k] = w * ((h0 * f[k] + h[k] * f0) * 0.5 + 0.25 * f[k] * h0 + sum);
    }
    if (skip == 0)
        f[0] = w * 0.25 * f0 * h0;
    else
        std::fill(f, f + skip, 0.0);
}

void AddConvolvedExponentials(double* out, const TExponentialTerm* terms, int count, const double* h, int n, int skip,
                              double w)
{
    if (n <= 0) return;
    skip = std::clamp(skip, 0, n);
    const double h0 = h[0];
    // For one term f[i] = A d^i (d = exp(-w / tau)), ConvolveWithIrf gives
    //   out[0] = w A h[0] / 4,
    //   out[k] = w A (T[k] + h[k] / 2 + 3/4 h[0] d^k),  T[k] = sum of h[j] d^(k-j), 0 < j < k,
    // and T[k + 1] = d (T[k] + h[k]) carries the sum from point to point.
    for (int t = 0; t < count; ++t) {
        const double a = w * terms[t].Amplitude;
        const double tau = terms[t].DecayTime;
        const double d = std::isinf(tau) ? 1.0 : std::exp(-w / tau);
        if (skip == 0) out[0] += a * 0.25 * h0;
        double tail = 0.0;
        double power = d;
        for (int k = 1; k < n; ++k) {
            if (k >= skip) out[k] += a * (tail + 0.5 * h[k] + 0.75 * h0 * power);
            tail = d * (tail + h[k]);
            power *= d;
        }
    }
}

namespace {

// The multinomial normalisation computes curves into its own curves and
// needs nothing of a convolved one but its sum.
bool OnlySumIsRead(const TTheoreticalModel* model, const double* curve)
{
    return model->IsNormalizationCurve(curve);
}

// Turns f into a curve whose sum over the points from..n-1 is the sum of
// ConvolveWithIrf(f, h, n, skip, w) over those points, in O(n). The
// convolution is linear in f, so that sum is sum_i c_i f[i] with weights that
// depend on h alone. With k0 = max(skip, 1, from), the first point k >= 1
// that is both convolved and summed,
//   c_0 = w (h[0] / 4 [skip 0 and from 0 only] + (h[k0] + ... + h[n-1]) / 2),
//   c_i = w (3 h[0] / 4 [i >= k0] + h[max(1, k0 - i)] + ... + h[n-1-i])
// for 1 <= i <= n - 1 (the window end cuts the response short for the late
// points, the summed range's start for the early ones).
void WeightForConvolutionSum(double* f, const double* h, int n, int skip, int from, double w)
{
    if (n <= 0) return;
    const double h0 = h[0];
    const double first = skip == 0 && from == 0 ? 0.25 * h0 : 0.0;
    const int k0 = std::max({skip, 1, from});
    if (k0 >= n) {
        // No point after the first is summed.
        std::fill(f + 1, f + n, 0.0);
        f[0] *= w * first;
        return;
    }
    double head = 0.0;   // h[1] + ... + h[n - 1 - i]
    double below = 0.0;  // h[1] + ... + h[k0 - 1 - i], the part before the summed range
    for (int i = n - 1; i >= 1; --i) {
        if (i < k0 - 1) below += h[k0 - 1 - i];
        f[i] *= w * ((i >= k0 ? 0.75 * h0 : 0.0) + (head - below));
        head += h[n - i];
    }
    double summed = 0.0;  // h[k0] + ... + h[n - 1]
    for (int k = k0; k < n; ++k) summed += h[k];
    f[0] *= w * (first + 0.5 * summed);
    // The points before `from` still feed the summed ones: their weighted
    // values are gathered at `from`, where a sum from there on takes them in.
    if (from > 0) {
        double early = 0.0;
        for (int i = 0; i < from; ++i) {
            early += f[i];
            f[i] = 0.0;
        }
        f[from] += early;
    }
}

// ConvolveWithIrf, or only its sum over the criterion's points where that is
// all that is read.
void ConvolveForModel(TTheoreticalModel* model, const TFluorDataSet* ds, double* f, const double* h, int n, int skip,
                      double w)
{
    if (OnlySumIsRead(model, f)) {
        WeightForConvolutionSum(f, h, n, std::max(skip, 0), CriterionOffset(ds, n), w);
        model->NoteSumOnlyCurve();
    } else {
        ConvolveWithIrf(f, h, n, skip, w);
    }
}

}  // namespace

double* TTheoreticalModel::Scratch(int slot, int n)
{
    std::vector<double>& curve = FScratch[slot];
    if (curve.size() < static_cast<std::size_t>(n)) curve.resize(static_cast<std::size_t>(n));
    std::fill(curve.begin(), curve.begin() + n, 0.0);
    return curve.data();
}

namespace {

int SkipOf(const TFluorDataSet* ds)
{
    return ds->IsMultiexcitation ? ds->MultiexcitationStartChannel - ds->StartChannelForAnalysis : 0;
}

}  // namespace

void TTheoreticalModel::CalculateCurves()
{
    CalculateAllCurves();
    if (AnisotropyFit)
        for (TFluorDataSet* ds : DataSets) CalculateTotalAndAnisotropyCurves(ds);
}

void TTheoreticalModel::CalculateAllCurves()
{
    for (TFluorDataSet* ds : DataSets) CalculateDataSetCurve(ds, true);
}

void TTheoreticalModel::CalculateDataSetCurve(TFluorDataSet* ds, bool withBackground)
{
    const int n = AnalysedPoints(ds);
    const bool plain = !ds->Convolution || !UseConvolution;
    if (AnisotropyFit) {
        for (double* curve :
             {RequireCurve(ds->ThTotal, ds, "theoretical"), RequireCurve(ds->ThParallel, ds, "parallel theoretical"),
              RequireCurve(ds->ThPerpendicular, ds, "perpendicular theoretical"),
              RequireCurve(ds->ThAnisotropy, ds, "theoretical anisotropy")})
            std::fill(curve, curve + n, 0.0);
        if (plain)
            CalculatePolarizedCurves(ds, 0);
        else if (!ds->IsReference)
            CalculateConvolvedPolarizedCurves(ds);
        else
            CalculateReferenceConvolvedPolarizedCurves(ds);
        if (withBackground) AddPolarizedBackgroundAndConstant(ds);
        return;
    }
    if (NormalizationParameter != nullptr) {
        const double held = NormalizationValue();
        NormalizationParameter->SetValue(held);
        // The value came from the curves with the held parameter at 0 and 1:
        // the first data set's curve is their combination.
        if (withBackground && CombineHeldCurves(ds, held)) return;
    }
    std::fill(RequireCurve(ds->ThTotal, ds, "theoretical"), ds->ThTotal + n, 0.0);
    if (plain)
        CalculateModelCurve(ds, 0);
    else if (!ds->IsReference)
        CalculateConvolvedCurve(ds);
    else
        CalculateReferenceConvolvedCurve(ds);
    if (withBackground && ds->Characteristic == chDecay) AddBackgroundAndConstant(ds);
}

void TTheoreticalModel::CalculateModelCurve(TFluorDataSet*, double) {}

void TTheoreticalModel::CalculateAnisotropyCurve(TFluorDataSet*, double) {}

void TTheoreticalModel::PrepareIrf(TFluorDataSet* ds)
{
    const int m = ds->GetChannelsCount();
    const double* scatter = RequireCurve(ds->ScatterCurve, ds, "instrument response");
    if (IrfWorkLength < m || (ds->Polarization && IrfWorkPerpendicularLength < m)) ResizeWorkArrays();
    if (IrfWorkLength < m || (ds->Polarization && IrfWorkPerpendicularLength < m))
        throw rtl::Exception("The instrument response of the data set \"" + ds->Name +
                             "\" is not prepared: the data set is not attached to the model");
    std::copy(scatter, scatter + m, IrfWork);
    if (!ds->Polarization) {
        if (const TParameter* delta = ParameterWithName("Delta"); delta != nullptr && delta->Value != 0)
            ShiftCurve(IrfWork, delta->Value, m);
        if (const TParameter* b = ParameterWithName("b"); b != nullptr) {
            const double level = b->Value;
            for (int j = 0; j < m; ++j) {
                const double v = IrfWork[j] - level;
                IrfWork[j] = v >= 0 ? v : 0.0;
            }
        }
        return;
    }
    const double* second = RequireCurve(ds->SecondScatterCurve, ds, "second instrument response");
    const double* third = RequireCurve(ds->ThirdScatterCurve, ds, "third instrument response");
    std::copy(second, second + m, IrfWorkPerpendicular);
    if (ds->AddToMainShift != 0) ShiftCurve(IrfWorkPerpendicular, -ds->AddToMainShift, m);
    const double g2 = 2 * (ds->IsReference ? ds->SampleGFactor : ds->ScatterGFactor);
    for (int j = 0; j < m; ++j) IrfWorkPerpendicular[j] += g2 * third[j];
}

void TTheoreticalModel::CalculateConvolvedCurve(TFluorDataSet* ds)
{
    const double* response;
    if (ds->Polarization) {
        response = RequireCurve(ds->ScatterCurve, ds, "instrument response");
    } else {
        PrepareIrf(ds);
        response = IrfWork;
    }
    response += ds->StartChannelForAnalysis;
    const int n = AnalysedPoints(ds);
    // Linear in n, the curve itself: the normalisation keeps it whole, so
    // that the curve at the held value is a combination of its two curves.
    if (GetExponentialTerms(ds, ExponentialTerms)) {
        AddConvolvedExponentials(RequireCurve(ds->ThTotal, ds, "theoretical"), ExponentialTerms.data(),
                                 static_cast<int>(ExponentialTerms.size()), response, n, SkipOf(ds), ds->GetTimeStep());
        return;
    }
    CalculateModelCurve(ds, 0);
    ConvolveForModel(this, ds, ds->ThTotal, response, n, SkipOf(ds), ds->GetTimeStep());
}

void TTheoreticalModel::CalculateReferenceConvolvedCurve(TFluorDataSet* ds)
{
    const int n = AnalysedPoints(ds);
    CalculateModelCurve(ds, 0);
    double* later = Scratch(0, n);
    {
        TCurveSwap swap(ds->ThTotal, later);
        CalculateModelCurve(ds, 0.1);
    }
    const double* response;
    if (ds->Polarization) {
        response = RequireCurve(ds->ScatterCurve, ds, "instrument response");
    } else {
        PrepareIrf(ds);
        response = IrfWork;
    }
    ReferenceConvolve(ds->ThTotal, later, ds, response);
}

void TTheoreticalModel::ReferenceConvolve(double* p, double* q, TFluorDataSet* ds, const double* r)
{
    const int n = AnalysedPoints(ds);
    if (n <= 0) return;
    const TParameter* reference = ParameterWithName("tau_ref");
    if (reference == nullptr)
        throw rtl::Exception("The model has no reference lifetime \"tau_ref\" for the data set \"" + ds->Name + "\"");
    const double tau = reference->Value;
    const double w = ds->GetTimeStep();
    const double i0 = p[0];
    for (int i = 0; i < n; ++i) p[i] = (q[i] - p[i]) / (w * 0.1) + p[i] / tau;
    const double* response = r + ds->StartChannelForAnalysis;
    ConvolveForModel(this, ds, p, response, n, 0, w);
    for (int i = 0; i < n; ++i) p[i] += i0 * response[i];
}

void TTheoreticalModel::CalculatePolarizedCurves(TFluorDataSet* ds, double shift)
{
    CalculateModelCurve(ds, shift);
    CalculateAnisotropyCurve(ds, shift);
    const int n = AnalysedPoints(ds);
    const double g = ds->SampleGFactor;
    const double* total = ds->ThTotal;
    const double* r = ds->ThAnisotropy;
    double* parallel = ds->ThParallel;
    double* perpendicular = ds->ThPerpendicular;
    for (int i = 0; i < n; ++i) {
        parallel[i] += (2 * r[i] + 1) * total[i] / 3;
        perpendicular[i] += (1 - r[i]) * total[i] / (3 * g);
    }
}

void TTheoreticalModel::CalculateConvolvedPolarizedCurves(TFluorDataSet* ds)
{
    CalculatePolarizedCurves(ds, 0);
    PrepareIrf(ds);
    const int n = AnalysedPoints(ds);
    const int start = ds->StartChannelForAnalysis;
    const double w = ds->GetTimeStep();
    ConvolveWithIrf(ds->ThParallel, IrfWork + start, n, SkipOf(ds), w);
    ConvolveWithIrf(ds->ThPerpendicular, IrfWorkPerpendicular + start, n, SkipOf(ds), w);
}

void TTheoreticalModel::CalculateReferenceConvolvedPolarizedCurves(TFluorDataSet* ds)
{
    const int n = AnalysedPoints(ds);
    CalculatePolarizedCurves(ds, 0);
    double* laterParallel = Scratch(0, n);
    double* laterPerpendicular = Scratch(1, n);
    {
        TCurveSwap parallel(ds->ThParallel, laterParallel);
        TCurveSwap perpendicular(ds->ThPerpendicular, laterPerpendicular);
        std::fill(ds->ThTotal, ds->ThTotal + n, 0.0);
        std::fill(ds->ThAnisotropy, ds->ThAnisotropy + n, 0.0);
        CalculatePolarizedCurves(ds, 0.1);
    }
    PrepareIrf(ds);
    ReferenceConvolve(ds->ThParallel, laterParallel, ds, IrfWork);
    ReferenceConvolve(ds->ThPerpendicular, laterPerpendicular, ds, IrfWorkPerpendicular);
}

void TTheoreticalModel::CalculateTotalAndAnisotropyCurves(TFluorDataSet* ds)
{
    const int n = AnalysedPoints(ds);
    const int start = ds->StartChannelForAnalysis;
    const double g = ds->SampleGFactor;
    const double s = ds->AddToMainShift;
    double* total = RequireCurve(ds->ThTotal, ds, "theoretical");
    double* anisotropy = RequireCurve(ds->ThAnisotropy, ds, "theoretical anisotropy");
    const double* parallel = RequireCurve(ds->ThParallel, ds, "parallel theoretical");
    const double* experimentTotal = RequireCurve(ds->Experiment[ccTotal], ds, "experimental");
    const double* experimentAnisotropy = RequireCurve(ds->Experiment[ccAnisotropy], ds, "experimental anisotropy");
    std::copy(ds->ThPerpendicular, ds->ThPerpendicular + n, anisotropy);
    if (s != 0) ShiftCurve(anisotropy, s, n);
    for (int i = 0; i < n; ++i) {
        if (i < n + s) {
            const double perpendicular = anisotropy[i];
            total[i] = parallel[i] + 2 * g * perpendicular;
            anisotropy[i] = total[i] == 0 ? 0.0 : (parallel[i] - g * perpendicular) / total[i];
        } else {
            // The points a negative shift leaves without a perpendicular value.
            total[i] = experimentTotal[start + i];
            anisotropy[i] = experimentAnisotropy[start + i];
        }
    }
}

namespace {

double ValueOf(const TTheoreticalModel* model, const char* name)
{
    const TParameter* parameter = model->ParameterWithName(name);
    return parameter == nullptr ? 0.0 : parameter->Value;
}

// curve[i] += factor * source[start + i]; skipped for a zero factor.
void AddScaled(double* curve, const double* source, double factor, int n)
{
    if (factor == 0) return;
    for (int i = 0; i < n; ++i) curve[i] += factor * source[i];
}

void AddConstant(double* curve, double value, int n)
{
    if (value == 0) return;
    for (int i = 0; i < n; ++i) curve[i] += value;
}

}  // namespace

void TTheoreticalModel::AddBackgroundAndConstant(TFluorDataSet* ds)
{
    const int n = AnalysedPoints(ds);
    const int start = ds->StartChannelForAnalysis;
    double* total = RequireCurve(ds->ThTotal, ds, "theoretical");
    const bool background = ds->Background && UseBackground;
    if (!ds->Polarization) {
        const double gamma = ValueOf(this, "Gamma");
        if (background && gamma != 0)
            AddScaled(total, RequireCurve(ds->BackgroundCurve, ds, "background") + start, gamma, n);
        AddConstant(total, ValueOf(this, "c"), n);
        return;
    }
    const double g2 = 2 * ds->SampleGFactor;
    if (background) {
        const double gammaParallel = ValueOf(this, "Gamma_par");
        const double gammaPerpendicular = ValueOf(this, "Gamma_perp");
        if (gammaParallel != 0)
            AddScaled(total, RequireCurve(ds->BackgroundCurve, ds, "background") + start, gammaParallel, n);
        if (gammaPerpendicular != 0)
            AddScaled(total, RequireCurve(ds->BackgroundPerpendicular, ds, "perpendicular background") + start,
                      g2 * gammaPerpendicular, n);
    }
    AddConstant(total, ValueOf(this, "c_par") + g2 * ValueOf(this, "c_perp"), n);
}

void TTheoreticalModel::AddPolarizedBackgroundAndConstant(TFluorDataSet* ds)
{
    const int n = AnalysedPoints(ds);
    const int start = ds->StartChannelForAnalysis;
    double* parallel = RequireCurve(ds->ThParallel, ds, "parallel theoretical");
    double* perpendicular = RequireCurve(ds->ThPerpendicular, ds, "perpendicular theoretical");
    if (ds->Background && UseBackground) {
        const double gammaParallel = ValueOf(this, "Gamma_par");
        const double gammaPerpendicular = ValueOf(this, "Gamma_perp");
        if (gammaParallel != 0)
            AddScaled(parallel, RequireCurve(ds->BackgroundCurve, ds, "background") + start, gammaParallel, n);
        if (gammaPerpendicular != 0)
            AddScaled(perpendicular, RequireCurve(ds->BackgroundPerpendicular, ds, "perpendicular background") + start,
                      gammaPerpendicular, n);
    }
    AddConstant(parallel, ValueOf(this, "c_par"), n);
    AddConstant(perpendicular, ValueOf(this, "c_perp"), n);
}
