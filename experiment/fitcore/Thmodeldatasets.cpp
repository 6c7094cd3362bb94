// The model's side of attaching data sets. These operations need the data
// set's definition, so they are compiled with it; every deliverable that
// attaches data sets or defines a model links this layer.

#include <algorithm>

#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Numbertext.h"

void TTheoreticalModel::DetachAllDataSets()
{
    std::vector<TFluorDataSet*> dataSets;
    dataSets.swap(DataSets);
    for (TFluorDataSet* dataSet : dataSets) dataSet->SetModel(nullptr);
}

void TTheoreticalModel::FreeWorkArrays()
{
    FreeDoubleArray(IrfWork);
    FreeDoubleArray(IrfWorkPerpendicular);
    IrfWorkLength = 0;
    IrfWorkPerpendicularLength = 0;
}

void TTheoreticalModel::AddDataSet(TFluorDataSet* dataSet)
{
    if (dataSet == nullptr) return;
    // The model writes the data set's model, residual and weight curves,
    // which a generated data set does not have until now; allocated first,
    // so that running out of memory leaves both sides unlinked.
    dataSet->AllocateArrays();
    // A data set is attached to one model at a time.
    if (dataSet->Model != nullptr && dataSet->Model != this) dataSet->Model->RemoveDataSet(dataSet);
    dataSet->SetModel(this);
    if (std::find(DataSets.begin(), DataSets.end(), dataSet) == DataSets.end()) DataSets.push_back(dataSet);
    ResizeWorkArrays();
    if (FluorescenceAnalysis) CreateParameters();
    if (AnisotropyAnalysis) CreateAnisotropyParameters();
    Invalidate();
}

int TTheoreticalModel::RemoveDataSet(TFluorDataSet* dataSet)
{
    auto it = std::find(DataSets.begin(), DataSets.end(), dataSet);
    if (it == DataSets.end()) return -1;
    dataSet->SetModel(nullptr);
    DataSets.erase(it);
    ResizeWorkArrays();
    if (FluorescenceAnalysis) CreateParameters();
    if (AnisotropyAnalysis) CreateAnisotropyParameters();
    Invalidate();
    return 0;
}

TFluorDataSet* TTheoreticalModel::DataSet(int i) const
{
    if (i < 0 || i >= DataSetCount()) throw rtl::EListError(i);
    return DataSets[static_cast<std::size_t>(i)];
}

void TTheoreticalModel::ResizeWorkArrays()
{
    int length = 0;
    int perpendicularLength = 0;
    for (const TFluorDataSet* dataSet : DataSets) {
        if (!dataSet->Convolution) continue;
        length = std::max(length, dataSet->GetChannelsCount());
        if (dataSet->Polarization) perpendicularLength = std::max(perpendicularLength, dataSet->GetChannelsCount());
    }
    auto resize = [](double*& array, int& current, int wanted) {
        if (wanted == current) return;
        FreeDoubleArray(array);
        current = 0;
        if (wanted > 0 && !AllocateDoubleArray(array, wanted))
            throw rtl::ENoMemory("Not enough memory for the instrument response of " + rtl::IntToStr(wanted) +
                                 " channels");
        current = wanted;
    };
    resize(IrfWork, IrfWorkLength, length);
    resize(IrfWorkPerpendicular, IrfWorkPerpendicularLength, perpendicularLength);
}

void TTheoreticalModel::SetFitActive(bool on)
{
    if (on == FitActive) return;
    FitActive = on;
    if (on)
        AddFitModel(this);
    else
        RemoveFitModel(this);
}

TParameter* TTheoreticalModel::ParameterWithName(const std::string& name) const
{
    if (!FluorescenceAnalysis || Parameters == nullptr) return nullptr;
    for (TParameter* parameter : *Parameters)
        if (parameter->Name == name) return parameter;
    return nullptr;
}
