#include "plugins/fitting/Mlecriterion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "flow/Curveshift.h"
#include "experiment/Fluordataset.h"
#include "SysLib/Conversions.h"
#include "SysLib/Numerics.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

namespace {

constexpr double Pi = 3.141592653589793;

// The criterion channels of a data set: offset D of the criterion start in
// the window arrays and their number N. A criterion start outside the window
// (which the data set refuses) gives no channels rather than a wild index.
struct TCriterionRange {
    int Start = 0;   // s, first analysed channel
    int Offset = 0;  // D = c - s
    int Count = 0;   // N = P - D
};

TCriterionRange RangeOf(const TFluorDataSet* ds)
{
    TCriterionRange range;
    const int p = std::max(ds->AnalysedChannelsCount, 0);
    range.Start = ds->StartChannelForAnalysis;
    range.Offset = std::clamp(ds->CriterionStartChannel - ds->StartChannelForAnalysis, 0, p);
    range.Count = p - range.Offset;
    return range;
}

// ln(y/f) of a measured and a model value of the same sign, neither 0. The
// quotient leaves the doubles when the two are some 308 decades apart (a
// model value near the smallest subnormal under a count of 1 overflows to
// inf, the reverse underflows to 0 or loses its digits as a subnormal); the
// difference of the logarithms stays finite there, and within an ulp, since
// the result is then over 708 in size. Everywhere else the quotient's
// logarithm stands, so ordinary values give the same bits as ever, for the
// price of one compare per channel.
inline double LogRatio(double y, double f)
{
    constexpr double QuotientLogLimit = 708;  // ln(DBL_MIN) is -708.4, ln(DBL_MAX) 709.8
    const double l = std::log(y / f);
    if (std::fabs(l) < QuotientLogLimit) return l;
    return std::log(std::fabs(y)) - std::log(std::fabs(f));
}

// Σ y ln(y/f) over the criterion channels with y > 0 and f > 0; measured
// values by absolute channel, model values from the window start. Each term
// is a double (its logarithm within an ulp); the sum over thousands of
// channels, where rounding adds up, is extended. The extended logarithm
// cost several times the rest of a fit's evaluation.
long double Deviance(const double* measured, const double* model, const TCriterionRange& r, int& used)
{
    used = 0;
    long double sum = 0;
    if (!measured || !model) return 0;
    const double* y = measured + r.Start + r.Offset;
    const double* f = model + r.Offset;
    for (int i = 0; i < r.Count; ++i) {
        if (y[i] > 0 && f[i] > 0) {
            sum += y[i] * LogRatio(y[i], f[i]);
            ++used;
        }
    }
    return sum;
}

double PerDegree(long double twiceS, int divisor)
{
    return static_cast<double>(twiceS / divisor);
}

// The window as the user set it: on the time axis where the data set has
// one (it rises over the window), and by channel.
std::string WindowText(const TFluorDataSet* ds)
{
    const int first = ds->StartChannelForAnalysis;
    const int last = ds->GetEndChannelForAnalysis();
    const std::string channels = "channels " + rtl::IntToStr(first) + " .. " + rtl::IntToStr(last);
    if (ds->Time == nullptr || first < 0 || last >= ds->TotalNumberOfChannels || !(ds->Time[last] > ds->Time[first]))
        return "the window of " + channels;
    return "the window " + FormatNumber3(ds->Time[first]) + " .. " + FormatNumber3(ds->Time[last]) + " (" + channels +
           ")";
}

// The sum of the measured values over the criterion channels.
long double MeasuredSum(const double* measured, const TCriterionRange& r)
{
    long double sum = 0;
    if (measured)
        for (int i = 0; i < r.Count; ++i) sum += measured[r.Start + r.Offset + i];
    return sum;
}

// Too few channels compared for the free parameters and the one the counts'
// total takes: the value would be a bare sum over them (over none, 0, which
// reads as a perfect fit). The text says how many channels were compared and
// where, and a measured sum below 0, which no model with the data's counts
// can follow with values above 0.
[[noreturn]] void RaiseNoDegreesOfFreedom(const TFluorDataSet* ds, const TCriterionRange& r,
                                          const std::string& compared, bool polarized)
{
    std::string text = std::string(TBaseCriterion::NoDegreesOfFreedom) + " in " + WindowText(ds) + ": " + compared +
                       " have both a measured and a model value above 0";
    if (!polarized) {
        const double sum = static_cast<double>(MeasuredSum(ds->Experiment[ccTotal], r));
        if (sum < 0) text += "; the measured values there sum to " + FormatNumber3(sum) + ", below 0";
    }
    throw ENoDegreesOfFreedom(text);
}

// The signed deviance residual of one channel: ±√(2|y ln(y/f)|), 0 when y or
// f is 0 or they differ in sign.
double DevianceResidual(double y, double f)
{
    if (y == 0 || f == 0 || (y > 0) != (f > 0)) return 0;
    const double e = std::fabs(y * LogRatio(y, f));
    const double r = std::sqrt(2 * e);
    return y >= f ? r : -r;
}

void Residuals(const double* measured, const double* model, double* out, const TCriterionRange& r)
{
    if (!out) return;
    const int p = r.Offset + r.Count;
    std::fill(out, out + p, 0.0);
    if (!measured || !model) return;
    for (int i = r.Offset; i < p; ++i) out[i] = DevianceResidual(measured[r.Start + i], model[i]);
}

}  // namespace

