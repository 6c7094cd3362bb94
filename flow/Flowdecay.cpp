/*
 * Sets up and finishes the micro-time decays. The plain decay checks the reader's board, its
 * output and its binning, clears X and Y and copies the reader's micro-time channel count; events
 * then add into Y in the header's step, and AfterCalculate writes only the time axis. The
 * polarised kinds own two plain decays, give each one channel, the shared point count, binning and
 * intervals and a curve of their own, and let only the parallel one write X. After the pass they
 * finish both decays, pass up the first inner error, and call Combine to turn the two curves into
 * Y.
 */
#include "flow/Flowdecay.h"

#include <algorithm>
#include <exception>

#include "flow/Curveshift.h"

namespace {

// Boards whose readers deliver micro times these decays understand.
bool IsTeskBoard(TFlowSource& source)
{
    std::string board;
    source.GetBoardName(board);
    // Any other board name fails BeforeCalculate with "Flow source is not Tesk."
    return board == "SPC 402/432" || board == "SPC 401/431" || board == "SPC 830" || board == "PicoQuant";
}

void ZeroArray(double* values, int count)
{
    // A null array or a count of 0 or less is left alone, so a decay without points needs no
    // arrays.
    if (values != nullptr && count > 0) std::fill(values, values + count, 0.0);
}

}  // namespace

// ------------------------------------------------- TTeskFluorescenceDecay

TTeskFluorescenceDecay::TTeskFluorescenceDecay()
{
    ChannelWeights.fill(1.0);
    Error.Set(0, "", "TTeskFluorescenceDecay::TTeskFluorescenceDecay");
}

std::string& TTeskFluorescenceDecay::GetName(std::string& result)
{
    return result = "Tesk fluorescence decay";
}

void TTeskFluorescenceDecay::ClearChannels()
{
    TFlowCharacteristic::ClearChannels();
    ChannelWeights.fill(1.0);
}

void TTeskFluorescenceDecay::BeforeCalculate(TFlowSource* source)
{
    static const char* const place = "TTeskFluorescenceDecay::BeforeCalculate";
    // Clearing Ready first makes the event step ignore every photon if a check below fails.
    Ready = false;
    TFlowCharacteristic::BeforeCalculate(source);
    if (Error.State == 2) return;
    if (!IsTeskBoard(*source)) {
        Error.Set(2, "Flow source is not Tesk.", place);
        return;
    }
    // A decay without points writes nothing, so it needs no array.
    if (Y == nullptr && PointsCount > 0) {
        Error.Set(2, "Y is NULL.", place);
        return;
    }
    // The point index divides by the binning.
    if (Binning < 1) {
        Error.Set(2, "Binning must be >=1.", place);
        return;
    }
    ZeroArray(X, PointsCount);
    ZeroArray(Y, PointsCount);
    // Copied so that the event step needs no call to the reader. With 4096 channels and Binning 4,
    // micro time 4095 falls into point 0 and micro time 0 into point 4095 / 4 = 1023.
    ADCChannelsCount = source->ADCChannelsCount;
    Ready = true;
}

void TTeskFluorescenceDecay::AfterCalculate()
{
    if (Error.State == 2 || !Ready) return;
    // Clearing Ready makes a second call do nothing; Y was filled during the pass and is not
    // touched here.
    Ready = false;
    if (X == nullptr || PointsCount < 1) return;
    const double step = Binning * FlowSource->ADCBinTime;
    X[0] = 0.0;
    // Point i lies at i * Binning * ADCBinTime: Binning 4 and ADCBinTime 0.01 give 0, 0.04, 0.08.
    for (int i = 1; i < PointsCount; ++i) X[i] = X[i - 1] + step;
}

// ---------------------------------------------------- TTeskPolarisedDecay

TTeskPolarisedDecay::TTeskPolarisedDecay(const char* className, const char* parallelPlace,
                                         const char* perpendicularPlace)
    : ParallelDecay(std::make_unique<TTeskFluorescenceDecay>()),
      PerpendicularDecay(std::make_unique<TTeskFluorescenceDecay>()),
      ClassName(className),
      ParallelPlace(parallelPlace),
      PerpendicularPlace(perpendicularPlace)
{
    Error.Set(0, "", ClassName + "::" + ClassName);
}

void TTeskPolarisedDecay::SetUpInnerDecay(TTeskFluorescenceDecay& decay, int channel, double* x,
                                          std::vector<double>& curve, TFlowSource* source)
{
    // ClearChannels first resets the mask and every weight to 1, so the inner decay counts only
    // its own channel, once per photon. The intervals are copied in seconds before its
    // BeforeCalculate converts them for this reader.
    decay.ClearChannels();
    decay.PointsCount = PointsCount;
    decay.Binning = Binning;
    decay.SelectChannel(channel, true);
    decay.AssignIntervals(Intervals);
    decay.X = x;
    decay.Y = curve.data();
    decay.BeforeCalculate(source);
}

