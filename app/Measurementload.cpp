/*
 * Builds readers for the experiment's three calculators from the import configuration and sets up
 * the frame's tabs from them. For each measurement, MeasurementLoadOf chooses one of three
 * outcomes: keep the reader, recalculate the combined traces from it, or replace it. A replaced
 * reader is created, configured and scanned, and then handed to its calculator. The calculators
 * hold the readers between calls, and FreeFlowSources detaches and deletes them.
 */
#include "app/Measurementload.h"

#include "session/Measurementimport.h"
#include "components/Intervalmanager.h"
#include "session/Tdsinfo.h"
#include "experiment/Experiment.h"
#include "flow/Flowcalculator.h"
#include "flow/Flowsource.h"
#include "gui/Chart.h"
#include "gui/Chartzooming.h"
#include "views/Teskdatasetframe.h"

std::string LoadFlowSources(TTeskDataSetFrame& frame, TTeskDataSetInfo& info, TExperiment& experiment, bool reload,
                            const std::function<void(const std::string& text)>& report)
{
    frame.ApplyDataSetLayout();
    std::string caption;

    // One row per measurement: its files, whether it is loaded at all, its calculator, its reload
    // and recalc flags, and the factors used to recalculate its combined traces.
    struct TMeasurement {
        const rtl::TStringList* Files;
        bool Considered;
        TFlowCalculator* Calculator;
        bool ReloadFlag;
        bool RecalcFlag;
        double G12, G34, D;
        const char* Name;
        const char* Prefix;
    };
    const TMeasurement measurements[] = {
        {info.SampleFilesList.get(), info.SampleFilesList != nullptr, experiment.SampleCalculator.get(),
         info.ReloadSample, info.RecalcSample, info.SampleGFactor12, info.SampleGFactor34, info.SampleDFactor, "Sample",
         "Sample:"},
        {info.ConvFilesList.get(), info.IsConvolution && info.ConvFilesList != nullptr, experiment.IRFCalculator.get(),
         info.ReloadScatter, info.RecalcScatter, info.ScatterGFactor12, info.ScatterGFactor34, info.ScatterDFactor,
         "Compound", "Compound:"},
        {info.BackgrFilesList.get(), info.IsBackground && info.BackgrFilesList != nullptr,
         experiment.BackgroundCalculator.get(), info.ReloadBackground, info.RecalcBackground, info.SampleGFactor12,
         info.SampleGFactor34, info.SampleDFactor, "Background", "Background:"},
    };
    // Rows run sample, compound, background, and m also selects the per-row branches below:
    // absolute arrival time and the clock apply only to 0, and only 1 clears just its channel
    // chart.
    for (std::size_t m = 0; m < 3; ++m) {
        const TMeasurement& measurement = measurements[m];
        // The frame's tabs are in the same order.
        const int tab = static_cast<int>(m);
        if (!measurement.Considered) continue;
        if (m > 0) caption += "; ";
        caption += DataTypeOfFileList(measurement.Files);
        TFlowCalculator& calculator = *measurement.Calculator;
        const TMeasurementLoad load =
            MeasurementLoadOf(reload, calculator.GetFlowSource() != nullptr, measurement.ReloadFlag,
                              measurement.RecalcFlag, frame.IsLogarithmic(tab));
        // Keep leaves the reader and the charts as they are. Recalculate redraws the channel and
        // total traces from the reader already held, using this row's factors, without reading the
        // files again.
        if (load == TMeasurementLoad::Keep) continue;
        if (load == TMeasurementLoad::Recalculate) {
            frame.RecalculateCombinedTraces(frame.ChannelsChart(tab), frame.TotalChart(tab), measurement.G12,
                                            measurement.G34, measurement.D, frame.Zooming(tab), measurement.Name);
            continue;
        }
        // The old reader is detached before it is deleted, so the calculator never points at freed
        // memory, even when no new reader can be made.
        if (TFlowSource* old = calculator.GetFlowSource()) {
            calculator.SetFlowSource(nullptr);
            delete old;
        }
        // The calculator holds the reader from here on, so that whatever
        // fails later the window frees it with the others.
        TFlowSource* reader = CreateFlowSource(info.SampleTeskDataType, *measurement.Files).release();
        if (reader == nullptr) {
            report(std::string(measurement.Prefix) + " no reader for the board type '" + info.SampleTeskDataType +
                   "'.");
        } else {
            reader->ADCBinTime = info.TimeStep;
            reader->MTClock = info.MTClock;
            reader->CalcAbsoluteArrivalTime = m == 0 && info.CalcAbsTime;
            calculator.SetFlowSource(reader);
            ScanFlowSource(*reader, calculator);
        }
        // After the scan, an error state of 2 means the reader is reported, detached and deleted,
        // which leaves the calculator without one. The tab's charts are then emptied and its
        // duration set to 0.
        if (reader == nullptr || reader->Error.State == 2) {
            if (reader != nullptr) {
                report(std::string(measurement.Prefix) + " " + reader->Error.Message);
                calculator.SetFlowSource(nullptr);
                delete reader;
            }
            if (m == 1)
                frame.ClearChart(frame.ChannelsChart(tab));
            else
                frame.Zooming(tab)->ClearCharts();
            frame.SetDuration(tab, 0);
        } else if (m == 0) {
            // The reader's clock after the scan is copied back into the configuration.
            info.MTClock = reader->MTClock;
            frame.SetupSampleTab();
        } else if (m == 1) {
            frame.SetupScatterTab();
        } else {
            frame.SetupBackgroundTab();
        }
        // This also runs after a failure, so both interval managers are then limited by a duration
        // of 0.
        frame.SetIntervalLimits(frame.ManagerOfChart(frame.ChannelsChart(tab)),
                                frame.ManagerOfChart(frame.TotalChart(tab)), frame.Duration(tab));
    }
    return caption;
}

void FreeFlowSources(TExperiment& experiment)
{
    // A calculator without a reader is passed over.
    for (TFlowCalculator* calculator :
         {experiment.SampleCalculator.get(), experiment.IRFCalculator.get(), experiment.BackgroundCalculator.get()}) {
        if (TFlowSource* source = calculator->GetFlowSource()) {
            calculator->SetFlowSource(nullptr);
            delete source;
        }
    }
}