TMLEMultiNomialCriterion::TMLEMultiNomialCriterion()
{
    // Only the criterion library has a method loader; elsewhere (a criterion
    // linked into a test) the method is whatever the caller puts in.
    if (CriterionMethodsLoader != nullptr) SetMethod(DefaultMethodType);
    Modified = false;
}

void TMLEMultiNomialCriterion::SetupModel(TTheoreticalModel* model)
{
    if (model) model->KeepMultinomialNormalization = true;
}

int TMLEMultiNomialCriterion::CountFreeParameters(TFluorDataSet* ds)
{
    // Counted alike during the fit and after it (the parameters a model
    // holds while it runs included), a point the fit accepted is not
    // refused at its end.
    return FittedParameterCountOf(ds ? ds->Model : nullptr);
}

int TMLEMultiNomialCriterion::CountCriterionChannels(TFluorDataSet* ds)
{
    if (!ds) return 0;
    int used = 0;
    Deviance(ds->Experiment[ccTotal], ds->ThTotal, RangeOf(ds), used);
    return used;
}

void TMLEMultiNomialCriterion::CalculateDataSetCriterion(TFluorDataSet* ds, double values[3])
{
    const TCriterionRange range = RangeOf(ds);
    const int d = CountFreeParameters(ds);
    const bool anisotropy = ds->Model && ds->Model->AnisotropyFit;
    if (!anisotropy) {
        int m = 0;
        const long double s2 = 2 * Deviance(ds->Experiment[ccTotal], ds->ThTotal, range, m);
        if (m - d - 1 <= 0)
            RaiseNoDegreesOfFreedom(
                ds, range, rtl::IntToStr(m) + " of the " + rtl::IntToStr(range.Count) + " channels compared", false);
        values[0] = PerDegree(s2, m - d - 1);
        Value += static_cast<double>(s2);
        ValueCount += m;
        return;
    }
    int mp = 0;
    int ms = 0;
    const long double sp2 = 2 * Deviance(ds->Experiment[ccParallel], ds->ThParallel, range, mp);
    const long double ss2 = 2 * Deviance(ds->Experiment[ccPerpendicular], ds->ThPerpendicular, range, ms);
    if (mp - d - 1 <= 0 || ms - d - 1 <= 0)
        RaiseNoDegreesOfFreedom(ds, range,
                                rtl::IntToStr(mp) + " parallel and " + rtl::IntToStr(ms) + " perpendicular of the " +
                                    rtl::IntToStr(range.Count) + " channels compared",
                                true);
    values[0] = PerDegree(sp2 + ss2, mp + ms - d - 1);
    values[1] = PerDegree(sp2, mp - d - 1);
    values[2] = PerDegree(ss2, ms - d - 1);
    Value += static_cast<double>(sp2 + ss2);
    ParallelValue += static_cast<double>(sp2);
    PerpendicularValue += static_cast<double>(ss2);
    ValueCount += mp + ms;
    ParallelCount += mp;
    PerpendicularCount += ms;
}

