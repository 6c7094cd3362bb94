#pragma once
// The wizard form in which the user describes a measurement: the kind of
// experiment, the detector layout, shifts and correction factors, the photon
// files of sample, scatter and background, the board setup files and the
// acquisition parameters. It runs step by step ("Next >>" ... "Finish") to
// import a new measurement, or shows the same pages as tabs to edit the
// current one ("OK"/"Cancel").
//
// The form only wires its controls to the rules in Dswizardrules.h; storing
// the pages is SaveSettings, empty here and implemented by TTeskWizard.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QListWidget>

#include "dialogs/rules/Dswizardrules.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;

// Pages behind a tab bar whose tabs can be hidden one by one or all at once;
// with the bar hidden the chosen page is still shown. The bar is named "Tabs".
class TTabbedPages : public QWidget {
    Q_OBJECT
public:
    explicit TTabbedPages(QWidget* parent = nullptr);
    // Adds a page with its tab caption; returns the page's index.
    int AddPage(QWidget* page, const QString& caption);
    void SetTabsVisible(bool visible);
    void SetTabVisible(int index, bool visible);
    bool IsTabVisible(int index) const;
    void SetTabText(int index, const QString& caption);
    QString TabText(int index) const;
    bool TabsVisible() const;
    int CurrentIndex() const;
    // Shows the page (and selects its tab when it has one).
    void SetCurrentIndex(int index);

signals:
    // The shown page changed, by the user or by SetCurrentIndex.
    void CurrentChanged(int index);

private:
    QTabBar* FTabs;
    QStackedWidget* Stack;
};

// A list of chosen files: it takes drops only from its source list and
// reports key releases.
class TFileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* parent = nullptr);
    // Whether a drag from that source may be dropped here.
    void SetOnDragOver(std::function<bool(QObject* source)> handler);
    // The browser's selection was dropped here.
    void SetOnDropFromSource(std::function<void(TFileListBox*)> handler);
    void SetOnKeyUp(std::function<void(TFileListBox*, int key)> handler);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    std::function<bool(QObject* source)> OnDragOver;
    std::function<void(TFileListBox*)> OnDropFromSource;
    std::function<void(TFileListBox*, int key)> OnKeyUp;
};

// The browser's folder list: Enter opens the current folder (as a double
// click does) and goes no further, so the dialog's default button stays
// untouched.
class TFolderListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The two-way choices of the pages, as the record names them.
enum class TWizardChoice {
    IsSolution,
    IsPolarization,
    // "Detectors 1 and 2" rather than "Detectors 3 and 4".
    ChannelSet1,
    IsConvolution,
    IsBackground,
    UseSampleAsBackground,
    IsReference,
    CalcAbsTime
};

class TDBDSWizardForm : public QDialog {
    Q_OBJECT
public:
    explicit TDBDSWizardForm(QWidget* owner = nullptr);
    ~TDBDSWizardForm() override;

    // true: step-by-step import; false: configuration.
    bool ImportMode() const { return FImportMode; }

    // Stores the mode, shows or hides the tabs and Back, names the buttons;
    // in import mode empties the file lists and resets the edits.
    void SetMode(bool importMode);
    // Stores the pages (nothing here). May throw an int to keep the dialog
    // open without a further message.
    virtual void SaveSettings() {}
    // Applies the rules of the page's choices and checks the page; false
    // after a message, with its page shown and the control focused.
    virtual bool CheckPage(int pageIndex);

    // Handlers of the buttons and the form.
    void BackButtonClick();
    void NextButtonClick();
    void ExitButtonClick();
    void FormShow();
    // Whether a close with result Cancel may go ahead (asks in import mode).
    bool FormClose();
    // Handlers of the choices.
    void IsSolutionClick();
    void OneDetectorClick();
    void IsPolarizationClick();
    void ChannelSet1RadioButtonClick();
    void IsConvolutionClick();
    void IsBackgroundClick();
    void UseSampleAsBackgroundClick();
    void IsMultiExcitationClick();
    void IsReferenceClick();
    void FactorsTabSheetShow();
    void DeconvolutionTabSheetShow();
    void ITypeComboBoxChange();
    void DataPageControlChange();
    // The file browser and the four lists.
    void FilesListBoxDblClick();
    void FilesListBoxEndDrag(TFileListBox* target);
    bool FilesListBoxDragOver(QObject* source) const;
    void FilesListBoxKeyUp(TFileListBox* list, int key);