void TTeskPolarisedDecay::BeforeCalculate(TFlowSource* source)
{
    const std::string place = ClassName + "::BeforeCalculate";
    TFlowCharacteristic::BeforeCalculate(source);
    if (Error.State == 2) return;
    if (!IsTeskBoard(*source)) {
        Error.Set(2, "Flow source is not Tesk.", place);
        return;
    }
    // A decay without points writes nothing, so it needs no array.
    if (Y == nullptr && PointsCount > 0) {
        Error.Set(2, "Y is NULL.", place);
        return;
    }
    try {
        ZeroArray(X, PointsCount);
        ZeroArray(Y, PointsCount);
        // A negative point count gives empty curves instead of a huge size.
        const std::size_t points = static_cast<std::size_t>(std::max(PointsCount, 0));
        ParallelCurve.assign(points, 0.0);
        PerpendicularCurve.assign(points, 0.0);
        SetUpInnerDecay(*ParallelDecay, ParallelChannel, X, ParallelCurve, source);
        // Only the parallel decay gets X, so the axis is written once.
        SetUpInnerDecay(*PerpendicularDecay, PerpendicularChannel, nullptr, PerpendicularCurve, source);
    } catch (const std::exception& error) {
        KeepError(error, place);
    }
}

void TTeskPolarisedDecay::AfterCalculate()
{
    // Errors of the inner decays from set-up or finish are only passed up here, after both have
    // been finished.
    if (Error.State == 2) return;
    try {
        ParallelDecay->AfterCalculate();
        PerpendicularDecay->AfterCalculate();
        // The parallel error wins when both fail; its place is prefixed, as in
        // "TTeskAnisotropy::Channel0::" followed by the inner place.
        if (ParallelDecay->Error.State != 0) {
            Error.Set(ParallelDecay->Error.State, ParallelDecay->Error.Message,
                      ParallelPlace + ParallelDecay->Error.Place);
            return;
        }
        if (PerpendicularDecay->Error.State != 0) {
            Error.Set(PerpendicularDecay->Error.State, PerpendicularDecay->Error.Message,
                      PerpendicularPlace + PerpendicularDecay->Error.Place);
            return;
        }
        Combine();
    } catch (const std::exception& error) {
        KeepError(error, ClassName + "::AfterCalculate()");
    }
}

// -------------------------------------------------------- TTeskAnisotropy

TTeskAnisotropy::TTeskAnisotropy()
    : TBatched("TTeskAnisotropy", "TTeskAnisotropy::Channel0::", "TTeskAnisotropy::Channel1::")
{
}

std::string& TTeskAnisotropy::GetName(std::string& result)
{
    return result = "Tesk anisotropy";
}

void TTeskAnisotropy::Combine()
{
    for (int i = 0; i < PointsCount; ++i) {
        const double parallel = ParallelCurve[static_cast<std::size_t>(i)];
        const double perpendicular = PerpendicularCurve[static_cast<std::size_t>(i)];
        // With parallel 10, perpendicular 4 and G 1: total 18, r = 6 / 18 = 0.33.
        const double total = parallel + 2.0 * GFactor * perpendicular;
        Y[i] = total == 0.0 ? 0.0 : (parallel - GFactor * perpendicular) / total;
    }
}

// -------------------------------------------- TTeskTotalFluorescenceDecay

TTeskTotalFluorescenceDecay::TTeskTotalFluorescenceDecay()
    : TBatched("TTeskTotalFluorescenceDecay",
               "TTeskTotalFluorescenceDecay::Channel1::", "TTeskTotalFluorescenceDecay::Channel2::")
{
}

std::string& TTeskTotalFluorescenceDecay::GetName(std::string& result)
{
    return result = "Tesk total fluorescence decay";
}

void TTeskTotalFluorescenceDecay::Combine()
{
    // Shift counts unbinned channels, so it is divided into points, and the result need not be
    // whole: Shift 6 with Binning 4 gives 1.5. The shift changes PerpendicularCurve itself;
    // BeforeCalculate sets the curve up again for each pass.
    ShiftCurve(PerpendicularCurve.data(), Shift / Binning, PointsCount);
    for (int i = 0; i < PointsCount; ++i)
        Y[i] = ParallelCurve[static_cast<std::size_t>(i)] +
               2.0 * GFactor * PerpendicularCurve[static_cast<std::size_t>(i)];
}
