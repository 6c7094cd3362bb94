/*
 * Binds the wizard form to one dataset record and moves values between the two.
 * LoadFromDataSetInfo copies the record into the pages. ParametersTabSheetShow fills the
 * acquisition parameters from a board setup file or from the first sample file's header.
 * SaveSettings converts every page and writes it back. Bind must come first, because each entry
 * point returns early without a record. ImportSetup tracks the setup list and type it last read
 * (SetupBaseline, SetupBaselineType) and what OK will write (FPendingSetupFiles,
 * FPendingSetupChanged); LoadFromDataSetInfo resets that state and SaveSettings commits it.
 */
#include "dialogs/Teskwizard.h"

#include "session/Importtypes.h"
#include "gui/Displaytext.h"
#include "SysLib/Messages.h"
#include "flow/Picoquantsource.h"
#include "session/Spcimport.h"
#include "rtl/Filepaths.h"
#include "rtl/Numbertext.h"

namespace {

// Substring test used to choose the file kind by the import type's name or text.
bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

std::string Number(double value)
{
    // Formats each record value that is loaded into an edit.
    return rtl::FloatToStr(value);
}

// The file headers hold their clock and resolution with a float's
// precision (a 32-bit field, or a double written from one): shown by the
// fewest digits of that float, "0.064" and not "0.0639999997442686".
std::string HeaderNumber(double value)
{
    return rtl::FloatToStrShortest(static_cast<float>(value));
}

}  // namespace

// Offers the import types' texts in the order ImportTypes returns them.
TTeskWizard::TTeskWizard(QWidget* owner) : TDBDSWizardForm(owner)
{
    std::vector<std::string> texts;
    for (const TImportType& type : ImportTypes()) texts.push_back(type.Text);
    SetImportTypes(texts);
}

void TTeskWizard::Bind(TTeskDataSetInfo& dataSetInfo)
{
    // Only the address is kept, so the record must stay alive while the wizard uses it.
    DataSetInfo = &dataSetInfo;
}

// --- loading ------------------------------------------------------------------

void TTeskWizard::LoadFromDataSetInfo(bool importMode)
{
    if (DataSetInfo == nullptr) return;
    const TTeskDataSetInfo& info = *DataSetInfo;
    using C = TWizardControl;
    using W = TWizardChoice;

    // Setting a choice runs its handler through the control's signal.
    SetChoice(W::IsSolution, info.IsSolution);
    SetChoice(W::IsPolarization, info.IsPolarization);
    SetChoice(W::IsConvolution, info.IsConvolution);
    SetChoice(W::IsBackground, info.IsBackground);
    SetChoice(W::UseSampleAsBackground, info.UseSampleAsBackground);
    SetChoice(W::IsReference, info.IsReference);
    // The lifetime is set here for the reference case and again for the convolution case once the
    // file lists are loaded.
    if (info.IsReference) SetEditText(C::LifeTime, Number(info.ReferenceLifeTime));

    // Only configuration mode copies the date, bin time, channel count, clock and description; in
    // import mode they come from the headers when the Parameters page is shown.
    if (!importMode) {
        if (!info.MeasurementsDate.empty()) SetMeasurementsDate(info.MeasurementsDate);
        SetEditText(C::ADCBinTime, Number(info.TimeStep));
        SetEditText(C::ADCChannelsCount, rtl::IntToStr(info.ADCChannelsCount));
        SetEditText(C::MTClock, Number(info.MTClock));
        SetDescription(gui::DisplayText(info.Description));
    }
    SetChoice(W::CalcAbsTime, info.CalcAbsTime);

    SetNumberOfDetectors(info.NumberOfDetectors);
    // With four detectors, an ActiveChannelsSet of 0 selects the channel 1/2 pair, and anything
    // above 0 selects the other pair.
    if (info.NumberOfDetectors == 4) SetChoice(W::ChannelSet1, info.ActiveChannelsSet < 1);
    OneDetectorClick();

    // Only the factor edits of the channel groups that the record's layout uses are filled; the
    // others keep what the form shows.
    if (info.UsesChannels12()) {
        SetEditText(C::SampleG12, Number(info.SampleGFactor12));
        if (info.IsConvolution) SetEditText(C::ScatterG12, Number(info.ScatterGFactor12));
    }
    if (info.UsesChannels34()) {
        SetEditText(C::SampleG34, Number(info.SampleGFactor34));
        if (info.IsConvolution) SetEditText(C::ScatterG34, Number(info.ScatterGFactor34));
    }
    if (info.UsesDFactors()) {
        SetEditText(C::SampleD, Number(info.SampleDFactor));
        if (info.IsConvolution) SetEditText(C::ScatterD, Number(info.ScatterDFactor));
    }
    if (info.UsesEnergyTransfer()) {
        SetEditText(C::EnTrD, Number(info.EnTrD));
        SetEditText(C::EnTrL, Number(info.EnTrL));
        SetEditText(C::EnTrFAcceptor, Number(info.EnTrFAcceptor));
        SetEditText(C::EnTrFDonor, Number(info.EnTrFDonor));
    }

    // The type first: it decides how many routers the lists offer.
    ChooseImportType(info.SampleTeskDataType);
    // The router number is the list position; "ChannelkRouter": the page
    // channel is the key's digit.
    for (const TRouterKey& key : RouterKeys(info)) SetRouter(key.Key[7] - '0', key.Router);

    // In import mode this only turns the file browser to the list's first folder; the tab itself
    // stays empty.
    LoadFileList(info.SampleFilesList.get(), ftSample, importMode);
    if (info.IsConvolution) {
        SetEditText(C::LifeTime, Number(info.ReferenceLifeTime));
        if (info.UsesChannels12()) {
            SetEditText(C::Channel1Shift, Number(info.Channel1Shift));
            if (info.NumberOfDetectors != 1) {
                SetEditText(C::Channel2Shift, Number(info.Channel2Shift));
                SetEditText(C::Shift12, Number(info.ScatterShift12));
            }
        }
        if (info.UsesChannels34()) {
            SetEditText(C::Channel3Shift, Number(info.Channel3Shift));
            SetEditText(C::Channel4Shift, Number(info.Channel4Shift));
            SetEditText(C::Shift34, Number(info.ScatterShift34));
        }
        LoadFileList(info.ConvFilesList.get(), ftScatter, importMode);
    }
    ChannelSet1RadioButtonClick();
    if (info.IsBackground && !info.UseSampleAsBackground)
        LoadFileList(info.BackgrFilesList.get(), ftBackground, importMode);
    // The setup list belongs only to types whose name contains "SPC".
    if (Contains(info.SampleTeskDataType, "SPC")) LoadFileList(info.SetupFilesList.get(), ftSetup, importMode);

    // The baseline starts as the record's own list and type, so ImportSetup does not read an
    // unchanged list again; clearing the pending state keeps an earlier session's list from being
    // written on OK.
    SetupBaseline = FileListText(info.SetupFilesList.get());
    SetupBaselineType = info.SampleTeskDataType;
    FPendingSetupFiles.reset();
    FPendingSetupChanged = false;
}

