#pragma once
// A macro-time frame over a synthetic SPC 830 measurement whose photons the
// test knows, read by the real reader through a real calculator, with the
// progress list as a list of texts.

#include "views/Teskdatasetframe.h"

#include "experiment/Experimentservices.h"
#include "flow/Flowcalculator.h"
#include "components/Intervalmanager.h"
#include "Messagerecorder.h"
#include "Named.h"
#include "flow/Spcflowsource.h"
#include "Spcwriter.h"
#include "session/Tdsinfo.h"
#include "Tempfolder.h"
#include "gui/Chart.h"
#include "gui/Mdspinedit.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace frametest {

struct TPhoton {
    int Channel;
    uint64_t Macro;
};

// Drags a marker by `delta` pixels the way a user does: the moves go to
// the marker, which holds the mouse, at the mouse's place in it.
inline void DragMarker(QWidget* marker, QPoint delta, int steps = 4)
{
    QWidget* chart = marker->parentWidget();
    const QPoint start = marker->mapTo(chart, marker->rect().center());
    QTest::mousePress(marker, Qt::LeftButton, Qt::NoModifier, marker->rect().center());
    for (int step = 1; step <= steps; ++step) {
        const QPoint onChart = start + delta * step / steps;
        const QPoint local = onChart - marker->pos();
        QMouseEvent move(QEvent::MouseMove, local, marker->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(marker, &move);
    }
    const QPoint local = start + delta - marker->pos();
    QTest::mouseRelease(marker, Qt::LeftButton, Qt::NoModifier, local);
}

class FrameFixture : public ::testing::Test {
protected:
    // The last photon, on a channel no trace draws, fixes the duration, so
    // that no drawn photon sits on the end of the last bin.
    static constexpr uint64_t LastMacro = 1000003;

    void SetUp() override
    {
        frame = std::make_unique<TTeskDataSetFrame>();
        frame->resize(900, 700);
        TFrameBinding binding;
        binding.DataSetInfo = &info;
        binding.SampleCalculator = &sampleCalculator;
        binding.OnMessage = [this](const std::string& text, int line) {
            return WriteProgressLines(progress, text, line);
        };
        frame->Bind(binding);
        info.IsConvolution = false;
    }

    // The frame's parts as a user finds them: by name.
    template <class T = QWidget>
    T* Part(const char* name) const
    {
        return Named<T>(*frame, name);
    }
    gui::TChart* Chart(const char* name) const { return Part<gui::TChart>(name); }
    gui::TChartSeries* SeriesOf(const char* chart, int index) const { return Chart(chart)->Series(index); }
    // An item of the charts' popup menu, by its caption.
    QAction* MenuItem(const char* caption) const
    {
        for (QAction* item : Part<QMenu>("ChartsPopupMenu")->actions())
            if (item->text() == QLatin1String(caption)) return item;
        ADD_FAILURE() << "the popup menu has no " << caption;
        return nullptr;
    }
    // The intervals over a chart.
    TIntervalManager* ManagerOf(const char* chart) const { return frame->ManagerOfChart(Chart(chart)); }

    // Pseudo-random photons on the given channels, in time order, then the
    // last photon on channel 7.
    std::vector<TPhoton> MakePhotons(const std::vector<int>& channels, int count, uint32_t seed = 12345)
    {
        std::vector<TPhoton> photons;
        uint32_t state = seed;
        for (int i = 0; i < count; ++i) {
            state = state * 1664525u + 1013904223u;
            const uint64_t macro = (state >> 8) % LastMacro;
            state = state * 1664525u + 1013904223u;
            photons.push_back({channels[(state >> 16) % channels.size()], macro});
        }
        std::sort(photons.begin(), photons.end(), [](const TPhoton& a, const TPhoton& b) { return a.Macro < b.Macro; });
        photons.push_back({7, LastMacro});
        return photons;
    }

    void WriteMeasurement(const std::vector<TPhoton>& photons)
    {
        TSpcWriter writer(TSpcLayout::Spc830);
        writer.Clock(100);
        for (const TPhoton& p : photons) writer.PhotonAt(p.Channel, p.Macro, 5);
        path = folder.File("m.spc");
        writer.Save(path);
        this->photons = photons;
    }

    // Loads the measurement as the main window does: scan, set up the
    // sample tab, limits to the duration, end of loading.
    void Load(int bins = 10)
    {
        reader.SetFileNames(path);
        sampleCalculator.SetFlowSource(&reader);
        reader.Scan();  // the reader's own scan takes the clock from the file
        ASSERT_EQ(reader.Error.State, 0) << reader.Error.Message;
        Part<gui::TMDSpinEdit>("BinsNumberEdit")->SetValue(bins);
        frame->ApplyDataSetLayout();
        frame->SetupSampleTab();
        frame->SetIntervalLimits(ManagerOf("ChannelsMTChart"), ManagerOf("TotalMTChart"), frame->SampleDuration());
        frame->Update();
    }

    // Photons of a routing channel per bin, by integer arithmetic: bin k
    // holds the times t with k <= t * bins / LastMacro < k + 1.
    std::vector<double> ExpectedCounts(int channel, int bins) const
    {
        std::vector<double> counts(static_cast<std::size_t>(bins), 0.0);
        for (const TPhoton& p : photons)
            if (p.Channel == channel) {
                const uint64_t k = p.Macro * static_cast<uint64_t>(bins) / LastMacro;
                if (k < static_cast<uint64_t>(bins)) counts[k] += 1;
            }
        return counts;
    }

    // The reader's clock (taken from the file, or its board default).
    double Duration() const { return LastMacro * reader.MTClock; }

    TMessageRecorder messages;
    TTempFolder folder;
    std::string path;
    std::vector<TPhoton> photons;
    TTeskDataSetInfo info;
    TSPC830FlowSource reader;
    TFlowCalculator sampleCalculator;
    std::vector<std::string> progress;
    std::unique_ptr<TTeskDataSetFrame> frame;
};

}  // namespace frametest
