#pragma once
// The program's plug-in loader: the model and criterion loaders over the
// library root, reached by the experiment, the main window and the options
// through the global pointer DllLoader, which the main window sets when it
// creates the one instance and clears when it destroys it.

#include <memory>
#include <string>

#include "experiment/fitcore/Pluginloaders.h"
#include "rtl/Stringlist.h"

class TDllLoader {
public:
    // The program's loader: scans "Models/" and "Criter/" under
    // FindLibFolder(), and opens each library once in the process (a library
    // it found stays loaded until the process ends; see OpenLibrariesOnce).
    TDllLoader();
    // The same under another library root (tests use their own tree), with
    // libraries unloaded when their last object goes unless
    // `openLibrariesOnce`.
    explicit TDllLoader(const std::string& libFolder, bool openLibrariesOnce = false);
    TDllLoader(const TDllLoader&) = delete;
    TDllLoader& operator=(const TDllLoader&) = delete;

    // The library root, ending with '/'.
    std::string LibFolder;
    std::unique_ptr<TModelsLoader> Models;
    std::unique_ptr<TCriterionsLoader> Criteria;

    void ScanFolders();

    // Null when no plug-in provides the type (an unregistered name also
    // shows the loader's error box).
    TTheoreticalModel* CreateModel(const std::string& typeName);
    void FreeModel(TTheoreticalModel*& model);
    TBaseCriterion* CreateCriterion(const std::string& typeName);
    void FreeCriterion(TBaseCriterion*& criterion);

    // The i-th registered criterion; rtl::EListError outside the table.
    std::string CriterionName(int i) const;
    // Appends (without emptying `strings`) the model names offered for the
    // analysis kind: the kind's own list for "Fluorescence", "Anisotropy",
    // "Autocorrelation", "FCS" and "IATD", every model for any other name.
    void GetModelNames(const std::string& kindName, rtl::TStringList& strings) const;
};

// The program's one loader; null while none exists.
extern TDllLoader* DllLoader;
