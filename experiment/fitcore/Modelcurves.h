#pragma once
// Helpers the model base and the models share when they walk a data set's
// analysed points.

class TFluorDataSet;

// The analysed points of a data set that lie inside its channels: the window
// length, cut so that no curve is read or written past its end.
int AnalysedPoints(const TFluorDataSet* dataSet);
// Where the criterion starts among the first n analysed points: the points
// before it are computed but neither compared nor counted by the
// multinomial normalisation.
int CriterionOffset(const TFluorDataSet* dataSet, int n);
// The curve, or a clear exception naming the data set and `what` when the
// data set has not allocated it.
double* RequireCurve(double* curve, const TFluorDataSet* dataSet, const char* what);

// Puts a curve pointer back when the computation ends, also by an exception.
class TCurveSwap {
public:
    TCurveSwap(double*& slot, double* replacement) : Slot(slot), Saved(slot) { slot = replacement; }
    ~TCurveSwap() { Slot = Saved; }
    TCurveSwap(const TCurveSwap&) = delete;
    TCurveSwap& operator=(const TCurveSwap&) = delete;

private:
    double*& Slot;
    double* Saved;
};
