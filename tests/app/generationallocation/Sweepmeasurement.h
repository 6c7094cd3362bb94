#pragma once
// The measurement the window sweeps import: photons on routing channels 0
// and 1 with pseudo-random gaps over 1 s; the main window the sweeps drive,
// shown over a folder of their own; and what in it tells a failure.

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemModel>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Buildlib.h"
#include "Failingallocation.h"
#include "Spcwriter.h"
#include "Tempfolder.h"
#include "Wizardimport.h"
#include "app/Main.h"
#include "gui/Qtmessagebox.h"
#include "session/Optionsinfo.h"
#include "views/Teskdatasetframe.h"
#include "rtl/Messagebox.h"

inline void WriteMeasurement(const std::string& path)
{
    constexpr uint64_t LastMacro = 40000000;  // 1 s at 25 ns
    TSpcWriter writer(TSpcLayout::Spc830);
    writer.Clock(250);
    uint32_t state = 7;
    uint64_t macro = 0;
    while (macro < LastMacro - 20000) {
        state = state * 1664525u + 1013904223u;
        macro += 1 + (state >> 8) % 6000;
        const double u = (static_cast<double>((state >> 9) & 0xFFFFu) + 0.5) / 65536.0;
        const int delay = std::min(255, static_cast<int>(-40.0 * std::log(u)));
        writer.PhotonAt(static_cast<int>((state >> 4) & 1u), macro, 4095 - delay);
    }
    writer.PhotonAt(0, LastMacro, 3);
    writer.Save(path);
}

// The plug-in a sweep's window needs and the build lacks; null: none.
inline const char* MissingSweepPlugin()
{
    for (const char* plugin : {"Criter/Kestrin.so", "Methods/Dampfit.so", "Models/Mirrel.so"})
        if (!HasPlugin(plugin)) return plugin;
    return nullptr;
}

// The main window with its settings in `folder` and the measurement
// written there as "meas001.spc", shown and exposed (null when it is not).
inline std::unique_ptr<TMainForm> ShowSweepWindow(const TTempFolder& folder)
{
    WriteMeasurement(folder.File("meas001.spc"));
    auto form = std::make_unique<TMainForm>(nullptr, BuildLib);
    form->SetConfigFileName(folder.File("Velkor.ini"));
    form->resize(1100, 800);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
    return form;
}

// The measurement of `folder` imported through the wizard, with
// autocorrelation windows of 0.125 s every 0.125 s from 0.125 s to
// `slidingEnd` and the initial range 0.25-0.5 s: false when the import
// failed.
inline bool ImportAutocorrelationWindows(TMainForm& form, const TTempFolder& folder, double slidingEnd)
{
    if (!ImportThroughWizard(form, folder.Path(), "meas001.spc")) return false;
    auto* frame = form.findChild<TTeskDataSetFrame*>(QStringLiteral("TeskDataSetFrame"));
    if (frame == nullptr) return false;
    frame->SetSlidingRangeBegin(0.125);
    frame->SetSlidingRangeEnd(slidingEnd);
    frame->SetInitialRangeBegin(0.25);
    frame->SetInitialRangeEnd(0.5);
    form.Options()->LinearACChannelsCount = 175;
    form.Options()->SlidingUnitsType = 0;
    form.Options()->SlidingStep = 0.125;
    form.Options()->SlidingWindowWidth = 0.125;
    return true;
}

inline std::vector<std::string> ProgressLines(const TMainForm& form)
{
    std::vector<std::string> lines;
    const auto* list = form.findChild<QListWidget*>(QStringLiteral("ProgressListBox"));
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

// What tells a failure in the window while it lives: every box and every
// line of the progress list about memory, each with the turns of events
// that ran between the failure and it. The boxes are the program's own Qt
// boxes, shown as the program shows them and clicked away at their default
// button once they are up. Recording needs no memory while a failure is
// armed (room for 64 is kept).
class TFailureWitness {
public:
    struct TTold {
        std::string What;  // "box" or "line"
        std::string Text;
        int Pumped = 0;
    };

    explicit TFailureWitness(const TMainForm& form)
    {
        Told.reserve(64);
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &Context, [this] {
            ++Pumped;
            if (Armed && !AllocationFailureArmed()) ++PumpedSinceFailure;
        });
        Saved = rtl::SetMessageBoxSink([this](const rtl::TMessageBoxRequest& request) {
            Told.push_back({"box", request.Text, PumpedSinceFailure});
            return gui::ShowQtMessageBox(request);
        });
        Closer.setInterval(1);
        QObject::connect(&Closer, &QTimer::timeout, &Context, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            if (QAbstractButton* button = box->defaultButton()) button->click();
        });
        Closer.start();
        const QAbstractItemModel* lines = form.findChild<QListWidget*>(QStringLiteral("ProgressListBox"))->model();
        QObject::connect(lines, &QAbstractItemModel::rowsInserted, &Context,
                         [this, lines](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row) {
                                 const std::string text = lines->index(row, 0).data().toString().toStdString();
                                 if (text.rfind("Not enough memory", 0) == 0)
                                     Told.push_back({"line", text, PumpedSinceFailure});
                             }
                         });
    }
    ~TFailureWitness() { rtl::SetMessageBoxSink(Saved); }
    TFailureWitness(const TFailureWitness&) = delete;
    TFailureWitness& operator=(const TFailureWitness&) = delete;

    // A command begins, with a failure armed or not; what was told before
    // is forgotten.
    void Begin(bool armed)
    {
        Told.clear();
        PumpedSinceFailure = 0;
        Armed = armed;
    }
    void End() { Armed = false; }
    int Boxes() const
    {
        return static_cast<int>(
            std::count_if(Told.begin(), Told.end(), [](const TTold& t) { return t.What == "box"; }));
    }

    std::vector<TTold> Told;
    // Turns of events since the witness began.
    int Pumped = 0;

private:
    QObject Context;
    QTimer Closer;
    rtl::TMessageBoxSink Saved;
    bool Armed = false;
    int PumpedSinceFailure = 0;
};