int TMLEMultiNomialCriterion::GetDegreesOfFreedom(int fitted)
{
    int channels = 0;
    if (DataSets)
        for (TFluorDataSet* ds : *DataSets)
            if (ds && ds->Model) channels += CountCriterionChannels(ds);
    return channels - fitted - 1;
}

double TMLEMultiNomialCriterion::StudentKernel(void* self, double t)
{
    const double v = static_cast<TMLEMultiNomialCriterion*>(self)->DegreesOfFreedom;
    return std::pow(1 + t * t / v, -(v + 1) / 2);
}

double TMLEMultiNomialCriterion::QuantileEquation(void* self, double x)
{
    auto* criterion = static_cast<TMLEMultiNomialCriterion*>(self);
    return SimpsonIntegral(100, 1e-6, StudentKernel, self, -x, x) +
           (2 * criterion->HalfAlpha - 1) / criterion->DensityConstant;
}

long double TMLEMultiNomialCriterion::GetCIQuantile(int fitted)
{
    const int v = GetDegreesOfFreedom(fitted);
    // Without a positive number of degrees of freedom there is no Student
    // distribution: its kernel is no density and the search would not end.
    if (v <= 0)
        throw rtl::Exception("Cannot compute the confidence quantile: the fit has " + rtl::IntToStr(v) +
                             " degrees of freedom (no more used channels than fitted parameters plus one)");
    DegreesOfFreedom = v;
    HalfAlpha = (1 - CIProbability) * 0.5;
    if (v + 0.5 > 22)
        DensityConstant = std::exp(LnGamma((v + 1) / 2.0) - LnGamma(v / 2.0)) / std::sqrt(v * Pi);
    else
        DensityConstant = GammaFunction((v + 1) / 2.0) / (GammaFunction(v / 2.0) * std::sqrt(v * Pi));
    double lo = 0;
    double hi = 1000;
    BracketedEquationRoot(lo, hi, QuantileTolerance, StudentKernel, QuantileEquation, this);
    return (static_cast<long double>(lo) + hi) * 0.5L;
}

void TMLEMultiNomialCriterion::CalculateDataSetResiduals(TFluorDataSet* ds)
{
    const TCriterionRange range = RangeOf(ds);
    const int s = range.Start;
    const int p = range.Offset + range.Count;
    Residuals(ds->Experiment[ccTotal], ds->ThTotal, ds->RTotal, range);
    if (!ds->Model || !ds->Model->AnisotropyFit) return;

    Residuals(ds->Experiment[ccParallel], ds->ThParallel, ds->RParallel, range);
    Residuals(ds->Experiment[ccPerpendicular], ds->ThPerpendicular, ds->RPerpendicular, range);
    double* out = ds->RAnisotropy;
    if (!out) return;
    std::fill(out, out + p, 0.0);
    const double* measuredParallel = ds->Experiment[ccParallel];
    const double* measuredPerpendicular = ds->Experiment[ccPerpendicular];
    const double* total = ds->Experiment[ccTotal];
    const double* anisotropy = ds->Experiment[ccAnisotropy];
    if (!measuredParallel || !measuredPerpendicular || !total || !anisotropy || !ds->ThParallel ||
        !ds->ThPerpendicular || !ds->ThAnisotropy)
        return;
    std::vector<double> a(measuredPerpendicular + s, measuredPerpendicular + s + p);
    std::vector<double> b(ds->ThPerpendicular, ds->ThPerpendicular + p);
    if (ds->AddToMainShift != 0) {
        ShiftCurve(a.data(), ds->AddToMainShift, p);
        ShiftCurve(b.data(), ds->AddToMainShift, p);
    }
    const double g = ds->SampleGFactor;
    for (int i = range.Offset; i < p; ++i) {
        const double y = measuredParallel[s + i];
        const double f = ds->ThParallel[i];
        const double t = total[s + i];
        double residual = anisotropy[s + i] - ds->ThAnisotropy[i];
        if (y != 0 && f != 0 && a[i] != 0 && b[i] != 0 && (y > 0) == (f > 0) && (a[i] > 0) == (b[i] > 0)) {
            const double m = 2 * y * std::fabs(LogRatio(y, f));
            const double l = 2 * a[i] * std::fabs(LogRatio(a[i], b[i]));
            // With y = f or equal perpendicular values the deviance weight is
            // 0 and the quotient has no meaning: the plain difference stays.
            if (m != 0 && l != 0) {
                const double dy = y - f;
                const double da = a[i] - b[i];
                const double denominator = 3 * g * std::sqrt(a[i] * a[i] * dy * dy / m + y * y * da * da / l);
                if (denominator != 0 && std::isfinite(denominator)) residual = residual * t * t / denominator;
            }
        }
        out[i] = residual;
    }
}

