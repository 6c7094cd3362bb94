#include "dialogs/Teskwizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "session/Importtypes.h"
#include "gui/Displaytext.h"
#include "SysLib/Messages.h"
#include "flow/Picoquantsource.h"
#include "session/Spcimport.h"
#include "rtl/Filepaths.h"
#include "rtl/Numbertext.h"

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string S(const QString& text)
{
    return text.toStdString();
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Sets a two-way choice from the record and runs its handler, as a click would.
void SetChoice(QAbstractButton* on, QAbstractButton* off, bool value)
{
    if (on->isChecked() == value) return;
    (value ? on : off)->setChecked(true);
}

void SetNumber(QLineEdit* edit, double value)
{
    edit->setText(Q(rtl::FloatToStr(value)));
}

}  // namespace

TTeskWizard::TTeskWizard(QWidget* owner) : TDBDSWizardForm(owner)
{
    const QSignalBlocker blocker(ITypeComboBox);
    for (const TImportType& type : ImportTypes()) ITypeComboBox->addItem(Q(type.Text));
    ITypeComboBox->setCurrentIndex(0);
    ITypeComboBoxChange();
}

// --- loading ------------------------------------------------------------------

void TTeskWizard::LoadFromDataSetInfo(bool importMode)
{
    if (DataSetInfo == nullptr) return;
    const TTeskDataSetInfo& info = *DataSetInfo;

    // Setting a choice runs its handler through the control's signal.
    SetChoice(IsSolutionRadioButton, ImmobilizedRadioButton, info.IsSolution);
    SetChoice(PolarizationRadioButton, TwoColourRadioButton, info.IsPolarization);
    IsConvolutionCheckBox->setChecked(info.IsConvolution);
    IsBackgroundCheckBox->setChecked(info.IsBackground);
    UseSampleAsBackgroundCheckBox->setChecked(info.UseSampleAsBackground);
    SetChoice(ReferenceRadioButton, ScatterRadioButton, info.IsReference);
    if (info.IsReference) SetNumber(LifeTimeEdit, info.ReferenceLifeTime);

    if (!importMode) {
        if (!info.MeasurementsDate.empty()) MeasurementsDateEdit->setText(Q(info.MeasurementsDate));
        SetNumber(ADCBinTimeEdit, info.TimeStep);
        ADCChannelsCountEdit->setText(Q(rtl::IntToStr(info.ADCChannelsCount)));
        SetNumber(MTClockEdit, info.MTClock);
        DescriptionMemo->setPlainText(gui::DisplayText(info.Description));
    }
    CalcAbsTimeCheckBox->setChecked(info.CalcAbsTime);

    switch (info.NumberOfDetectors) {
    case 1: OneDetectorRadioButton->setChecked(true); break;
    case 4:
        FourDetectorsRadioButton->setChecked(true);
        SetChoice(ChannelSet1RadioButton, ChannelSet2RadioButton, info.ActiveChannelsSet < 1);
        break;
    default: TwoDetectorsRadioButton->setChecked(true); break;
    }
    OneDetectorClick();

    if (info.UsesChannels12()) {
        SetNumber(SampleG12Edit, info.SampleGFactor12);
        if (info.IsConvolution) SetNumber(ScatterG12Edit, info.ScatterGFactor12);
    }
    if (info.UsesChannels34()) {
        SetNumber(SampleG34Edit, info.SampleGFactor34);
        if (info.IsConvolution) SetNumber(ScatterG34Edit, info.ScatterGFactor34);
    }
    if (info.UsesDFactors()) {
        SetNumber(SampleDEdit, info.SampleDFactor);
        if (info.IsConvolution) SetNumber(ScatterDEdit, info.ScatterDFactor);
    }
    if (info.UsesEnergyTransfer()) {
        SetNumber(EnTrDEdit, info.EnTrD);
        SetNumber(EnTrLEdit, info.EnTrL);
        SetNumber(EnTrFAcceptorEdit, info.EnTrFAcceptor);
        SetNumber(EnTrFDonorEdit, info.EnTrFDonor);
    }

    // The type first: it decides how many routers the lists offer.
    if (const int type = FindItemContaining(ITypeComboBox, info.SampleTeskDataType); type >= 0)
        ITypeComboBox->setCurrentIndex(type);
    // The router number is the list position.
    for (const TRouterKey& key : RouterKeys(info)) {
        // "ChannelkRouter": the page channel is the key's digit.
        const int channel = key.Key[7] - '0';
        QComboBox* combo = RouterComboBoxes[static_cast<std::size_t>(channel - 1)];
        combo->setCurrentIndex(key.Router >= 0 && key.Router < combo->count() ? key.Router : DefaultRouter(channel));
    }

    LoadFileList(info.SampleFilesList.get(), SampleDirs, importMode, SampleListBox);
    if (info.IsConvolution) {
        SetNumber(LifeTimeEdit, info.ReferenceLifeTime);
        if (info.UsesChannels12()) {
            SetNumber(Channel1ShiftEdit, info.Channel1Shift);
            if (info.NumberOfDetectors != 1) {
                SetNumber(Channel2ShiftEdit, info.Channel2Shift);
                SetNumber(Shift12Edit, info.ScatterShift12);
            }
        }
        if (info.UsesChannels34()) {
            SetNumber(Channel3ShiftEdit, info.Channel3Shift);
            SetNumber(Channel4ShiftEdit, info.Channel4Shift);
            SetNumber(Shift34Edit, info.ScatterShift34);
        }
        LoadFileList(info.ConvFilesList.get(), ScatterDirs, importMode, ScatterListBox);
    }
    ChannelSet1RadioButtonClick();
    if (info.IsBackground && !info.UseSampleAsBackground)
        LoadFileList(info.BackgrFilesList.get(), BackgroundDirs, importMode, BackgroundListBox);
    if (Contains(info.SampleTeskDataType, "SPC"))
        LoadFileList(info.SetupFilesList.get(), SetupDirs, importMode, SetupListBox);

    SetupBaseline = FileListText(info.SetupFilesList.get());
    SetupBaselineType = info.SampleTeskDataType;
    FPendingSetupFiles.reset();
    FPendingSetupChanged = false;
}

