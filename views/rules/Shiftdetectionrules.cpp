/*
 * Pure helpers for the shift-detection dialog: PeakShift measures how far apart the maxima of two
 * decay curves lie, and ShiftArray moves a curve by a fractional channel count. The remaining
 * functions read a TTeskDataSetInfo to pick the router of each detector curve, the pair the dialog
 * opens on and which controls are enabled, and turn curve maxima into normalisation factors. No
 * function keeps state, so they can be called in any order.
 */
#include "views/rules/Shiftdetectionrules.h"

#include <cmath>

#include "session/Tdsinfo.h"

double PeakShift(const double* first, const double* second, int count)
{
    if (first == nullptr || second == nullptr || count < 1) return 0.0;
    // Strict greater-than keeps the earliest maximum; for example, peaks at index 5 and index 3
    // give a shift of 2.
    auto peak = [count](const double* values) {
        int best = 0;
        for (int i = 1; i < count; ++i)
            if (values[i] > values[best]) best = i;
        return best;
    };
    return static_cast<double>(peak(first) - peak(second));
}

void ShiftArray(const double* source, double* target, double shift, int count)
{
    if (source == nullptr || target == nullptr || count < 1) return;
    if (!std::isfinite(shift)) {
        for (int i = 0; i < count; ++i) target[i] = source[i];
        return;
    }
    // Compared as doubles: a shift beyond the int range must not overflow.
    const double whole = std::trunc(shift);
    // A whole shift of at least count channels moves every value out of range, so the target is
    // all zeros; this also keeps the int conversion below in range.
    if (std::fabs(whole) >= count) {
        for (int i = 0; i < count; ++i) target[i] = 0.0;
        return;
    }
    const int k = static_cast<int>(whole);
    for (int i = 0; i < count; ++i) {
        // Example: with k = 2, target[2] = source[0] and target[0..1] stay 0.
        const int from = i - k;
        target[i] = from >= 0 && from < count ? source[from] : 0.0;
    }
    const double fraction = shift - whole;
    // The loop directions matter: ascending for a negative fraction and descending for a positive
    // one, so each step reads a neighbour that has not yet been interpolated. Example: shift 1.5
    // gives k = 1 and fraction 0.5, so target[i] becomes the mean of the whole-shifted target[i]
    // and target[i-1].
    if (fraction < 0) {
        for (int i = 0; i <= count - 2; ++i) target[i] -= fraction * (target[i + 1] - target[i]);
    } else if (fraction > 0) {
        for (int i = count - 1; i >= 1; --i) target[i] -= fraction * (target[i] - target[i - 1]);
    }
}

bool CanDetectShifts(const TTeskDataSetInfo& info)
{
    return info.NumberOfDetectors == 2 || info.NumberOfDetectors == 4;
}

std::vector<int> ShiftCurveRouters(const TTeskDataSetInfo& info)
{
    // One detector has no pair to shift.
    if (info.NumberOfDetectors != 2 && info.NumberOfDetectors != 4) return {};
    if (!(info.NumberOfDetectors == 4 && info.IsPolarization)) return LayoutRouters(info);
    // Four polarised detectors: the curves of both pairs, the other pair's
    // unconfigured (-1).
    std::vector<int> routers(4, -1);
    // Each slot writes its router at its channel's position (channel 1 at index 0). Entries for
    // channels without a slot stay -1.
    for (const TDetectorSlot& slot : DetectorSlots(info))
        routers[static_cast<std::size_t>(slot.Channel - 1)] = SlotRouter(info, slot);
    return routers;
}

int InitialShiftPair(const TTeskDataSetInfo& info)
{
    if (info.NumberOfDetectors != 4) return 0;
    if (info.IsPolarization) return info.UsesDetectors34() ? 1 : 0;
    // The Count check comes first so that Value(0) is read only from a non-empty group.
    return info.Group2Routers.Count() > 0 && info.Group2Routers.Value(0) == 3 ? 1 : 0;
}

TShiftScales ShiftScaleFactors(const TShiftMaxima& m, bool channelNorm, bool irfToSample)
{
    auto ratio = [](double numerator, double denominator) { return denominator == 0 ? 1.0 : numerator / denominator; };
    TShiftScales s;
    if (irfToSample) {
        s.A1 = ratio(m.SampleFirst, m.IRFFirst);
        s.A2 = ratio(m.SampleSecond, m.IRFSecond);
        s.AT = ratio(m.SampleTotal, m.IRFTotal);
    }
    if (channelNorm) {
        s.C2 = ratio(m.IRFFirst, m.IRFSecond);
        s.CT = ratio(m.IRFFirst, m.IRFTotal);
        s.S2 = ratio(m.SampleFirst, m.SampleSecond);
        s.ST = ratio(m.SampleFirst, m.SampleTotal);
    }
    // This runs after both blocks, so with both buttons it overwrites the A2 and AT set above; the
    // C2 and CT channel factors still apply on top.
    if (channelNorm && irfToSample) s.A2 = s.AT = s.A1;
    return s;
}

TShiftControlStates ShiftControlStates(const TTeskDataSetInfo* info, bool loaded)
{
    // A null info counts as no scatter measurement and as fewer than four detectors. Cancel is
    // never set here, so it keeps its default of true.
    const bool convolution = info != nullptr && info->IsConvolution;
    TShiftControlStates c;
    c.Toggles = loaded;
    c.IRFToSampleNorm = loaded && convolution;
    c.IRFLabel = convolution;
    c.PairShown = info != nullptr && info->NumberOfDetectors == 4;
    c.PairChoice = loaded && info != nullptr && info->Group1Routers.Count() > 1;
    c.CheckBoxes = loaded;
    c.IRFCurvesShown = convolution;
    c.SampleCurvesShown = !convolution;
    c.IRFBoxes = loaded && convolution;
    c.SampleBoxes = loaded;
    c.ShiftEdit = loaded;
    c.Auto = loaded && convolution;
    c.Ok = loaded;
    return c;
}