    // True when the edit's text is a number in the user's locale; otherwise
    // the conversion error in a box titled with the dialog's caption, the
    // edit focused, false.
    bool CheckFloatEdit(QLineEdit* edit);

    // The page shown; navigation by the rules above.
    int CurrentPage() const;
    void ShowPage(int index);
    // The folder the file browser shows (ending with '/'); turning it
    // refreshes the folder and file lists.
    std::string CurrentFolder() const;
    void ChangeFolder(const std::string& folder);
    // The folder (ending with '/') of each item of a file tab's list.
    const std::vector<std::string>& DirsOf(int fileTab) const;
    // The pages' choices and texts as the rules read them.
    TWizardChoices ReadChoices() const;
    TWizardPageTexts ReadPageTexts() const;
    // The import type's text as the list shows it.
    std::string ImportTypeText() const;

public slots:
    // Exit, Escape and the close box: asks first in import mode.
    void reject() override;

protected:
    // Called when the Parameters page is shown; TTeskWizard reads the
    // measurement's header there.
    virtual void ParametersTabSheetShow() {}
    void showEvent(QShowEvent* event) override;

    // What the record's loading and the header import set on the pages.
    // The import types the list offers; the first is chosen.
    void SetImportTypes(const std::vector<std::string>& texts);
    // Chooses the first import type whose text contains `part`; false when
    // none does.
    bool ChooseImportType(const std::string& part);
    // Sets a choice as a click would: its handler runs.
    void SetChoice(TWizardChoice choice, bool value);
    // Checks "One Detector" for 1, "Four Detectors" for 4, else "Two Detectors".
    void SetNumberOfDetectors(int count);
    // The text of a number edit; nothing for a list.
    void SetEditText(TWizardControl edit, const std::string& text);
    void SetMeasurementsDate(const std::string& date);
    void SetDescription(const QString& text);
    // The router of "Channel 1:" ... "Channel 4:"; one the list does not
    // offer chooses the channel's default.
    void SetRouter(int channel, int router);
    // Replaces a file tab's list by the paths' names and folders.
    void SetFileList(int fileTab, const std::vector<std::string>& paths);
    // Folder + name of each item of a file tab's list, and the names alone.
    std::vector<std::string> FilePaths(int fileTab) const;
    std::vector<std::string> FileNames(int fileTab) const;
    // A header of another board leaves the Parameters page unusable and Next
    // off; a usable page takes the focus to the bin time.
    void SetParametersUsable(bool usable);

    // Applies every visibility and enabling rule of the current choices.
    void ApplyRules();
    // Shows the fault's page and tab, its message, and focuses its control.
    void ShowFault(const TPageFault& fault);
    // The hourglass, SaveSettings, and OK unless the save refused.
    void Save();
    void SetFileMask();
    void RefreshFolderList();
    void RefreshFileList();
    // Appends a file of the current folder to a file tab's list.
    void AppendFile(int fileTab, const std::string& name);

private:
    void BuildPages();
    QWidget* BuildIntroductionPage();
    QWidget* BuildDestinctionsPage();
    QWidget* BuildOptionsPage();
    QWidget* BuildDeconvolutionPage();
    QWidget* BuildFactorsPage();
    QWidget* BuildFilesPage();
    QWidget* BuildParametersPage();
    // Gives every control its member's name, by which a user's tools find it.
    void NameControls();
    void PageChanged(int index);
    // The edit a page check points at.
    QWidget* ControlOf(TWizardControl control) const;
    // The folders of a file tab, to change with its list.
    std::vector<std::string>& FolderListOf(int fileTab);
    TFileListBox* ListOf(int fileTab) const;

    bool FImportMode = true;
    // A page whose flag is false is skipped by Next and Back and has no tab
    // in configuration mode.
    std::array<bool, WizardPageCount> PageEnabled;
    // The folder (ending with '/') of each item of the four file lists.
    std::vector<std::string> SampleDirs, ScatterDirs, BackgroundDirs, SetupDirs;

