/*
 * Pure rules behind the macro-time frame, driven by TTeskDataSetInfo: which routers and which
 * factors a tab uses, and how channel counts combine into total and derived traces. They also turn
 * typed bin-time text into a bin count and its messages, bound the bin count, and choose which
 * tabs, charts and captions the frame shows. No function keeps state; the anonymous helpers supply
 * the zero-safe division and the efficiency formula that CombineTraces uses.
 */
#include "views/rules/Teskdatasetframetraces.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "SysLib/Conversions.h"
#include "session/Tdsinfo.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

namespace views {

namespace {

// Every zero-denominator rule in the combined traces comes from this zero result.
double Quotient(double numerator, double denominator)
{
    return denominator == 0.0 ? 0.0 : numerator / denominator;
}

// Energy-transfer efficiency from the acceptor-to-donor ratio t.
double Efficiency(const TTeskDataSetInfo& info, double t)
{
    // A ratio of 0 would divide by zero below, so it is answered with 0 directly.
    if (t == 0.0) return 0.0;
    // E = 1 / ((FA / FD) * (D / t) + 1); for example, FA = FD, D = 1 and t = 1 give v = 2 and E =
    // 0.5.
    const double v = Quotient(info.EnTrFAcceptor, info.EnTrFDonor) * (info.EnTrD / t) + 1.0;
    return Quotient(1.0, v);
}

}  // namespace

std::vector<int> TraceRouters(const TTeskDataSetInfo& info)
{
    return LayoutRouters(info);
}

TTraceFactors StreamFactors(const TTeskDataSetInfo& info, TTraceStream stream)
{
    if (stream == TTraceStream::Scatter) return {info.ScatterGFactor12, info.ScatterGFactor34, info.ScatterDFactor};
    return {info.SampleGFactor12, info.SampleGFactor34, info.SampleDFactor};
}

std::string StreamName(const TTeskDataSetInfo& info, TTraceStream stream)
{
    switch (stream) {
    case TTraceStream::Sample: return "Sample";
    case TTraceStream::Scatter: return info.IsReference ? "Reference" : "Scatter";
    default: return "Background";
    }
}

TCombinedTraces CombineTraces(const TTeskDataSetInfo& info, const std::vector<std::vector<double>>& channels,
                              const TTraceFactors& factors, bool derived)
{
    TCombinedTraces result;
    // Polarization with four detectors still uses only two channels, the active pair, so only
    // four-colour mode needs four traces.
    const bool fourColours = info.NumberOfDetectors == 4 && !info.IsPolarization;
    const std::size_t needed = fourColours ? 4 : 2;
    if (info.NumberOfDetectors != 2 && info.NumberOfDetectors != 4) return result;
    if (channels.size() < needed) return result;
    const std::size_t bins = channels[0].size();
    // All traces used must have the first trace's length; any mismatch gives an empty result
    // rather than reading past a shorter trace.
    for (std::size_t c = 1; c < needed; ++c)
        if (channels[c].size() != bins) return result;

    result.Total.resize(bins);
    if (derived) {
        result.Calc1.resize(bins);
        result.Calc2.resize(bins);
    }
    const std::vector<double>& ch1 = channels[0];
    const std::vector<double>& ch2 = channels[1];
    if (!fourColours) {
        if (info.IsPolarization) {
            // ActiveChannelsSet above 0 selects the 3-4 pair's factor. Example with g = 1, ch1 = 3
            // and ch2 = 1: total 5, difference 2, anisotropy 0.4, polarization 0.5.
            const double g = info.NumberOfDetectors == 4 && info.ActiveChannelsSet > 0 ? factors.G34 : factors.G12;
            for (std::size_t k = 0; k < bins; ++k) {
                const double total = ch1[k] + 2.0 * g * ch2[k];
                result.Total[k] = total;
                if (derived) {
                    const double difference = ch1[k] - g * ch2[k];
                    result.Calc1[k] = Quotient(difference, total);
                    result.Calc2[k] = Quotient(difference, ch1[k] + g * ch2[k]);
                }
            }
        } else {
            // Two colours on two detectors: the wizard offers G12 as this
            // layout's D-factor, so that is the factor the user set.
            const double k2 = factors.G12;
            for (std::size_t k = 0; k < bins; ++k) {
                result.Total[k] = ch1[k] + k2 * ch2[k];
                if (derived) {
                    // An empty acceptor bin gives t = 0, which Efficiency turns into 0.
                    const double t = ch2[k] == 0.0 ? 0.0 : ch1[k] / ch2[k] - info.EnTrL;
                    result.Calc1[k] = Efficiency(info, t);
                    result.Calc2[k] = Quotient(ch1[k], ch1[k] + ch2[k]);
                }
            }
        }
        return result;
    }
    const std::vector<double>& ch3 = channels[2];
    const std::vector<double>& ch4 = channels[3];
    for (std::size_t k = 0; k < bins; ++k) {
        const double a = ch1[k] + 2.0 * factors.G12 * ch2[k];
        const double b = ch3[k] + 2.0 * factors.G34 * ch4[k];
        result.Total[k] = a + factors.D * b;
        if (derived) {
            // As in the two-detector case, B = 0 gives t = 0 and so an efficiency of 0.
            const double t = b == 0.0 ? 0.0 : a / b - info.EnTrL;
            result.Calc1[k] = Efficiency(info, t);
            result.Calc2[k] = Quotient(a, a + b);
        }
    }
    return result;
}

double TraceValue(double value, bool logarithmic)
{
    if (!logarithmic) return value;
    // Zero, negative and subnormal counts draw at 0, so no -inf or NaN reaches the chart.
    return value <= DBL_MIN ? 0.0 : std::log10(value);
}

TBinTimeResult BinsForBinTime(const std::string& text, double duration)
{
    TBinTimeResult result;
    double binTime = 0;
    try {
        binTime = rtl::StrToFloat(text);
    } catch (const rtl::Exception& e) {
        result.ConvertError = e.what();
        return result;
    }
    // The negated test also rejects NaN, which a plain binTime <= 0 would let through.
    if (!(binTime > 0.0)) {
        result.Error = "Bin Time must be more than zero.";
        return result;
    }
    // With a duration of 0 or less, Bins stays empty and no error is set.
    if (duration > 0.0) {
        // Half up: a bin time that gives 2.5 bins gives 3.
        const double bins = std::floor(duration / binTime + 0.5);
        // The cap happens in double before the conversion, so a huge quotient never overflows the
        // integer.
        result.Bins = bins >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<long long>(bins);
    }
    return result;
}

std::string TraceBinsFault(long long bins)
{
    if (bins <= MaximumTraceBins) return {};
    return "The Bin Time is too small: a trace may have at most " + rtl::IntToStr(MaximumTraceBins) + " bins.";
}

std::string BinTimeReplaced(long long asked, int used, int minimum, double duration)
{
    // A used count of 0 or less also yields no text, which avoids the division below.
    if (asked == used || used <= 0) return {};
    const std::string usedTime = "The Bin Time used is " + FormatNumber3(duration / used) + " s.";
    // The spin edit raised the count to its minimum, so the typed bin time was longer than the
    // measurement allows; otherwise the count was lowered to the clock limit. Example: 1 s over 4
    // used bins reports 0.25 s.
    if (asked < used)
        return "The Bin Time is too large: a trace has at least " + rtl::IntToStr(minimum) +
               " bins, and the measurement lasts " + FormatNumber3(duration) + " s. " + usedTime;
    return "The Bin Time is too small: a bin lasts at least one macro-time clock period. " + usedTime;
}

std::optional<int> MaximumBinsCount(double duration, double clockPeriod)
{
    // Besides a clock not above 0, a negative or NaN duration also gives no count. Example: 1 s at
    // a 0.5 s clock gives 2.
    if (!(clockPeriod > 0.0) || !(duration >= 0.0)) return std::nullopt;
    const double bins = std::floor(duration / clockPeriod);
    return bins >= 2147483647.0 ? 2147483647 : static_cast<int>(bins);
}

TFrameLayout FrameLayoutOf(const TTeskDataSetInfo& info)
{
    TFrameLayout layout;
    const bool single = info.NumberOfDetectors == 1;
    // The tab row needs a scatter or a background measurement, since the sample tab alone needs no
    // tabs.
    layout.TabRowVisible = info.IsConvolution || info.IsBackground;
    layout.ScatterTabVisible = info.IsConvolution;
    layout.BackgroundTabVisible = info.IsBackground;
    layout.TotalVisible = !single;
    layout.CalculatedVisible = !single;
    // Captions apply only to two or four detectors; other counts leave the existing captions as
    // they are.
    layout.CaptionsApply = info.NumberOfDetectors == 2 || info.NumberOfDetectors == 4;
    layout.PolarizationCaptions = info.IsPolarization;
    return layout;
}

TDerivedCaptions DerivedCaptions(bool polarization)
{
    // The initialisers follow the field order of TDerivedCaptions: the two titles, button, box,
    // hint, then axis.
    if (polarization)
        return {"Anisotropy",
                "Polarization",
                "AP",
                " Anisotropy and Polarization: ",
                "Show Anisotropy and Polarization",
                "Anisotropy r, polarization P"};
    return {"Energy Transfer efficiency",
            "Fractional intensity",
            "EF",
            " Energy Transfer efficiency and Fractional intensity: ",
            "Show Energy Transfer efficiency and Fractional intensity",
            "Efficiency E, fraction F"};
}

std::string TraceAxisTitle(const std::string& quantity, bool logarithmic)
{
    return logarithmic ? "log(" + quantity + ")" : quantity;
}

}  // namespace views
