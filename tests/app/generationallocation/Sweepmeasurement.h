#pragma once
// The measurement the window sweeps import: photons on routing channels 0
// and 1 with pseudo-random gaps over 1 s; and the main window the sweeps
// drive, shown over a folder of their own.

#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "Buildlib.h"
#include "Spcwriter.h"
#include "Tempfolder.h"
#include "app/Main.h"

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