    // Controls, named as their captions say.
    QStackedWidget* MainPages = nullptr;
    QTabBar* PagesTabBar = nullptr;
    QRadioButton* ImmobilizedRadioButton = nullptr;
    QRadioButton* IsSolutionRadioButton = nullptr;
    QRadioButton* OneDetectorRadioButton = nullptr;
    QRadioButton* TwoDetectorsRadioButton = nullptr;
    QRadioButton* FourDetectorsRadioButton = nullptr;
    QGroupBox* PolarizationGroup = nullptr;
    QRadioButton* PolarizationRadioButton = nullptr;
    QRadioButton* TwoColourRadioButton = nullptr;
    QGroupBox* ChannelSetGroup = nullptr;
    QRadioButton* ChannelSet1RadioButton = nullptr;
    QRadioButton* ChannelSet2RadioButton = nullptr;
    QCheckBox* IsConvolutionCheckBox = nullptr;
    QCheckBox* IsBackgroundCheckBox = nullptr;
    QCheckBox* UseSampleAsBackgroundCheckBox = nullptr;
    QCheckBox* IsMultiExcitationCheckBox = nullptr;
    QGroupBox* DeconvolutionGroup = nullptr;
    QRadioButton* ScatterRadioButton = nullptr;
    QRadioButton* ReferenceRadioButton = nullptr;
    QLabel* LifeTimeLabel = nullptr;
    QLineEdit* LifeTimeEdit = nullptr;
    TTabbedPages* ShiftPages = nullptr;
    QLineEdit* Channel1ShiftEdit = nullptr;
    QLineEdit* Channel2ShiftEdit = nullptr;
    QLineEdit* Shift12Edit = nullptr;
    QLineEdit* Channel3ShiftEdit = nullptr;
    QLineEdit* Channel4ShiftEdit = nullptr;
    QLineEdit* Shift34Edit = nullptr;
    QLabel* Channel2ShiftLabel = nullptr;
    QLabel* Shift12Label = nullptr;
    QGroupBox* EnergyTransferGroup = nullptr;
    QLineEdit* EnTrDEdit = nullptr;
    QLineEdit* EnTrLEdit = nullptr;
    QLineEdit* EnTrFAcceptorEdit = nullptr;
    QLineEdit* EnTrFDonorEdit = nullptr;
    QGroupBox* GFactorsGroup = nullptr;
    TTabbedPages* GFactorPages = nullptr;
    QLineEdit* SampleG12Edit = nullptr;
    QLineEdit* ScatterG12Edit = nullptr;
    QLineEdit* SampleG34Edit = nullptr;
    QLineEdit* ScatterG34Edit = nullptr;
    std::array<QLabel*, 2> ScatterGLabels = {};
    QGroupBox* DFactorsGroup = nullptr;
    QLineEdit* SampleDEdit = nullptr;
    QLineEdit* ScatterDEdit = nullptr;
    QLabel* ScatterDLabel = nullptr;
    QLabel* FolderLabel = nullptr;
    TFolderListBox* DirectoryListBox = nullptr;
    QListWidget* FilesListBox = nullptr;
    TTabbedPages* DataPageControl = nullptr;
    TFileListBox* SampleListBox = nullptr;
    TFileListBox* ScatterListBox = nullptr;
    TFileListBox* BackgroundListBox = nullptr;
    TFileListBox* SetupListBox = nullptr;
    QComboBox* ITypeComboBox = nullptr;
    QWidget* ParametersPanel = nullptr;
    QLineEdit* MTClockEdit = nullptr;
    QLineEdit* ADCChannelsCountEdit = nullptr;
    QLineEdit* ADCBinTimeEdit = nullptr;
    QLineEdit* MeasurementsDateEdit = nullptr;
    // "Channel 1:" ... "Channel 4:".
    std::array<QComboBox*, 4> RouterComboBoxes = {};
    std::array<QLabel*, 4> RouterLabels = {};
    QCheckBox* CalcAbsTimeCheckBox = nullptr;
    QPlainTextEdit* DescriptionMemo = nullptr;
    QPushButton* BackButton = nullptr;
    QPushButton* NextButton = nullptr;
    QPushButton* ExitButton = nullptr;

    std::string FCurrentFolder;
    std::string FileMask = "*.*";
    int ShownPage = -1;
    bool ApplyingRules = false;
};