void TTeskWizard::LoadFileList(const rtl::TStringList* list, int fileTab, bool importMode)
{
    // A null or empty list loads nothing and leaves the browser where it is.
    if (list == nullptr || list->Count() == 0) return;
    if (!importMode) {
        std::vector<std::string> paths;
        for (int i = 0; i < list->Count(); ++i) paths.push_back(rtl::Trim(list->Strings(i)));
        SetFileList(fileTab, paths);
    }
    const std::string folder = rtl::ExtractFilePath(rtl::Trim(list->Strings(0)));
    // The folder is taken from the trimmed first path and used only when it exists on disk.
    if (rtl::DirectoryExists(folder)) ChangeFolder(folder);
}

void TTeskWizard::StoreFileList(std::unique_ptr<rtl::TStringList>& list, const std::vector<std::string>& paths)
{
    // Creates the list when it is absent and clears it, so it ends up holding exactly the given
    // paths in order.
    if (!list) list = std::make_unique<rtl::TStringList>();
    list->Clear();
    for (const std::string& path : paths) list->Add(path);
}

// --- headers --------------------------------------------------------------------

void TTeskWizard::ParametersTabSheetShow()
{
    if (DataSetInfo == nullptr) return;
    const std::string typeName = GetImportTypeName(ImportTypeText());
    // The result starts at 1 (not imported), which is what types that read no header return.
    int result = 1;
    if (Contains(typeName, "SPC"))
        result = ImportSetup(ImportMode());
    else if (Contains(typeName, "PicoQuant"))
        result = ImportPicoQuantHeader(ImportMode());
    // Only a setup file refused as another board's, while in import mode, disables the Parameters
    // page.
    SetParametersUsable(!(ImportMode() && result == 2));
}

