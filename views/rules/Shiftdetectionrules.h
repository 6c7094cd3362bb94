#pragma once
// The rules of the shift-detection dialog that need no window: the peak
// offset of two decays, the fractional shift of a decay, which routing
// channel each detector curve is read from and the scale factors of the
// normalisation buttons, and what of the dialog's controls is enabled.

#include <vector>

class TTeskDataSetInfo;

// The index of the largest value of `first` minus that of `second`; the
// first index reached wins a tie. 0 when count < 1 or an array is null.
double PeakShift(const double* first, const double* second, int count);

// target = source moved by `shift` channels (positive: toward higher
// indices). The whole part moves the values and leaves zeros where nothing
// moved in; the fraction then interpolates linearly between neighbours, in
// place: a negative fraction toward the following channel (the last channel
// keeps its value), a positive one toward the preceding channel (the first
// keeps its value). A shift that is not finite copies the source unchanged.
void ShiftArray(const double* source, double* target, double shift, int count);

// Shifts need a pair of detectors: two, or four.
bool CanDetectShifts(const TTeskDataSetInfo& info);

// The routing channel of each detector curve (NumberOfDetectors entries);
// -1 for a curve that is not loaded. Two detectors: the first router of each
// group. Four two-colour detectors: the two routers of group 1, then the two
// of group 2. Four polarised detectors: only the active pair is configured,
// so its two curves (0 and 1 for detectors 1 and 2, 2 and 3 for 3 and 4) get
// the first router of group 1 and of group 2, and the other pair is not
// loaded. A router missing from its group gives that detector's default
// router (detector k reads router k - 1).
std::vector<int> ShiftCurveRouters(const TTeskDataSetInfo& info);

// The pair the dialog opens on: 0 for "1-2", 1 for "3-4". Four polarised
// detectors open on their active pair; four two-colour detectors on "3-4"
// when group 2 starts with router 3; every other layout on "1-2".
int InitialShiftPair(const TTeskDataSetInfo& info);

// Largest values of the six curves a drawing scales by.
struct TShiftMaxima {
    double IRFFirst = 0, IRFSecond = 0, IRFTotal = 0;
    double SampleFirst = 0, SampleSecond = 0, SampleTotal = 0;
};

// Factors the six drawn curves are multiplied by (1 unless a button sets
// them): IRF channel 1 by A1, IRF channel 2 by A2 * C2, IRF total by
// AT * CT, sample channel 1 by 1, sample channel 2 by S2, sample total by ST.
struct TShiftScales {
    double A1 = 1, A2 = 1, AT = 1;
    double C2 = 1, CT = 1, S2 = 1, ST = 1;
};

// "Irf2Smpl Norm" scales each IRF curve to the sample curve's maximum;
// "Channel Norm" scales the second channel and the total to the first
// channel's maximum; with both, every IRF curve takes channel 1's
// sample-to-IRF ratio. A ratio whose denominator is 0 is 1.
TShiftScales ShiftScaleFactors(const TShiftMaxima& maxima, bool channelNorm, bool irfToSample);

// The dialog's controls while the decays load (`loaded` false) and after.
struct TShiftControlStates {
    bool Toggles = false;          // "Log" and "Channel Norm"
    bool IRFToSampleNorm = false;  // "Irf2Smpl Norm": needs a scatter measurement
    bool IRFLabel = false;         // "Display IRF:"
    bool PairShown = false;        // "Channels:" and its box, with four detectors
    bool PairChoice = false;       // a second router in group 1 makes a pair to choose
    // After loading the boxes show the IRF curves with a scatter
    // measurement, else the sample curves; while loading they keep theirs.
    bool CheckBoxes = false;
    bool IRFCurvesShown = false, SampleCurvesShown = false;
    bool IRFBoxes = false, SampleBoxes = false;
    bool ShiftEdit = false, Auto = false, Ok = false;
    bool Cancel = true;
};
TShiftControlStates ShiftControlStates(const TTeskDataSetInfo* info, bool loaded);
