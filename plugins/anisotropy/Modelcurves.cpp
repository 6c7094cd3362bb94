// Theoretical curves of the attached data sets: the model function convolved
// with the instrument response (or a reference-dye decay), background and
// constant terms, and the polarised channels of an anisotropy fit.
//
// This runs at every evaluation of a fit: nothing here allocates once the
// scratch curves have grown to the longest window, and the convolution is a
// plain loop over arrays.

#include <algorithm>
#include <cmath>

#include "Curveshift.h"
#include "Fluordataset.h"
#include "Modelcurves.h"
#include "Thmodel.h"
#include "rtl/Exceptions.h"

// Clamps the analysed window to the channels that exist after the start channel and never returns
// a negative count; for example 1024 channels, start 1000 and 50 analysed channels give 24 points.
int AnalysedPoints(const TFluorDataSet* dataSet)
{
    const int available = dataSet->GetChannelsCount() - dataSet->StartChannelForAnalysis;
    return std::max(0, std::min(dataSet->AnalysedChannelsCount, available));
}

// Returns the pointer unchanged so that a check can sit inline in an expression; a null curve
// throws with the data set's name and the kind of curve in the message.
double* RequireCurve(double* curve, const TFluorDataSet* dataSet, const char* what)
{
    if (curve == nullptr)
        throw rtl::Exception(std::string("The data set \"") + dataSet->Name + "\" has no " + what +
                             " curve to compute with");
    return curve;
}

// Convolves f with h in place over n points at time step w: f[k] becomes w times the half-weighted
// end products h0·f[k] and h[k]·f0, a quarter h0·f[k], and the full products f[i]·h[k−i] for 0 < i
// < k. Points below skip come out as zero.
void ConvolveWithIrf(double* f, const double* h, int n, int skip, double w)
{
    if (n <= 0) return;
    // A negative skip counts as 0 and one beyond n as n, so a skip of n leaves the loop empty and
    // zeroes the whole curve.
    skip = std::clamp(skip, 0, n);
    // f[0] and h[0] are read before any point is overwritten, because every f[k] needs the
    // original f[0].
    const double h0 = h[0];
    const double f0 = f[0];
    // Downwards, so that every f[k] still sees the unconvolved f[0 .. k].
    for (int k = n - 1; k >= std::max(skip, 1); --k) {
        // Four partial sums keep the multiply-adds independent of each other.
        const double* hk = h + k;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int i = 1;
        for (; i + 3 < k; i += 4) {
            s0 += f[i] * hk[-i];
            s1 += f[i + 1] * hk[-i - 1];
            s2 += f[i + 2] * hk[-i - 2];
            s3 += f[i + 3] * hk[-i - 3];
        }
        for (; i < k; ++i) s0 += f[i] * hk[-i];
        const double sum = (s0 + s1) + (s2 + s3);
        f[k] = w * ((h0 * f[k] + h[k] * f0) * 0.5 + 0.25 * f[k] * h0 + sum);
    }
    // Point 0 is left to the end so the loop above still reads its unconvolved value.
    if (skip == 0)
        f[0] = w * 0.25 * f0 * h0;
    else
        std::fill(f, f + skip, 0.0);
}

// Each slot keeps its vector between calls and only ever grows, so a fit stops allocating once the
// longest window has been seen. The first n values are zeroed on every call, and a pointer from an
// earlier call on the same slot is invalid after a growing call.
double* TTheoreticalModel::Scratch(int slot, int n)
{
    std::vector<double>& curve = scratch_[slot];
    if (curve.size() < static_cast<std::size_t>(n)) curve.resize(static_cast<std::size_t>(n));
    std::fill(curve.begin(), curve.begin() + n, 0.0);
    return curve.data();
}

