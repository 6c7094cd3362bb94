// The stretched-exponential autocorrelation model.

#include "plugins/models/Sorvane.h"

#include <cmath>

#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Modelcurves.h"
#include "framework/Property.h"

void TSorvaneModel::CreateParameters()
{
    if (FluorescenceAnalysis && Parameters != nullptr && Bg == nullptr) {
        Bg = AddParameter(MakeParameter("bg", 1, 0, 10, true), -1);
        A1 = AddParameter(MakeParameter("a1", 1, 0, 1.7e308, false), -1);
        A2 = AddParameter(MakeParameter("a2", 1, 0, 1.7e308, false), -1);
        A3 = AddParameter(MakeParameter("a3", 0.5, 0, 1, false), -1);
    }
    TTheoreticalModel::CreateParameters();
}

void TSorvaneModel::SetFluorescenceAnalysis(bool on)
{
    TTheoreticalModel::SetFluorescenceAnalysis(on);
    // The base deleted the parameters; they are made again next time.
    if (!on) Bg = A1 = A2 = A3 = nullptr;
}

void TSorvaneModel::GetLinearParameters(TTypifiedList<TParameter>* list)
{
    if (Bg != nullptr) list->Add(Bg);
    if (A1 != nullptr) list->Add(A1);
}

void TSorvaneModel::CreateProperties()
{
    TTheoreticalModel::CreateProperties();
    // The guess does not depend on it: the switch shows "false" and stays so.
    if (TProperty* autoInit = PropertyWithName("AutoInit")) {
        autoInit->SetValue("false");
        autoInit->SetReadOnly(true);
    }
}

void TSorvaneModel::CalculateModelCurve(TFluorDataSet* dataSet, double)
{
    if (Bg == nullptr) return;
    double* total = RequireCurve(dataSet->ThTotal, dataSet, "theoretical");
    const double* time = RequireCurve(dataSet->Time, dataSet, "lag-time") + dataSet->StartChannelForAnalysis;
    const int count = AnalysedPoints(dataSet);
    const double bg = Bg->Value;
    const double a1 = A1->Value;
    const double a2 = A2->Value;
    const double a3 = A3->Value;
    for (int j = 0; j < count; ++j) total[j] += bg + a1 * std::exp(-std::pow(a2 * time[j], a3));
}

void TSorvaneModel::SetInitialValues()
{
    TTheoreticalModel::SetInitialValues();
    // Nothing to guess from: the parameters keep their values.
    if (Bg == nullptr || DataSets.empty()) return;
    double rate = 0;
    for (const TFluorDataSet* ds : DataSets) {
        // The lag before the last analysed one; a window of one point has
        // only that point, an empty one none.
        const int count = AnalysedPoints(ds);
        double te = 0;
        if (count > 0 && ds->Time != nullptr) te = ds->Time[ds->StartChannelForAnalysis + (count >= 2 ? count - 2 : 0)];
        rate += te > 0 && std::isfinite(te) ? 1 / te : 1.0;
    }
    rate /= static_cast<double>(DataSets.size());
    SetValueInsideMargins(Bg, 1);
    SetValueInsideMargins(A1, 1);
    SetValueInsideMargins(A2, rate);
    SetValueInsideMargins(A3, 0.5);
}