void TTeskWizard::LoadFileList(const rtl::TStringList* list, std::vector<std::string>& folders, bool importMode,
                               QListWidget* items)
{
    if (list == nullptr || list->Count() == 0) return;
    if (!importMode) {
        items->clear();
        folders.clear();
        for (int i = 0; i < list->Count(); ++i) {
            const std::string path = rtl::Trim(list->Strings(i));
            folders.push_back(rtl::ExtractFilePath(path));
            items->addItem(Q(rtl::ExtractFileName(path)));
        }
    }
    const std::string folder = rtl::ExtractFilePath(rtl::Trim(list->Strings(0)));
    if (rtl::DirectoryExists(folder)) ChangeFolder(folder);
}

int TTeskWizard::FindItemContaining(const QComboBox* items, const std::string& text)
{
    for (int i = 0; i < items->count(); ++i)
        if (Contains(S(items->itemText(i)), text.c_str())) return i;
    return -1;
}

void TTeskWizard::StoreFileList(std::unique_ptr<rtl::TStringList>& list, const std::vector<std::string>& folders,
                                const QListWidget* items)
{
    if (!list) list = std::make_unique<rtl::TStringList>();
    list->Clear();
    if (items == nullptr) return;
    for (int i = 0; i < items->count() && i < static_cast<int>(folders.size()); ++i)
        list->Add(folders[static_cast<std::size_t>(i)] + S(items->item(i)->text()));
}

// --- headers --------------------------------------------------------------------

void TTeskWizard::ParametersTabSheetShow()
{
    if (DataSetInfo == nullptr) return;
    const std::string typeName = GetImportTypeName(ImportTypeText());
    int result = 1;
    if (Contains(typeName, "SPC"))
        result = ImportSetup(ImportMode);
    else if (Contains(typeName, "PicoQuant"))
        result = ImportPicoQuantHeader(ImportMode);
    if (ImportMode && result == 2) {
        // The user must go back and change the setup file or the type.
        NextButton->setEnabled(false);
        ParametersPanel->setEnabled(false);
    } else {
        ParametersPanel->setEnabled(true);
        ADCBinTimeEdit->setFocus();
    }
}

