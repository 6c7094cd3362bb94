/*
 * Gives fit criteria their shared work: owning the optimisation method that the criterion method
 * loader creates, evaluating the criterion over its data sets, computing residuals and their
 * autocorrelation, and saving and loading values and result lines. Calculate clears the sums and
 * runs CalculateResiduals. It then asks the derived CalculateDataSetCriterion for each data set
 * that has a model and divides each sum by its degrees of freedom. State decides how much is done:
 * during the method's run only curves are refreshed and no result text is written. Each line of
 * ResultLines carries its data set, which is how saving picks one data set's lines.
 */
#include "Basecriterion.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "Basemethod.h"
#include "Conversions.h"
#include "Fluordataset.h"
#include "Objectsloader.h"
#include "Thmodel.h"
#include "rtl/Numbertext.h"
#include "rtl/Strutils.h"

// Null means no method library is loaded: SetMethod then reports the missing library, and
// FreeMethod only drops the pointer.
TMethodsLoader* CriterionMethodsLoader = nullptr;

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

// ---------------------------------------------------------------- method

void TBaseCriterion::SetMethod(const std::string& type)
{
    // The fitted parameter list of the old method is carried over to the new one.
    TFitParameterList* parameters = Method ? Method->Parameters : nullptr;
    FreeMethod();
    if (CriterionMethodsLoader == nullptr) {
        ShowMissingLibraryError(type);
        return;
    }
    Method = CriterionMethodsLoader->CreateObject(type);
    // An unknown type leaves Method null, and the carried parameter list is lost.
    if (Method == nullptr) return;
    Method->Models = Models;
    Method->SetCriterion(this);
    Method->Parameters = parameters;
}

void TBaseCriterion::FreeMethod()
{
    if (Method == nullptr) return;
    // Without a loader the method cannot be handed back, so the pointer is only forgotten.
    if (CriterionMethodsLoader == nullptr) {
        Method = nullptr;
        return;
    }
    CriterionMethodsLoader->FreeObject(Method);
    Method = nullptr;
}

// ---------------------------------------------------------------- evaluation

TTheoreticalModel* TBaseCriterion::ModelOfDataSet(const TFluorDataSet* dataSet) const
{
    // Attaching links a data set and its model both ways, and the experiment
    // puts a container's model and data set into the criterion's lists
    // together, so a data set's model is the one of ours that holds it.
    if (!Models || !dataSet) return nullptr;
    for (TTheoreticalModel* model : *Models) {
        if (!model) continue;
        const auto& attached = model->DataSets;
        if (std::find(attached.begin(), attached.end(), dataSet) != attached.end()) return model;
    }
    return nullptr;
}

void TBaseCriterion::Calculate()
{
    Value = ParallelValue = PerpendicularValue = 0;
    // Counts start at -1 and lose one per fitted parameter below: if the data-set pass adds 100 to
    // ValueCount and 3 parameters are fitted, Value is divided by 100 - 1 - 3 = 96.
    ValueCount = ParallelCount = PerpendicularCount = -1;
    CalculateResiduals();

    // Result text is rebuilt, and Update runs, only when no fit is in progress.
    const bool outsideFit = State == csIdle || State == csFinishing;
    if (outsideFit) ResultLines.Clear();
    if (DataSets) {
        for (TFluorDataSet* dataSet : *DataSets) {
            TTheoreticalModel* model = ModelOfDataSet(dataSet);
            if (!model) continue;
            CalculateDataSetCriterion(dataSet, LastValues);
            if (!outsideFit) continue;
            const std::string type = GetType();
            // An anisotropy fit gives three lines from LastValues[0..2]; any other fit gives one
            // line from LastValues[0].
            if (model->AnisotropyFit) {
                ResultLines.AddObject(type + " total: " + FormatNumber3(LastValues[0]), dataSet);
                ResultLines.AddObject(type + " parallel: " + FormatNumber3(LastValues[1]), dataSet);
                ResultLines.AddObject(type + " perpendicular: " + FormatNumber3(LastValues[2]), dataSet);
            } else {
                ResultLines.AddObject(type + ": " + FormatNumber3(LastValues[0]), dataSet);
            }
        }
    }

    const int fitted = Method && Method->Parameters ? static_cast<int>(Method->Parameters->size()) : 0;
    ValueCount -= fitted;
    ParallelCount -= fitted;
    PerpendicularCount -= fitted;
    // A count of zero or less leaves the sum undivided.
    if (ValueCount > 0) Value /= ValueCount;
    if (ParallelCount > 0) ParallelValue /= ParallelCount;
    if (PerpendicularCount > 0) PerpendicularValue /= PerpendicularCount;

    if (outsideFit) Update();
}