namespace {

// Puts a curve pointer back when the computation ends, also by an exception.
class TCurveSwap {
public:
    // Holds a reference to the pointer variable itself, so computations that write through
    // ds->ThTotal and similar fields land in the replacement until the scope ends.
    TCurveSwap(double*& slot, double* replacement) : slot_(slot), saved_(slot) { slot = replacement; }
    ~TCurveSwap() { slot_ = saved_; }
    TCurveSwap(const TCurveSwap&) = delete;
    TCurveSwap& operator=(const TCurveSwap&) = delete;

private:
    double*& slot_;
    double* saved_;
};

// For a multi-excitation data set, these are the channels between the analysis start and the
// excitation start that the convolution zeroes. A negative result is treated as 0 by
// ConvolveWithIrf.
int SkipOf(const TFluorDataSet* ds)
{
    return ds->IsMultiexcitation ? ds->MultiexcitationStartChannel - ds->StartChannelForAnalysis : 0;
}

}  // namespace

// In an anisotropy fit, the total and anisotropy curves are derived afterwards from the finished
// polarised curves, background included.
void TTheoreticalModel::BaseCalculateCurves()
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
    // Without convolution on both the data set and the model, the model function is used
    // unconvolved.
    const bool plain = !ds->Convolution || !UseConvolution;
    if (AnisotropyFit) {
        // All four curves are checked and zeroed first, because the polarised calculation adds
        // into the parallel and perpendicular curves and reads the total and anisotropy curves.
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
    std::fill(RequireCurve(ds->ThTotal, ds, "theoretical"), ds->ThTotal + n, 0.0);
    // The normalisation parameter is set before the model curve, which may depend on it.
    if (NormalizationParameter != nullptr) NormalizationParameter->SetValue(NormalizationValue());
    if (plain)
        CalculateModelCurve(ds, 0);
    else if (!ds->IsReference)
        CalculateConvolvedCurve(ds);
    else
        CalculateReferenceConvolvedCurve(ds);
    // Background and constant are added only for decay data; other characteristics get the bare
    // model curve.
    if (withBackground && ds->Characteristic == chDecay) AddBackgroundAndConstant(ds);
}

void TTheoreticalModel::BaseCalculateModelCurve(TFluorDataSet*, double) {}

void TTheoreticalModel::BaseCalculateAnisotropyCurve(TFluorDataSet*, double) {}

// Builds the working response in IrfWork, plus IrfWorkPerpendicular for polarised data. Arrays
// that are too short are resized once; if they are still too short, the data set is taken as not
// attached and an exception is thrown.
void TTheoreticalModel::PrepareIrf(TFluorDataSet* ds)
{
    const int m = ds->GetChannelsCount();
    const double* scatter = RequireCurve(ds->ScatterCurve, ds, "instrument response");
    if (IrfWorkLength < m || (ds->Polarization && IrfWorkPerpendicularLength < m)) ResizeWorkArrays();
    if (IrfWorkLength < m || (ds->Polarization && IrfWorkPerpendicularLength < m))
        throw rtl::Exception("The instrument response of the data set \"" + ds->Name +
                             "\" is not prepared: the data set is not attached to the model");
    std::copy(scatter, scatter + m, IrfWork);
    // Unpolarised data: the response is shifted by "Delta" when it is nonzero, then the level "b"
    // is subtracted and negative results are clipped to 0.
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
    // Polarised data: the perpendicular response is the second scatter curve shifted back by
    // AddToMainShift, plus 2g times the third. A reference data set takes g from the sample and
    // any other from the scatter.
    const double* second = RequireCurve(ds->SecondScatterCurve, ds, "second instrument response");
    const double* third = RequireCurve(ds->ThirdScatterCurve, ds, "third instrument response");
    std::copy(second, second + m, IrfWorkPerpendicular);
    if (ds->AddToMainShift != 0) ShiftCurve(IrfWorkPerpendicular, -ds->AddToMainShift, m);
    const double g2 = 2 * (ds->IsReference ? ds->SampleGFactor : ds->ScatterGFactor);
    for (int j = 0; j < m; ++j) IrfWorkPerpendicular[j] += g2 * third[j];
}