std::vector<std::string> TTeskWizard::SetupPaths() const
{
    std::vector<std::string> paths;
    for (int i = 0; i < SetupListBox->count() && i < static_cast<int>(SetupDirs.size()); ++i)
        paths.push_back(SetupDirs[static_cast<std::size_t>(i)] + S(SetupListBox->item(i)->text()));
    return paths;
}

int TTeskWizard::ImportSetup(bool forced)
{
    if (DataSetInfo == nullptr) return 1;
    std::unique_ptr<rtl::TStringList> list;
    StoreFileList(list, SetupDirs, SetupListBox);
    const std::string now = FileListText(list.get());
    const std::string typeName = GetImportTypeName(ImportTypeText());
    FPendingSetupFiles = SetupPaths();
    // What OK will change in the record.
    FPendingSetupChanged =
        now != FileListText(DataSetInfo->SetupFilesList.get()) || DataSetInfo->SampleTeskDataType != typeName;
    // A list already read for this type while the dialog is open is not
    // read again, so that values typed after that import survive the save;
    // one refused as another board's is read again once the type changed.
    const bool changedSinceRead = now != SetupBaseline || typeName != SetupBaselineType;
    if (!forced && (ImportMode || !changedSinceRead)) {
        SetupBaseline = now;
        SetupBaselineType = typeName;
        return 1;
    }
    std::vector<std::string> names;
    for (int i = 0; i < SetupListBox->count(); ++i) names.push_back(S(SetupListBox->item(i)->text()));
    const int result = ImportSetupFile(SetupDirs, names);
    if (result != 2) {
        SetupBaseline = now;
        SetupBaselineType = typeName;
    }
    return result;
}

int TTeskWizard::ImportSetupFile(const std::vector<std::string>& folders, const std::vector<std::string>& names)
{
    if (DataSetInfo == nullptr || names.empty()) return 0;
    const TSetupFileImport import = ::ImportSetupFile(folders, names, ImportTypeText(), !ImportMode);
    if (import.MeasurementsDate) MeasurementsDateEdit->setText(Q(*import.MeasurementsDate));
    if (import.MTClock) MTClockEdit->setText(Q(*import.MTClock));
    if (import.ADCBinTime) ADCBinTimeEdit->setText(Q(*import.ADCBinTime));
    if (import.ADCChannelsCount) ADCChannelsCountEdit->setText(Q(*import.ADCChannelsCount));
    if (import.Description) DescriptionMemo->setPlainText(gui::DisplayText(*import.Description));
    ShowSetupImportMessage(import);
    return import.Result;
}

int TTeskWizard::ImportPicoQuantHeader(bool forced)
{
    if (DataSetInfo == nullptr || SampleListBox->count() == 0 || SampleDirs.empty()) return 1;
    const std::string path = SampleDirs.front() + S(SampleListBox->item(0)->text());
    const bool picoQuant = Contains(ImportTypeText(), "PicoQuant");
    if (!forced && !(picoQuant && rtl::FileExists(path))) return 1;
    if (!picoQuant) return 1;

    TPicoQuantFlowSource reader;
    reader.SetFileName(rtl::Trim(path));
    reader.HeaderOnly = true;
    if (reader.Error.State != 2) reader.Stream(nullptr);
    if (reader.Error.State == 2) {
        ShowError("Data header could not be read.\n" + reader.Error.Message +
                  "\n\nYuo have to define parameters manually.");
        return 1;
    }
    SetNumber(MTClockEdit, reader.MTClock);
    SetNumber(ADCBinTimeEdit, reader.ADCBinTime);
    ADCChannelsCountEdit->setText(Q(rtl::IntToStr(reader.ADCChannelsCount)));
    MeasurementsDateEdit->setText(Q(reader.MeasurementsDate));
    DescriptionMemo->setPlainText(gui::DisplayText(reader.Description));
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
    const TImportPageValues values = ReadImportPageValues(ReadPageTexts(), typeName);
    StoreImportPages(*DataSetInfo, values);
    if (FPendingSetupFiles) {
        if (!DataSetInfo->SetupFilesList) DataSetInfo->SetupFilesList = std::make_unique<rtl::TStringList>();
        DataSetInfo->SetupFilesList->Clear();
        for (const std::string& path : *FPendingSetupFiles) DataSetInfo->SetupFilesList->Add(path);
        DataSetInfo->SetupChanged = FPendingSetupChanged;
    }
}
