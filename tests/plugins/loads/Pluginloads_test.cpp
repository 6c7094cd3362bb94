// Fits of every shipped model as the program runs them, through the
// program's own loader over the build's Lib/ (the test lives in build/tests/,
// so "Lib/" beside its folder is the build's): the criterion from Kestrin.so
// with its method from Dampfit.so, the models from Lib/Models/, their "Ratio"
// constraints from Lib/Constraints/Ratio.so. What is counted is how often the
// dynamic linker really maps a library: a further load of a library already
// in memory maps nothing. Ratio.so carries its configuration dialog and with
// it Qt; the test links Qt itself, so that what the linker maps while the
// fits run is the plug-ins alone.

#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basemethod.h"
#include "experiment/fitcore/Dllloader.h"
#include "experiment/fitcore/Thmodel.h"
#include "framework/Dbinfonode.h"
#include "framework/Property.h"
#include "Librariesmapped.h"
#include "Messagerecorder.h"
#include "Modelforms.h"
#include "rtl/Dynlib.h"

namespace {

const std::string LibRoot = std::string(VELKOR_BUILD_DIR) + "/Lib/";

// Keeps Qt's widget library (and what it needs) in the process from the start.
const QMetaObject* volatile QtWidgetsInProcess = &QWidget::staticMetaObject;

const std::vector<std::string> ShippedLibraries = {
    "Models/Anisotropy.so", "Models/Mirrel.so",   "Models/Sorvane.so",    "Models/Tolvar.so",
    "Criter/Kestrin.so",    "Methods/Dampfit.so", "Constraints/Ratio.so",
};

std::unique_ptr<TFluorDataSet> MakeData(std::uint8_t characteristic, const std::vector<double>& abscissae,
                                        const std::function<double(double)>& curve)
{
    auto ds = std::make_unique<TFluorDataSet>();
    const int n = static_cast<int>(abscissae.size());
    ds->Name = "data";
    ds->SetChannelsCount(n);
    ds->SetStartChannelForAnalysis(0);
    ds->SetEndChannelForAnalysis(n - 1);
    ds->SetTimeStep(characteristic == chCorrelation ? abscissae.front() : abscissae[1] - abscissae[0]);
    ds->SetConvolution(false);
    ds->SetPolarization(false);
    ds->SetBackground(false);
    ds->SetCharacteristic(characteristic);
    ds->AllocateArrays();
    for (int i = 0; i < n; ++i) {
        if (characteristic == chCorrelation) ds->Time[i] = abscissae[static_cast<std::size_t>(i)];
        ds->Weights[ccTotal][i] = 1;
        ds->Experiment[ccTotal][i] = curve(abscissae[static_cast<std::size_t>(i)]);
    }
    return ds;
}

struct TShippedModel {
    const char* Type;
    std::unique_ptr<TFluorDataSet> Data;
    std::function<void(TTheoreticalModel&)> Form;
};

std::vector<TShippedModel> ShippedModels()
{
    std::vector<double> channels(256), lags(120);
    for (std::size_t i = 0; i < channels.size(); ++i) channels[i] = 0.05 * static_cast<double>(i);
    for (std::size_t i = 0; i < lags.size(); ++i) lags[i] = 1e-6 * std::pow(1e6, static_cast<double>(i) / 119.0);
    std::vector<TShippedModel> models;
    models.push_back({"Anisotropy",
                      MakeData(chDecay, channels,
                               [](double t) { return 2e4 * (0.6 * std::exp(-t / 0.6) + 0.4 * std::exp(-t / 3.0)); }),
                      [](TTheoreticalModel& model) {
                          TwoContributions(model);
                          if (TParameter* n = model.ParameterWithName("N")) n->SetRightMargin(1e9);
                      }});
    models.push_back({"Mirrel",
                      MakeData(chCorrelation, lags,
                               [](double t) { return 1 + 0.6 * std::exp(-t / 3e-4) + 0.3 * std::exp(-t / 4e-2); }),
                      [](TTheoreticalModel& model) {
                          TwoContributions(model);
                          model.PropertyWithName("AutoInit")->SetValue("false");
                      }});
    models.push_back(
        {"Sorvane", MakeData(chCorrelation, lags, [](double t) { return 1 + 0.8 * std::exp(-std::pow(250 * t, 0.7)); }),
         [](TTheoreticalModel&) {}});
    models.push_back({"Triplet-State",
                      MakeData(chCorrelation, lags,
                               [](double t) {
                                   double sum = 0;
                                   for (const auto& [f, tau] : {std::pair{0.7, 5e-5}, std::pair{0.3, 5e-3}})
                                       sum += f / ((1 + t / tau) * std::sqrt(1 + t / (25 * tau)));
                                   return 1 + 0.5 * (1 + 0.15 * std::exp(-t / 3e-6) / 0.85) * sum;
                               }),
                      [](TTheoreticalModel& model) { model.PropertyWithName("ComponentsCount")->SetValue("2"); }});
    return models;
}

// One fit as the experiment runs it: a new model of the type from the
// loader, its form, the data, starting values, the criterion's fit, and the
// model handed back.
void FitOnce(TDllLoader& loader, TBaseCriterion& criterion, TShippedModel& shipped)
{
    std::vector<TTheoreticalModel*> models;
    std::vector<TFluorDataSet*> dataSets;
    std::vector<TParameterBase*> fit;
    TTheoreticalModel* model = loader.CreateModel(shipped.Type);
    ASSERT_NE(model, nullptr) << shipped.Type;
    model->SetFluorescenceAnalysis(true);
    shipped.Form(*model);
    criterion.DataSets = &dataSets;
    criterion.SetModels(&models);
    criterion.Method->Parameters = &fit;
    models.push_back(model);
    criterion.SetupModel(model);
    model->SetFitActive(true);
    dataSets.push_back(shipped.Data.get());
    model->AddDataSet(shipped.Data.get());
    model->SetInitialValues();
    for (int i = 0; i < model->ParameterCount(); ++i) {
        TParameter* parameter = model->Parameter(i);
        parameter->SetOptimizationIndex(parameter->Fixed ? -1 : static_cast<int>(fit.size()));
        if (!parameter->Fixed) fit.push_back(parameter);
    }
    EXPECT_NO_THROW(criterion.Execute()) << shipped.Type;
    model->RemoveDataSet(shipped.Data.get());
    model->SetFitActive(false);
    criterion.SetModels(nullptr);
    criterion.DataSets = nullptr;
    criterion.Method->Parameters = nullptr;
    loader.FreeModel(model);
}

TEST(PluginLoads, TwentyFitsOfEachShippedModelOpenEachLibraryOnce)
{
    for (const std::string& library : ShippedLibraries)
        if (!std::filesystem::exists(LibRoot + library)) GTEST_SKIP() << "no " << LibRoot + library;
    for (const std::string& library : ShippedLibraries)
        ASSERT_FALSE(rtl::IsLibraryLoaded(LibRoot + library)) << library;
    ASSERT_EQ(FindLibFolder(), LibRoot);
    ASSERT_NE(QtWidgetsInProcess, nullptr);

    TMessageRecorder boxes;
    std::vector<TShippedModel> shipped = ShippedModels();
    const unsigned long long before = LibrariesMapped();
    {
        TDllLoader loader;
        for (TShippedModel& model : shipped) {
            // The experiment makes its criterion again when the choice changes.
            TBaseCriterion* criterion = loader.CreateCriterion("MLE Multinomial");
            ASSERT_NE(criterion, nullptr);
            ASSERT_NE(criterion->Method, nullptr);
            for (int fit = 0; fit < 20; ++fit) {
                FitOnce(loader, *criterion, model);
                if (HasFatalFailure()) return;
            }
            loader.FreeCriterion(criterion);
        }
    }
    // Seven libraries, every one needed, mapped seven times in all: each once.
    EXPECT_EQ(LibrariesMapped() - before, ShippedLibraries.size());
    for (const std::string& library : ShippedLibraries) EXPECT_TRUE(rtl::IsLibraryLoaded(LibRoot + library)) << library;
    EXPECT_TRUE(boxes.Boxes.empty());
}

}  // namespace
