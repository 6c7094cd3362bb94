#pragma once
// The import wizard the main window uses: the wizard form bound to the
// import configuration record. It offers the import types, loads the record
// into the pages, reads the acquisition parameters from the measurement's
// own headers when the Parameters page is shown (the board setup file of SPC
// types, the header of a PicoQuant file), and on OK or Finish stores every
// page into the record and sets its change flags.
//
// The record changes only on OK: what the setup import learns while the
// dialog is open (the setup list and whether it changed) is held here and
// written with the other pages, so that Cancel leaves the record as it was.

#include <optional>
#include <string>
#include <vector>

#include "dialogs/Dswizard.h"
#include "session/Tdsinfo.h"

class TTeskWizard : public TDBDSWizardForm {
    Q_OBJECT
public:
    explicit TTeskWizard(QWidget* owner = nullptr);

    // The main window's record; every operation does nothing until it is
    // bound. Binding another record replaces it.
    void Bind(TTeskDataSetInfo& dataSetInfo);

    // Fills the pages from the record; called after SetMode, before showing.
    void LoadFromDataSetInfo(bool importMode);
    // Stores the pages into the record and sets its change flags. Throws the
    // integer 10 when the setup file belongs to another board, and the
    // conversion error of a text that is no number; both leave the record
    // untouched.
    void SaveSettings() override;

    // Decides whether the setup file must be read and reads it: 0 imported,
    // 1 not imported, 2 the setup file belongs to another board.
    int ImportSetup(bool forced);
    // Reads the first setup file into the Parameters page and shows the
    // import's message; 0 without a record or setup file.
    int ImportSetupFile(const std::vector<std::string>& folders, const std::vector<std::string>& names);
    // Reads the header of the first sample file into the Parameters page.
    int ImportPicoQuantHeader(bool forced);

    // The record's list rebuilt from full paths.
    static void StoreFileList(std::unique_ptr<rtl::TStringList>& list, const std::vector<std::string>& paths);
    // Configuration mode: the file tab's list from the record's list; both
    // modes turn the file browser to the list's first folder when it exists.
    void LoadFileList(const rtl::TStringList* list, int fileTab, bool importMode);

    // What OK will write besides the pages: the setup list's paths (unset
    // while the setup import has not looked at them) and SetupChanged.
    const std::optional<std::vector<std::string>>& PendingSetupFiles() const { return FPendingSetupFiles; }
    bool PendingSetupChanged() const { return FPendingSetupChanged; }

protected:
    void ParametersTabSheetShow() override;

private:
    TTeskDataSetInfo* DataSetInfo = nullptr;
    // The setup list's text and the type name when the list was last read
    // (or found unchanged); at first the record's.
    std::string SetupBaseline;
    std::string SetupBaselineType;
    std::optional<std::vector<std::string>> FPendingSetupFiles;
    bool FPendingSetupChanged = false;
};