void TBaseCriterion::CalculateResiduals()
{
    if (!Models) return;
    // While the method evaluates, only the model curves are recomputed; residuals, their
    // autocorrelation and the data-set refresh run only in the other states.
    if (State == csFirstEvaluation || State == csMethodRunning) {
        for (TTheoreticalModel* model : *Models)
            if (model) model->CalculateAllCurves();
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

// Autocorrelation of r[0..n) into c[0..n): lag 0 and lags 1 .. n/2 - 1, each
// lag's mean product over the mean square. With forceLagZero lag 0 is 1 also
// when the mean square is 0 (the polarised and anisotropy curves).
void Autocorrelate(const double* r, double* c, int n, bool forceLagZero)
{
    // The sums are kept in long double to limit rounding over long curves.
    long double square = 0;
    for (int i = 0; i < n; ++i) square += static_cast<long double>(r[i]) * r[i];
    const long double m = square / n;
    // All-zero residuals leave c as the caller zeroed it, except lag 0 when forceLagZero is set.
    if (m == 0) {
        if (forceLagZero) c[0] = 1;
        return;
    }
    c[0] = 1;
    // For n = 10, lags 1 to 4 are computed and c[5..9] keep the caller's zeros.
    const int lags = n / 2;
    for (int j = 1; j < lags; ++j) {
        long double sum = 0;
        for (int k = 0; k < n - j; ++k) sum += static_cast<long double>(r[k]) * r[k + j];
        // Each lag's sum covers n - j pairs, so it is divided by that count times the mean square.
        c[j] = static_cast<double>(sum / ((n - j) * m));
    }
}

}  // namespace

void TBaseCriterion::CalculateResidualAutocorrelation(TFluorDataSet* dataSet)
{
    if (!dataSet) return;
    const int p = dataSet->AnalysedChannelsCount;
    // d is where the criterion's range starts inside the analysed channels. Example: 100 analysed
    // channels starting at 20, criterion start 30: d = 10, n = 90, and results go to c[10..99].
    const int d = std::clamp(dataSet->CriterionStartChannel - dataSet->StartChannelForAnalysis, 0, p);
    const int n = p - d;
    auto one = [&](const double* r, double* c, bool forceLagZero) {
        if (!c) return;
        // The whole curve is zeroed first, so channels before d and lags past n/2 read 0.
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
        // Scatter data is recomputed only for non-polarised data sets with convolution.
        if (!dataSet->Polarization && dataSet->Convolution) dataSet->RecalculateScatterData();
        if (dataSet->Background) dataSet->RecalculateBackgroundData();
    }
    // The model is updated after all of its data sets.
    model->Update();
}

// ---------------------------------------------------------------- storage

std::vector<int> TBaseCriterion::ResultLinesOf(const TFluorDataSet* dataSet) const
{
    // Indices come in ResultLines order, so a data set's total line comes before its parallel and
    // perpendicular lines.
    std::vector<int> lines;
    for (int i = 0; i < ResultLines.Count(); ++i)
        if (ResultLines.Objects(i) == dataSet) lines.push_back(i);
    return lines;
}

void TBaseCriterion::SaveResultsToDataBase(TFluorDataSet* dataSet, TDBInfoNode* node)
{
    // Four sub-nodes are added every time, three for lines and one left empty, so the node has the
    // same layout whether or not lines are written.
    TDBInfoNode* nodes[3];
    for (TDBInfoNode*& sub : nodes) sub = node->Add();
    node->Add();
    // Nothing is written while the criterion is Modified, for a data set outside its list, or for
    // one without a model.
    if (Modified || !DataSets || !dataSet) return;
    if (std::find(DataSets->begin(), DataSets->end(), dataSet) == DataSets->end()) return;
    if (!ModelOfDataSet(dataSet)) return;
    // The lines carry their data set, so a data set without a model before
    // this one cannot shift it onto another data set's line.
    const std::vector<int> lines = ResultLinesOf(dataSet);
    // Up to three lines, one per sub-node, each split at its first colon: "X total: 1.234" becomes
    // "X total=1.234".
    for (std::size_t k = 0; k < lines.size() && k < 3; ++k) {
        const std::string& line = ResultLines.Strings(lines[k]);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        nodes[k]->Fields.Add(line.substr(0, colon) + "=" + rtl::Trim(line.substr(colon + 1)));
    }
}

// The index is ignored, and the lines are added without a data set, so ResultLinesOf will not find
// them.
void TBaseCriterion::LoadResultsFromDataBase(int, TDBInfoNode* node)
{
    if (!node) return;
    for (int k = 0; k < 3; ++k) {
        const TDBInfoNode* sub = node->SubNode(k);
        if (!sub) continue;
        for (int i = 0; i < sub->Fields.Count(); ++i)
            ResultLines.Add(sub->Fields.Names(i) + ": " + sub->Fields.ValueFromIndex(i));
    }
}

namespace {

// The value as its display text shows it: what the user saw is what is kept.
double AtDisplayPrecision(double x)
{
    try {
        // Round-trips through the display text, so the stored value keeps only the digits
        // FormatNumber3 shows.
        return rtl::StrToFloat(FormatNumber3(x));
    } catch (const std::exception&) {
        return x;  // not a finite number: kept as it is
    }
}

}  // namespace

void TBaseCriterion::SaveToDataBase(TDBInfoNode* node)
{
    TBaseObject::SaveToDataBase(node);
    const std::string type = GetType();
    node->Fields.Add("Class=Criterion");
    // The probability is stored at full precision; the three criterion values are stored at
    // display precision.
    node->Fields.Add("CIProbability=" + FloatToPointText(CIProbability));
    node->Fields.Add(type + "=" + FloatToPointText(AtDisplayPrecision(Value)));
    node->Fields.Add(type + "Parallel=" + FloatToPointText(AtDisplayPrecision(ParallelValue)));
    node->Fields.Add(type + "Perpendicular=" + FloatToPointText(AtDisplayPrecision(PerpendicularValue)));
}

void TBaseCriterion::LoadFromDataBase(TDBInfoNode* node)
{
    const std::string type = GetType();
    // All four values are read before any field is set, so if a parse raises, the fields keep
    // their old values.
    const double probability = PointTextToFloat(node->Value("CIProbability"));
    const double value = PointTextToFloat(node->Value(type));
    const double parallel = PointTextToFloat(node->Value(type + "Parallel"));
    const double perpendicular = PointTextToFloat(node->Value(type + "Perpendicular"));
    CIProbability = probability;
    Value = value;
    ParallelValue = parallel;
    PerpendicularValue = perpendicular;
    // The base part runs last and sets Modified from the stored flag.
    TBaseObject::LoadFromDataBase(node);
}
