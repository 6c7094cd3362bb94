#pragma once
// Shared set-up of the correlation-model tests: correlation data sets on
// given lag times, the criterion plug-in with its method, and a snapshot of
// a model's parameters and fit list to compare before and after a fit.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basemethod.h"
#include "experiment/Fluordataset.h"
#include "plugins/modelkit/Modelplugin.h"
#include "experiment/fitcore/Pluginloaders.h"
#include "experiment/fitcore/Thmodel.h"

namespace corrtest {

inline const std::string LibRoot = std::string(VELKOR_BUILD_DIR) + "/Lib/";

// count lag times spread evenly on a logarithmic scale from `from` to `to`.
inline std::vector<double> LogLags(int count, double from, double to)
{
    std::vector<double> lags(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        lags[static_cast<std::size_t>(i)] = from * std::pow(to / from, static_cast<double>(i) / (count - 1));
    return lags;
}

// A correlation data set whose channels are the given lags, time step the
// first lag, every channel analysed, weights 1.
inline std::unique_ptr<TFluorDataSet> MakeCorrelationData(const std::vector<double>& lags, const char* name = "acf")
{
    auto ds = std::make_unique<TFluorDataSet>();
    ds->Name = name;
    const int n = static_cast<int>(lags.size());
    ds->SetChannelsCount(n);
    ds->SetStartChannelForAnalysis(0);
    ds->SetEndChannelForAnalysis(n - 1);
    ds->SetTimeStep(lags.front() > 0 ? lags.front() : 1e-6);
    ds->SetConvolution(false);
    ds->SetPolarization(false);
    ds->SetBackground(false);
    ds->SetCharacteristic(chCorrelation);
    ds->AllocateArrays();
    for (int i = 0; i < n; ++i) {
        ds->Time[i] = lags[static_cast<std::size_t>(i)];
        ds->Weights[ccTotal][i] = 1;
    }
    return ds;
}

// Fills the experimental curve with g(t) plus Gaussian noise of the given
// standard deviation.
inline void FillCurve(TFluorDataSet& ds, const std::function<double(double)>& g, double noise = 0, unsigned seed = 5)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> deviation(0, noise > 0 ? noise : 1);
    const int n = ds.GetChannelsCount();
    for (int i = 0; i < n; ++i) ds.Experiment[ccTotal][i] = g(ds.Time[i]) + (noise > 0 ? deviation(random) : 0);
}

inline std::vector<std::string> Names(TTheoreticalModel& model)
{
    std::vector<std::string> names;
    for (int i = 0; i < model.ParameterCount(); ++i) names.push_back(model.Parameter(i)->Name);
    return names;
}

// The model's curve over the data set's analysed points, cleared first (a
// changed window frees the theory curve: it is made again here).
inline std::vector<double> Curve(TTheoreticalModel& model, TFluorDataSet& ds)
{
    ds.AllocateArrays();
    const int n = ds.AnalysedChannelsCount;
    std::fill(ds.ThTotal, ds.ThTotal + n, 0.0);
    model.CalculateModelCurve(&ds, 0);
    return std::vector<double>(ds.ThTotal, ds.ThTotal + n);
}

// Everything a failed fit must leave as it found it.
struct TModelState {
    struct TEntry {
        std::string name;
        double value, left, right;
        bool fixed;
        int index;
        bool operator==(const TEntry&) const = default;
    };
    std::vector<TEntry> parameters;
    std::vector<TParameterBase*> fit;
    std::size_t constraints = 0;
    bool operator==(const TModelState&) const = default;
};

inline TModelState StateOf(TTheoreticalModel& model, const std::vector<TParameterBase*>& fit)
{
    TModelState state;
    for (int i = 0; i < model.ParameterCount(); ++i) {
        const TParameter* p = model.Parameter(i);
        state.parameters.push_back({p->Name, p->Value, p->LeftMargin, p->RightMargin, p->Fixed, p->OptimizationIndex});
    }
    state.fit = fit;
    state.constraints = model.Constraints != nullptr ? model.Constraints->size() : 0;
    return state;
}

inline void PrintTo(const TModelState& state, std::ostream* out)
{
    for (const auto& e : state.parameters)
        *out << e.name << "=" << e.value << " [" << e.left << ", " << e.right << "]" << (e.fixed ? " fixed" : "")
             << " #" << e.index << "; ";
    *out << state.fit.size() << " fitted, " << state.constraints << " constraints";
}

// The multinomial criterion plug-in with its method, and the lists the
// experiment keeps. Open() is false (and the test should skip) when the
// fitting plug-ins are not built.
class TFitRig {
public:
    TCriterionsLoader Criteria;
    TBaseCriterion* Criterion = nullptr;
    std::vector<TFluorDataSet*> DataSets;
    std::vector<TTheoreticalModel*> Models;
    std::vector<TParameterBase*> Fit;

    static bool PluginsBuilt()
    {
        for (const char* library : {"Criter/Kestrin.so", "Methods/Dampfit.so", "Constraints/Ratio.so"})
            if (!std::filesystem::exists(LibRoot + library)) return false;
        return true;
    }
    bool Open()
    {
        Criteria.SetFolder(LibRoot + "Criter/");
        Criterion = Criteria.CreateObject("MLE Multinomial");
        if (Criterion == nullptr || Criterion->Method == nullptr) return false;
        Criterion->DataSets = &DataSets;
        Criterion->SetModels(&Models);
        Criterion->Method->Parameters = &Fit;
        return true;
    }
    void Attach(TTheoreticalModel* model, TFluorDataSet* ds)
    {
        Models.push_back(model);
        Criterion->SetupModel(model);
        model->SetFitActive(true);
        DataSets.push_back(ds);
        model->AddDataSet(ds);
    }
    void BuildFitList(TTheoreticalModel* model)
    {
        Fit.clear();
        for (int i = 0; i < model->ParameterCount(); ++i) {
            TParameter* parameter = model->Parameter(i);
            if (parameter->Fixed) {
                parameter->SetOptimizationIndex(-1);
                continue;
            }
            Fit.push_back(parameter);
            parameter->SetOptimizationIndex(static_cast<int>(Fit.size()) - 1);
        }
    }
    void Detach(TTheoreticalModel* model, TFluorDataSet* ds)
    {
        model->RemoveDataSet(ds);
        model->SetFitActive(false);
    }
    ~TFitRig()
    {
        if (Criterion != nullptr) Criteria.FreeObject(Criterion);
    }
};

// Points the library's constraint loader of the linked-in model classes at
// a folder for as long as it lives.
class TConstraintFolder {
public:
    explicit TConstraintFolder(const std::string& folder)
    {
        saved_ = GlobalConstraintsLoader;
        GlobalConstraintsLoader = new TConstraintsLoader;
        GlobalConstraintsLoader->SetFolder(folder);
    }
    ~TConstraintFolder()
    {
        delete GlobalConstraintsLoader;
        GlobalConstraintsLoader = saved_;
    }
    TConstraintFolder(const TConstraintFolder&) = delete;
    TConstraintFolder& operator=(const TConstraintFolder&) = delete;

private:
    TConstraintsLoader* saved_ = nullptr;
};

}  // namespace corrtest