void TTheoreticalModel::BaseCalculateConvolvedCurve(TFluorDataSet* ds)
{
    CalculateModelCurve(ds, 0);
    const double* response;
    // A polarised data set fitted as a total is convolved with the raw scatter curve, without the
    // Delta shift or the b subtraction.
    if (ds->Polarization) {
        response = RequireCurve(ds->ScatterCurve, ds, "instrument response");
    } else {
        PrepareIrf(ds);
        response = IrfWork;
    }
    ConvolveWithIrf(ds->ThTotal, response + ds->StartChannelForAnalysis, AnalysedPoints(ds), SkipOf(ds),
                    ds->GetTimeStep());
}

void TTheoreticalModel::BaseCalculateReferenceConvolvedCurve(TFluorDataSet* ds)
{
    const int n = AnalysedPoints(ds);
    CalculateModelCurve(ds, 0);
    // The scratch curve is zeroed and receives the model at shift 0.1 through the swap. ThTotal is
    // restored before the convolution, even if the model throws.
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

// On entry p is the model curve at shift 0 and q the same curve at shift 0.1. p is replaced by the
// difference quotient over 0.1 of a time step plus p/tau_ref, convolved with the response, and
// then i0 times the response is added back.
void TTheoreticalModel::ReferenceConvolve(double* p, double* q, TFluorDataSet* ds, const double* r)
{
    const int n = AnalysedPoints(ds);
    // An empty window returns before the lookup of tau_ref, so it never throws.
    if (n <= 0) return;
    const TParameter* reference = ParameterWithName("tau_ref");
    if (reference == nullptr)
        throw rtl::Exception("The model has no reference lifetime \"tau_ref\" for the data set \"" + ds->Name + "\"");
    const double tau = reference->Value;
    const double w = ds->GetTimeStep();
    // i0 must be saved here, because the loop below overwrites p[0].
    const double i0 = p[0];
    for (int i = 0; i < n; ++i) p[i] = (q[i] - p[i]) / (w * 0.1) + p[i] / tau;
    const double* response = r + ds->StartChannelForAnalysis;
    ConvolveWithIrf(p, response, n, 0, w);
    for (int i = 0; i < n; ++i) p[i] += i0 * response[i];
}

void TTheoreticalModel::BaseCalculatePolarizedCurves(TFluorDataSet* ds, double shift)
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

void TTheoreticalModel::BaseCalculateConvolvedPolarizedCurves(TFluorDataSet* ds)
{
    CalculatePolarizedCurves(ds, 0);
    PrepareIrf(ds);
    const int n = AnalysedPoints(ds);
    const int start = ds->StartChannelForAnalysis;
    const double w = ds->GetTimeStep();
    ConvolveWithIrf(ds->ThParallel, IrfWork + start, n, SkipOf(ds), w);
    ConvolveWithIrf(ds->ThPerpendicular, IrfWorkPerpendicular + start, n, SkipOf(ds), w);
}

// The second evaluation at shift 0.1 fills the zeroed scratch curves, and ThTotal and ThAnisotropy
// are zeroed again so it starts from the same state as the first.
void TTheoreticalModel::BaseCalculateReferenceConvolvedPolarizedCurves(TFluorDataSet* ds)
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

// ThAnisotropy first serves as a copy of the perpendicular curve shifted by AddToMainShift. Each
// point is read before it is overwritten with the anisotropy. A total of 0 gives an anisotropy of
// 0.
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
        // Only a negative shift fails this test. With n = 100 and s = −2.5, points 98 and 99 take
        // the experimental total and anisotropy.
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

// A parameter the model lacks counts as 0, so the matching term is skipped rather than raising an
// error.
double ValueOf(const TTheoreticalModel* model, const char* name)
{
    const TParameter* parameter = model->ParameterWithName(name);
    return parameter == nullptr ? 0.0 : parameter->Value;
}

// curve[i] += factor * source[start + i]; skipped for a zero factor.
void AddScaled(double* curve, const double* source, double factor, int n)
{
    // A zero factor returns before the source is touched, which is why callers fetch a background
    // curve only when its factor is nonzero.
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

// In an anisotropy fit each polarised curve gets its own background factor and constant, without
// the g weighting, because g is already applied when the total is formed.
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