int TTeskWizard::ImportSetup(bool forced)
{
    if (DataSetInfo == nullptr) return 1;
    const std::vector<std::string> paths = FilePaths(ftSetup);
    std::unique_ptr<rtl::TStringList> list;
    StoreFileList(list, paths);
    const std::string now = FileListText(list.get());
    const std::string typeName = GetImportTypeName(ImportTypeText());
    // The pending list is set even when nothing is read, so OK writes whatever the setup tab
    // shows.
    FPendingSetupFiles = paths;
    // What OK will change in the record.
    FPendingSetupChanged =
        now != FileListText(DataSetInfo->SetupFilesList.get()) || DataSetInfo->SampleTeskDataType != typeName;
    // A list already read for this type while the dialog is open is not
    // read again, so that values typed after that import survive the save;
    // one refused as another board's is read again once the type changed.
    const bool changedSinceRead = now != SetupBaseline || typeName != SetupBaselineType;
    // An unforced call skips the read in import mode, or when list and type match the baseline.
    // For example, on reopening with the record's own list it returns 1 and reads nothing.
    if (!forced && (ImportMode() || !changedSinceRead)) {
        SetupBaseline = now;
        SetupBaselineType = typeName;
        return 1;
    }
    const int result = ImportSetupFile(DirsOf(ftSetup), FileNames(ftSetup));
    // On 2 the baseline does not advance, so the next check still sees a change, reads the file
    // again, and refuses again.
    if (result != 2) {
        SetupBaseline = now;
        SetupBaselineType = typeName;
    }
    return result;
}

int TTeskWizard::ImportSetupFile(const std::vector<std::string>& folders, const std::vector<std::string>& names)
{
    // Returns 0 without a record or with no setup file names, before any import is tried.
    if (DataSetInfo == nullptr || names.empty()) return 0;
    // The last argument is true in configuration mode. Each value below is written only when the
    // import produced it.
    const TSetupFileImport import = ::ImportSetupFile(folders, names, ImportTypeText(), !ImportMode());
    if (import.MeasurementsDate) SetMeasurementsDate(*import.MeasurementsDate);
    if (import.MTClock) SetEditText(TWizardControl::MTClock, *import.MTClock);
    if (import.ADCBinTime) SetEditText(TWizardControl::ADCBinTime, *import.ADCBinTime);
    if (import.ADCChannelsCount) SetEditText(TWizardControl::ADCChannelsCount, *import.ADCChannelsCount);
    if (import.Description) SetDescription(gui::DisplayText(*import.Description));
    ShowSetupImportMessage(import);
    return import.Result;
}

int TTeskWizard::ImportPicoQuantHeader(bool forced)
{
    const std::vector<std::string> samples = FilePaths(ftSample);
    // Only the first sample file's header is read.
    if (DataSetInfo == nullptr || samples.empty()) return 1;
    const std::string path = samples.front();
    const bool picoQuant = Contains(ImportTypeText(), "PicoQuant");
    // An unforced call needs the matching type and an existing file. A forced call with a missing
    // file goes on, so the reader's error is shown.
    if (!forced && !(picoQuant && rtl::FileExists(path))) return 1;
    if (!picoQuant) return 1;

    TPicoQuantFlowSource reader;
    reader.SetFileName(rtl::Trim(path));
    reader.HeaderOnly = true;
    // Stream is run only when SetFileName left no error state 2; either failure is reported by the
    // check below.
    if (reader.Error.State != 2) reader.Stream(nullptr);
    // On failure the edits keep their texts, and the user types the parameters.
    if (reader.Error.State == 2) {
        ShowError("Data header could not be read.\n" + reader.Error.Message +
                  "\n\nYuo have to define parameters manually.");
        return 1;
    }
    SetEditText(TWizardControl::MTClock, HeaderNumber(reader.MTClock));
    SetEditText(TWizardControl::ADCBinTime, HeaderNumber(reader.ADCBinTime));
    SetEditText(TWizardControl::ADCChannelsCount, rtl::IntToStr(reader.ADCChannelsCount));
    SetMeasurementsDate(reader.MeasurementsDate);
    SetDescription(gui::DisplayText(reader.Description));
    // Always returns 1, so this path never disables the Parameters page.
    return 1;
}

// --- saving ---------------------------------------------------------------------

void TTeskWizard::SaveSettings()
{
    if (DataSetInfo == nullptr) return;
    const std::string typeName = GetImportTypeName(ImportTypeText());
    // In configuration mode a changed setup list or type is read here again,
    // so that the setup file's values replace those typed on the page.
    if (Contains(typeName, "SPC") && ImportSetup(false) == 2) throw 10;

    // Every page is converted before anything is stored: a text that is no
    // number leaves the record as it was.
    const TImportPageValues values = ReadImportPageValues(ReadPageTexts(), typeName, DataSetInfo);
    StoreImportPages(*DataSetInfo, values);
    // The setup list and SetupChanged are written only when ImportSetup ran during this dialog;
    // otherwise the record keeps its own.
    if (FPendingSetupFiles) {
        if (!DataSetInfo->SetupFilesList) DataSetInfo->SetupFilesList = std::make_unique<rtl::TStringList>();
        DataSetInfo->SetupFilesList->Clear();
        for (const std::string& path : *FPendingSetupFiles) DataSetInfo->SetupFilesList->Add(path);
        DataSetInfo->SetupChanged = FPendingSetupChanged;
    }
}
