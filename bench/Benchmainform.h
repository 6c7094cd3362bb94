#pragma once
// The program's main window for the benchmarks that drive it: shown at a
// desktop size, without a configuration file, over one photon file loaded
// as the import loads it (two detectors, no polarisation, no convolution),
// with the commands offered as after an import; `import` may change what
// the import set (a polarised measurement) before the file is loaded.

#include <QApplication>

#include <functional>
#include <memory>
#include <string>

#include "app/Main.h"
#include "rtl/Stringlist.h"
#include "session/Tdsinfo.h"

inline std::unique_ptr<TMainForm> BenchMainForm(const std::string& libRoot, const std::string& file,
                                                const std::function<void(TTeskDataSetInfo&)>& import = {})
{
    auto form = std::make_unique<TMainForm>(nullptr, libRoot);
    form->SetConfigFileName({});
    form->resize(1280, 900);
    form->show();
    TTeskDataSetInfo& info = *form->DataSetInfo();
    info.IsConvolution = false;
    info.IsPolarization = false;
    info.NumberOfDetectors = 2;
    info.SampleFilesList = std::make_unique<rtl::TStringList>();
    info.SampleFilesList->Add(file);
    if (import) import(info);
    form->LoadFlowSources(true);
    form->BuildDataToGenerateLists();
    form->UpdateCommandStates(false);
    QApplication::processEvents();
    return form;
}