// ---------------------------------------------------------------- numerics

double SimpsonIntegral(int points, double tolerance, TCriterionFunction f, void* context, double a, double b)
{
    if (a == b) return 0;
    int n = points;
    double h = (b - a) / (n - 1);
    const double ends = f(context, a) + f(context, b);
    double even = 0;
    double odd = 0;
    for (int i = 2; i < n - 1; i += 2) even += f(context, a + i * h);
    for (int i = 1; i < n - 1; i += 2) odd += f(context, a + i * h);
    double s = h * (4 * odd + ends + 2 * even) / 3;
    double previous = s;
    for (int doubling = 0; doubling < MaxSimpsonDoublings; ++doubling) {
        previous = s;
        even += odd;
        h /= 2;
        n = 2 * n - 1;
        odd = 0;
        for (int i = 1; i < n - 1; i += 2) odd += f(context, a + i * h);
        s = h * (4 * odd + ends + 2 * even) / 3;
        const double change = previous != 0 ? std::fabs(previous - s) / std::fabs(previous) : std::fabs(previous - s);
        if (change <= tolerance) break;
    }
    return previous;
}

bool BracketedEquationRoot(double& lo, double& hi, TCriterionFunction tolerance, TCriterionFunction derivative,
                           TCriterionFunction f, void* context)
{
    double b = lo;
    double fb = f(context, b);
    double db = derivative(context, b);
    double a = hi;
    double fa = f(context, a);
    double da = derivative(context, a);
    double c = a;
    double fc = fa;
    double dc = da;
    int k = 0;
    for (int step = 0; step < MaxRootSteps; ++step) {
        if (std::fabs(fb) > std::fabs(fc)) {
            a = b, fa = fb, da = db;
            b = c, fb = fc, db = dc;
            c = a, fc = fa, dc = da;
        }
        const double t = tolerance(context, b);
        const double xm = (c + b) * 0.5 - b;
        if (std::fabs(xm) <= t) break;
        double d;
        if (k > 2) {
            d = xm;
        } else {
            const double t1 = xm > 0 ? t : (xm < 0 ? -t : 0.0);
            const double slope = k == 2 ? da : (fb - fa) / (b - a);
            double p = fb * slope * (b - a);
            double q = fa * db - fb * slope;
            if (p < 0) {
                p = -p;
                q = -q;
            }
            if (std::isnan(p) || q * t1 >= p)
                d = t1;
            else if (q * xm > p)
                d = p / q;
            else
                d = xm;
        }
        a = b, fa = fb, da = db;
        b = b + d;
        fb = f(context, b);
        db = derivative(context, b);
        if ((fc >= 0 && fb >= 0) || (fc < 0 && fb <= 0)) {
            c = a, fc = fa, dc = da;
            k = 0;
        } else {
            k = d == xm ? 0 : k + 1;
        }
    }
    lo = b;
    hi = c;
    return (fc >= 0 && fb <= 0) || (fc < 0 && fb >= 0);
}

double GammaFunction(double x)
{
    if (x > 22) return std::exp(LnGamma(x));
    if (x < 0.5) return Pi / (std::sin(Pi * x) * GammaFunction(1 - x));
    // Down to (0.5, 1.5] by Γ(x) = (x - 1) Γ(x - 1), then a Lanczos series
    // (g = 7, nine terms; about fifteen significant digits there).
    double factor = 1;
    while (x > 1.5) {
        x -= 1;
        factor *= x;
    }
    static const double c[9] = {0.99999999999980993,  676.5203681218851,     -1259.1392167224028,
                                771.32342877765313,   -176.61502916214059,   12.507343278686905,
                                -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7};
    const double z = x - 1;
    double sum = c[0];
    for (int i = 1; i < 9; ++i) sum += c[i] / (z + i);
    const double t = z + 7.5;
    return factor * std::sqrt(2 * Pi) * std::pow(t, z + 0.5) * std::exp(-t) * sum;
}
