// The import wizard driven as a user drives it: real widgets under the
// offscreen platform, messages read from the message-box sink, the record
// checked after OK, Finish, Exit and Cancel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "Guitestmain.h"
#include "Named.h"
#include "Picoquantfiles.h"
#include "dialogs/Teskwizard.h"
#include "Tempfolder.h"
#include "rtl/Exceptions.h"
#include "rtl/Filepaths.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"
#include "Testdata.h"

namespace {

// The folder as the browser shows it: without "..".
std::string TestDataFolder(const char* sub)
{
    // weakly_canonical folds "." and ".." segments away so the string matches the one the browser
    // shows. The error-code overload keeps a missing test-data folder from throwing, and the error
    // is not looked at.
    std::error_code ignored;
    // The trailing "/" matches how the wizard writes folders. Tests append file names straight to
    // it, as in kSpcFolder + "test_noise.spc".
    return std::filesystem::weakly_canonical(std::filesystem::path(testdata::Folder()) / sub, ignored).string() + "/";
}

// Evaluated during static initialization, before any test runs, so every test of the run sees the
// same folder string.
const std::string kSpcFolder = TestDataFolder("spc");
const std::string kPicoQuantFolder = TestDataFolder("picoquant");
// Must equal the text of entry 5 of ITypeComboBox; PicoQuantHeaderFillsParameters asserts this
// before relying on it.
const char* const kPicoQuantText = "PicoQuant (*.ptu;*.pt2;*.pt3;*.t3r)";

// Records every box and answers with `Answer`.
class TAnsweringSink {
public:
    // Installs itself as both the message-box sink and the beep sink. It keeps whatever sinks were
    // set before, so the destructor can put them back.
    TAnsweringSink()
    {
        savedBox_ = rtl::SetMessageBoxSink([this](const rtl::TMessageBoxRequest& request) {
            Boxes.push_back(request);
            // Answer is read when each box appears, not when the sink is installed. A test can
            // change it between two boxes, as ExitAsksInImportModeOnly does with Cancel and then
            // OK.
            return Answer;
        });
        savedBeep_ = rtl::SetBeepSink([this] { ++Beeps; });
    }
    // Restores the sinks that were active before this object, so later code does not call into a
    // dead object's lambdas.
    ~TAnsweringSink()
    {
        rtl::SetMessageBoxSink(savedBox_);
        rtl::SetBeepSink(savedBeep_);
    }
    // The lambdas capture this. A copy would share sinks that point at the original object, so
    // copying and assignment are removed.
    TAnsweringSink(const TAnsweringSink&) = delete;
    TAnsweringSink& operator=(const TAnsweringSink&) = delete;

    // Returns an empty string when no box was shown. It can therefore follow any EXPECT as a
    // failure message whether or not a box appeared.
    std::string LastText() const { return Boxes.empty() ? std::string() : Boxes.back().Text; }

    std::vector<rtl::TMessageBoxRequest> Boxes;
    int Beeps = 0;
    // Defaults to OK, so a question such as the exit confirmation is accepted unless a test sets
    // another answer. CancelAfterSetupImportLeavesTheRecord relies on this.
    int Answer = rtl::mrOk;

private:
    rtl::TMessageBoxSink savedBox_;
    rtl::TBeepSink savedBeep_;
};

// A double click as the window system delivers it: press, release, then
// the double click and its release.
void DoubleClick(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    // The final release ends the press of the double click, so no button is left held for the
    // events that follow.
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

void Touch(const std::string& path, const std::string& content = "x")
{
    // A temporary stream creates or truncates the file and closes it at the end of the statement.
    // Binary mode writes the content byte for byte. The default "x" only makes the file exist for
    // tests that never read it.
    std::ofstream(path, std::ios::binary) << content;
}

// "Channel 1:" ... "Channel 4:" by index from 0.
QComboBox* Router(const QObject& wizard, std::size_t index)
{
    // Index 0 gives "RouterComboBox1" and index 3 gives "RouterComboBox4".
    return Named<QComboBox>(wizard, ("RouterComboBox" + std::to_string(index + 1)).c_str());
}

std::string Text(const QLineEdit* edit)
{
    // Converts to std::string so the checks can compare against plain string literals and
    // std::string paths.
    return edit->text().toStdString();
}

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh wizard bound to the fixture's record. SetUp runs after every
        // member is built, so the answering sink is already installed when the wizard is created.
        wizard = std::make_unique<TTeskWizard>();
        wizard->Bind(info);
    }

    // What the main window does for its import and configuration commands.
    void Open(bool importMode)
    {
        // The mode is set before the record is loaded, in the order the main window uses. The
        // title matters because boxes in configuration mode carry it as their caption.
        wizard->SetMode(importMode);
        wizard->setWindowTitle(importMode ? QStringLiteral("Tesk Data Wizard")
                                          : QStringLiteral("Tesk Data Configuration"));
        wizard->LoadFromDataSetInfo(importMode);
        // show() is not modal, so the test keeps control. The widgets also get the geometry that
        // the clicks and item rectangles below need.
        wizard->show();
    }

    // The real button is clicked, so its state counts: a disabled Next or Back receives no mouse
    // event and does nothing.
    void Next() { QTest::mouseClick(Named<QPushButton>(*wizard, "NextButton"), Qt::LeftButton); }
    void Back() { QTest::mouseClick(Named<QPushButton>(*wizard, "BackButton"), Qt::LeftButton); }
    // Radio buttons and check boxes react on their indicator and caption
    // only, not on the empty rest of a stretched control.
    void Click(QAbstractButton* button)
    {
        const bool push = qobject_cast<QPushButton*>(button) != nullptr;
        // A push button is hit at its centre. For a radio button or check box, x = 8 at half the
        // height lands on the indicator; for example, a box 20 pixels high is clicked at (8, 10).
        QTest::mouseClick(button, Qt::LeftButton, {}, push ? button->rect().center() : QPoint(8, button->height() / 2));
    }
    // Returns one of the wp page values, which the tests compare directly.
    int Page() const { return wizard->CurrentPage(); }

    // The tab bar of the Files page's four lists.
    QTabBar* FileTabs() const { return Named<QTabBar>(*Named<TTabbedPages>(*wizard, "DataPageControl"), "Tabs"); }

    void ClickTab(QTabBar* tabs, int index)
    {
        // Clicking the centre of the tab's rectangle switches tabs the way a user does, including
        // the handlers that run on a tab change.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }

    // On the Files page: browse to the folder, choose the tab, double-click the file.
    void AddFile(int tab, const std::string& folder, const std::string& name)
    {
        // An ASSERT in this void helper returns only from the helper. The calling test records the
        // failure and goes on.
        ASSERT_EQ(Page(), wpFiles);
        wizard->ChangeFolder(folder);
        // The chosen tab decides which file mask the browser list uses, so the tab must be set
        // before the file is searched for.
        ClickTab(FileTabs(), tab);
        ASSERT_EQ(Named<TTabbedPages>(*wizard, "DataPageControl")->CurrentIndex(), tab);
        const auto items =
            Named<QListWidget>(*wizard, "FilesListBox")->findItems(QString::fromStdString(name), Qt::MatchExactly);
        // Exactly one match is required. A missing file, or a name the mask hides, fails here with
        // the name in the message.
        ASSERT_EQ(items.size(), 1) << name;
        // The item is made current first, so the double click acts on an item that is already
        // selected.
        Named<QListWidget>(*wizard, "FilesListBox")->setCurrentItem(items.front());
        // visualItemRect is in viewport coordinates, which is why the double click is sent to the
        // viewport and not to the list itself.
        const QRect rect = Named<QListWidget>(*wizard, "FilesListBox")->visualItemRect(items.front());
        DoubleClick(Named<QListWidget>(*wizard, "FilesListBox")->viewport(), rect.center());
    }

    // Import mode from the Introduction to the Files page with the default choices.
    void GoToFiles()
    {
        // With the default choices every page is enabled, so each Next moves exactly one page. The
        // first deviation stops the walk.
        for (int page : {wpDestinctions, wpOptions, wpDeconvolution, wpFactors, wpFiles}) {
            Next();
            ASSERT_EQ(Page(), page);
        }
    }

    // Declared first, so it is destroyed after the wizard that is bound to it.
    TTeskDataSetInfo info;
    // Held by pointer so a test can replace the wizard, as
    // TheBrowserOpensInTheLastImportsFolderElseAtHome does.
    std::unique_ptr<TTeskWizard> wizard;
    TAnsweringSink sink;
    TTempFolder folder;
};

}  // namespace

TEST_F(WizardTest, ImportSkipsPagesTheChoicesDisable)
{
    Open(true);
    EXPECT_EQ(Page(), wpIntroduction);
    EXPECT_FALSE(Named<QPushButton>(*wizard, "BackButton")->isEnabled());
    // The page tab bar is hidden in import mode and shown in configuration mode, as
    // ConfigurationRefusalShowsItsPageAndKeepsTheRecord checks.
    EXPECT_TRUE(Named<QTabBar>(*wizard, "PagesTabBar")->isHidden());
    EXPECT_EQ(Named<QPushButton>(*wizard, "NextButton")->text(), "Next >>");
    EXPECT_EQ(Named<QPushButton>(*wizard, "ExitButton")->text(), "Exit");

    Next();
    EXPECT_EQ(Page(), wpDestinctions);
    EXPECT_TRUE(Named<QPushButton>(*wizard, "BackButton")->isEnabled());
    // One detector leaves no polarization to choose, so the Options page hides that group.
    Click(Named<QRadioButton>(*wizard, "OneDetectorRadioButton"));
    Next();
    ASSERT_EQ(Page(), wpOptions);
    EXPECT_TRUE(Named<QGroupBox>(*wizard, "PolarizationGroup")->isHidden());
    // The box starts checked, so this click turns convolution off. Together with one detector,
    // that disables the Deconvolution and Factors pages.
    Click(Named<QCheckBox>(*wizard, "IsConvolutionCheckBox"));
    EXPECT_FALSE(Named<QCheckBox>(*wizard, "IsConvolutionCheckBox")->isChecked());
    Next();
    EXPECT_EQ(Page(), wpFiles);  // Deconvolution and Factors skipped
    // Back skips the same disabled pages in the other direction.
    Back();
    EXPECT_EQ(Page(), wpOptions);
    Next();
    ASSERT_EQ(Page(), wpFiles);
    EXPECT_TRUE(FileTabs()->isTabVisible(ftSample));
    // Without convolution the scatter list's tab is hidden and the sample tab stays.
    EXPECT_FALSE(FileTabs()->isTabVisible(ftScatter));

    // An empty sample list stops here with the exact refusal.
    Next();
    EXPECT_EQ(Page(), wpFiles);
    ASSERT_EQ(sink.Boxes.size(), 1u);
    EXPECT_EQ(sink.Boxes[0].Text, "You must select at least one file with data for sample.");
    EXPECT_EQ(sink.Boxes[0].Icon, rtl::TMsgIcon::Error);
    // The refusal also beeps once and moves the focus to the list that needs a file.
    EXPECT_EQ(sink.Beeps, 1);
    EXPECT_EQ(wizard->focusWidget(), Named<TFileListBox>(*wizard, "SampleListBox"));

    Touch(folder.File("s.spc"));
    AddFile(ftSample, folder.Path(), "s.spc");
    ASSERT_EQ(Named<TFileListBox>(*wizard, "SampleListBox")->count(), 1);
    // The wizard keeps one folder per listed file, written with a trailing "/".
    EXPECT_EQ(wizard->DirsOf(ftSample), std::vector<std::string>{folder.Path() + "/"});
    Next();
    EXPECT_EQ(Page(), wpParameters);
    // Next on the last page reads Finish, and it goes back to "Next >>" once Back leaves that
    // page.
    EXPECT_EQ(Named<QPushButton>(*wizard, "NextButton")->text(), "Finish");
    Back();
    EXPECT_EQ(Page(), wpFiles);
    EXPECT_EQ(Named<QPushButton>(*wizard, "NextButton")->text(), "Next >>");
}

// A value typed on a page that a later choice disables is not read: a
// G-factor that is no number, left behind on the way back to one detector,
// neither stops Finish nor replaces the record's factor.
TEST_F(WizardTest, AValueOfAPageTheLayoutDisablesIsNotRead)
{
    // 1.25 is stored before opening, so an overwrite by the text typed later would show in the
    // last check.
    info.SampleGFactor12 = 1.25;
    Open(true);
    // The default two detectors keep Factors reachable, so its G-factor edit can be typed into.
    for (int page : {wpDestinctions, wpOptions, wpDeconvolution, wpFactors}) {
        Next();
        ASSERT_EQ(Page(), page);
    }
    QLineEdit* g12 = Named<QLineEdit>(*wizard, "SampleG12Edit");
    // selectAll makes the typed characters replace the loaded value instead of joining it.
    g12->selectAll();
    QTest::keyClicks(g12, QStringLiteral("abc"));
    ASSERT_EQ(Text(g12), "abc");
    for (int page : {wpDeconvolution, wpOptions, wpDestinctions}) {
        Back();
        ASSERT_EQ(Page(), page);
    }
    // One detector disables the Factors page whose edit still holds "abc".
    Click(Named<QRadioButton>(*wizard, "OneDetectorRadioButton"));
    Next();
    ASSERT_EQ(Page(), wpOptions);
    Click(Named<QCheckBox>(*wizard, "IsConvolutionCheckBox"));
    Next();
    ASSERT_EQ(Page(), wpFiles);
    Touch(folder.File("s.spc"));
    AddFile(ftSample, folder.Path(), "s.spc");
    Next();
    ASSERT_EQ(Page(), wpParameters);
    // Next on Parameters is Finish. It must succeed without reading the disabled page's text.
    Next();
    EXPECT_TRUE(sink.Boxes.empty()) << sink.LastText();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_EQ(info.NumberOfDetectors, 1);
    // Each file of a list is followed by "\r\n", including the last one.
    EXPECT_EQ(info.SampleFilesList->Text(), folder.File("s.spc") + "\r\n");
    EXPECT_EQ(info.SampleGFactor12, 1.25);
}

TEST_F(WizardTest, ChoicesShowAndHideTheirControls)
{
    Open(true);
    Next();
    // Four detectors show the channel set choice on the Options page.
    Click(Named<QRadioButton>(*wizard, "FourDetectorsRadioButton"));
    Next();
    EXPECT_FALSE(Named<QGroupBox>(*wizard, "ChannelSetGroup")->isHidden());
    // Two colours replace the channel set with the energy-transfer and D-factor groups, and give
    // the G factors tabs.
    Click(Named<QRadioButton>(*wizard, "TwoColourRadioButton"));
    EXPECT_TRUE(Named<QGroupBox>(*wizard, "ChannelSetGroup")->isHidden());
    EXPECT_FALSE(Named<QGroupBox>(*wizard, "EnergyTransferGroup")->isHidden());
    EXPECT_FALSE(Named<QGroupBox>(*wizard, "DFactorsGroup")->isHidden());
    EXPECT_TRUE(Named<TTabbedPages>(*wizard, "GFactorPages")->TabsVisible());
    Next();
    ASSERT_EQ(Page(), wpDeconvolution);
    // Lets the pending layout run, so the tab bar height reflects tabs that became visible.
    QApplication::processEvents();
    // Tabs that appear while the dialog is open get their room.
    EXPECT_GT(Named<QTabBar>(*Named<TTabbedPages>(*wizard, "ShiftPages"), "Tabs")->height(), 10);
    Back();
    // Back to Options. All four router lists are shown and each has a choice.
    for (std::size_t k = 0; k < 4; ++k) {
        QComboBox* combo = Router(*wizard, k);
        EXPECT_FALSE(combo->isHidden());
        EXPECT_GE(combo->currentIndex(), 0);
    }
    // Channel 4 starts on entry 3.
    EXPECT_EQ(Router(*wizard, 3)->currentIndex(), 3);

    // Polarization with channel set 2 shows one shift page, page 1, without tabs. It also hides
    // the router of channel 1 and keeps the one of channel 3.
    Click(Named<QRadioButton>(*wizard, "PolarizationRadioButton"));
    Click(Named<QRadioButton>(*wizard, "ChannelSet2RadioButton"));
    EXPECT_FALSE(Named<TTabbedPages>(*wizard, "ShiftPages")->TabsVisible());
    EXPECT_EQ(Named<TTabbedPages>(*wizard, "ShiftPages")->CurrentIndex(), 1);
    EXPECT_TRUE(Router(*wizard, 0)->isHidden());
    EXPECT_FALSE(Router(*wizard, 2)->isHidden());

    // "Use Sample as Backgroung" follows "Background".
    EXPECT_FALSE(Named<QCheckBox>(*wizard, "UseSampleAsBackgroundCheckBox")->isEnabled());
    // Only a checked Background enables "Use Sample as Background". Checking that box then hides
    // the background file tab.
    Click(Named<QCheckBox>(*wizard, "IsBackgroundCheckBox"));
    EXPECT_TRUE(Named<QCheckBox>(*wizard, "UseSampleAsBackgroundCheckBox")->isEnabled());
    Click(Named<QCheckBox>(*wizard, "UseSampleAsBackgroundCheckBox"));
    EXPECT_FALSE(Named<TTabbedPages>(*wizard, "DataPageControl")->IsTabVisible(ftBackground));
    // Unchecking Background also clears and disables the dependent box.
    Click(Named<QCheckBox>(*wizard, "IsBackgroundCheckBox"));
    EXPECT_FALSE(Named<QCheckBox>(*wizard, "UseSampleAsBackgroundCheckBox")->isChecked());
    EXPECT_FALSE(Named<QCheckBox>(*wizard, "UseSampleAsBackgroundCheckBox")->isEnabled());

    // The G-factor caption reads "D-factors" for two detectors in two colours.
    Click(Named<QPushButton>(*wizard, "BackButton"));
    // Two detectors on Destinctions, then two colours on Options: the G-factor group is retitled.
    Click(Named<QRadioButton>(*wizard, "TwoDetectorsRadioButton"));
    Next();
    Click(Named<QRadioButton>(*wizard, "TwoColourRadioButton"));
    // The ampersand is the mnemonic marker, and the spaces are part of the title.
    EXPECT_EQ(Named<QGroupBox>(*wizard, "GFactorsGroup")->title(), " &D-factors: ");
}

TEST_F(WizardTest, ExitAsksInImportModeOnly)
{
    Open(true);
    Next();
    // Cancel as the answer keeps the wizard open after the question.
    sink.Answer = rtl::mrCancel;
    Click(Named<QPushButton>(*wizard, "ExitButton"));
    ASSERT_EQ(sink.Boxes.size(), 1u);
    EXPECT_EQ(sink.Boxes[0].Text, "Are you sure you want to exit wizard?");
    EXPECT_EQ(sink.Boxes[0].Caption, "Wizard");
    EXPECT_EQ(sink.Boxes[0].Icon, rtl::TMsgIcon::Question);
    EXPECT_EQ(sink.Boxes[0].Buttons, rtl::TMsgButtons::OkCancel);
    EXPECT_TRUE(wizard->isVisible());
    // The close box asks the same.
    wizard->close();
    EXPECT_EQ(sink.Boxes.size(), 2u);
    EXPECT_TRUE(wizard->isVisible());
    sink.Answer = rtl::mrOk;
    // With OK as the answer, Escape closes the dialog and rejects it.
    QTest::keyClick(wizard.get(), Qt::Key_Escape);
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Rejected);

    sink.Boxes.clear();
    // Configuration mode relabels the buttons to Cancel and OK, hides Back, and closes on Cancel
    // without asking.
    Open(false);
    EXPECT_EQ(Named<QPushButton>(*wizard, "ExitButton")->text(), "Cancel");
    EXPECT_EQ(Named<QPushButton>(*wizard, "NextButton")->text(), "OK");
    EXPECT_TRUE(Named<QPushButton>(*wizard, "BackButton")->isHidden());
    Click(Named<QPushButton>(*wizard, "ExitButton"));
    EXPECT_TRUE(sink.Boxes.empty());
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
}

// Skips the running test without the noise measurement and its settings.
#define SKIP_WITHOUT_SPC_DATA()                               \
    do {                                                      \
        SKIP_WITHOUT_TESTDATA(kSpcFolder + "test_noise.spc"); \
        SKIP_WITHOUT_TESTDATA(kSpcFolder + "test_noise.set"); \
    } while (false)

TEST_F(WizardTest, SetupFileFillsParametersAndFinishStoresThem)
{
    // Skips when either the measurement or its setup file is missing.
    SKIP_WITHOUT_SPC_DATA();
    Open(true);
    GoToFiles();
    AddFile(ftSample, kSpcFolder, "test_noise.spc");
    // The scatter tab needs its own file. It ends up in ConvFilesList, as the count of one after
    // Finish shows.
    AddFile(ftScatter, kSpcFolder, "test_noise.spc");
    // The default SPC type offers a setup tab.
    ASSERT_TRUE(Named<TTabbedPages>(*wizard, "DataPageControl")->IsTabVisible(ftSetup));
    AddFile(ftSetup, kSpcFolder, "test_noise.set");
    ASSERT_EQ(Named<TFileListBox>(*wizard, "SetupListBox")->count(), 1);
    // Reaching Parameters reads the setup file into the edits without any box. The edits then show
    // the board's clock, 4096 channels and the bin time.
    Next();
    ASSERT_EQ(Page(), wpParameters);
    EXPECT_TRUE(sink.Boxes.empty()) << sink.LastText();
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "MTClockEdit")), "5.0033574E-8");
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "ADCChannelsCountEdit")), "4096");
    // Compared as a number with a tolerance rather than as text.
    EXPECT_NEAR(rtl::StrToFloat(Text(Named<QLineEdit>(*wizard, "ADCBinTimeEdit"))), 2.4430455e-3, 1e-15);
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "MeasurementsDateEdit")), "2016-09-05");
    EXPECT_TRUE(Named<QPlainTextEdit>(*wizard, "DescriptionMemo")->toPlainText().startsWith("*IDENTIFICATION"));
    EXPECT_TRUE(Named<QWidget>(*wizard, "ParametersPanel")->isEnabled());
    EXPECT_EQ(Named<QPushButton>(*wizard, "NextButton")->text(), "Finish");

    // Finish copies the page values into the record and closes the dialog accepted.
    Next();
    EXPECT_TRUE(sink.Boxes.empty()) << sink.LastText();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_EQ(info.SampleTeskDataType, "SPC 830");
    EXPECT_DOUBLE_EQ(info.MTClock, 5.0033574e-8);
    EXPECT_NEAR(info.TimeStep, 2.4430455e-3, 1e-15);
    EXPECT_EQ(info.ADCChannelsCount, 4096);
    EXPECT_EQ(info.MeasurementsDate, "2016-09-05");
    ASSERT_TRUE(info.SampleFilesList);
    EXPECT_EQ(info.SampleFilesList->Text(), kSpcFolder + "test_noise.spc\r\n");
    ASSERT_TRUE(info.ConvFilesList);
    EXPECT_EQ(info.ConvFilesList->Count(), 1);
    ASSERT_TRUE(info.SetupFilesList);
    EXPECT_EQ(info.SetupFilesList->Text(), kSpcFolder + "test_noise.set\r\n");
    // An import marks the setup as changed and asks for all three data sets to be reloaded.
    EXPECT_TRUE(info.SetupChanged);
    EXPECT_TRUE(info.ReloadSample && info.ReloadScatter && info.ReloadBackground);
}

TEST_F(WizardTest, CancelAfterSetupImportLeavesTheRecord)
{
    SKIP_WITHOUT_SPC_DATA();
    // A record that already names a setup file, so a cancelled import can be seen to leave it
    // alone.
    info.SetupFilesList = std::make_unique<rtl::TStringList>();
    info.SetupFilesList->Add("/old/setup.set");
    Open(true);
    GoToFiles();
    AddFile(ftSample, kSpcFolder, "test_noise.spc");
    AddFile(ftScatter, kSpcFolder, "test_noise.spc");
    AddFile(ftSetup, kSpcFolder, "test_noise.set");
    Next();
    ASSERT_EQ(Text(Named<QLineEdit>(*wizard, "ADCChannelsCountEdit")), "4096");
    Click(Named<QPushButton>(*wizard, "ExitButton"));  // the recorder answers OK to the question
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
    EXPECT_EQ(info.SetupFilesList->Text(), "/old/setup.set\r\n");
    EXPECT_FALSE(info.SetupChanged);
    // The record keeps its earlier 5e-8 and 256, not the 5.0033574e-8 and 4096 the page showed
    // after reading the file.
    EXPECT_EQ(info.MTClock, 5e-8);
    EXPECT_EQ(info.ADCChannelsCount, 256);
    // No sample list is created when the import is cancelled.
    EXPECT_FALSE(info.SampleFilesList);
}

TEST_F(WizardTest, SetupFileOfAnotherBoardStopsUntilBack)
{
    SKIP_WITHOUT_SPC_DATA();
    Open(true);
    GoToFiles();
    Named<QComboBox>(*wizard, "ITypeComboBox")->setCurrentIndex(1);  // SPC 6x0/256ch: an 8-bit board
    AddFile(ftSample, kSpcFolder, "test_noise.spc");
    AddFile(ftScatter, kSpcFolder, "test_noise.spc");
    AddFile(ftSetup, kSpcFolder, "test_noise.set");
    Next();
    ASSERT_EQ(Page(), wpParameters);
    // Arriving at Parameters with a setup file of another board shows a warning. The page still
    // changes, but Next and the parameter panel are disabled.
    ASSERT_EQ(sink.Boxes.size(), 1u);
    EXPECT_EQ(sink.Boxes[0].Text,
              "Type of the setup file do not correspond to type SPC 6x0/256ch.\nSelect correct set file or change the "
              "'Import Type'.");
    EXPECT_EQ(sink.Boxes[0].Caption, "File Import Error");
    EXPECT_EQ(sink.Boxes[0].Icon, rtl::TMsgIcon::Warning);
    EXPECT_FALSE(Named<QPushButton>(*wizard, "NextButton")->isEnabled());
    EXPECT_FALSE(Named<QWidget>(*wizard, "ParametersPanel")->isEnabled());
    // The file was not read, so the clock edit keeps its default.
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "MTClockEdit")), "5E-8");

    Back();
    EXPECT_EQ(Page(), wpFiles);
    EXPECT_TRUE(Named<QPushButton>(*wizard, "NextButton")->isEnabled());
    // After Back the type becomes SPC 830, and the next arrival at Parameters reads the file again
    // and enables the page.
    Named<QComboBox>(*wizard, "ITypeComboBox")->setCurrentIndex(0);  // SPC 830: 12 bits
    Next();
    EXPECT_TRUE(Named<QPushButton>(*wizard, "NextButton")->isEnabled());
    EXPECT_TRUE(Named<QWidget>(*wizard, "ParametersPanel")->isEnabled());
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "ADCChannelsCountEdit")), "4096");
}

TEST_F(WizardTest, PicoQuantHeaderFillsParameters)
{
    using namespace picoquantfiles;
    // A generated file with one PicoHarp T2 record, whose header gives 4e-12 for both values
    // PtuFile takes.
    WriteBytes(folder.File("t2.ptu"), PtuFile(rectype::PicoHarpT2, 4e-12, 4e-12, {PicoHarpT2Record(1, 100)}));
    Open(true);
    GoToFiles();
    // Entry 5 is PicoQuant, which the next assertion confirms.
    Named<QComboBox>(*wizard, "ITypeComboBox")->setCurrentIndex(5);
    ASSERT_EQ(wizard->ImportTypeText(), kPicoQuantText);
    // PicoQuant offers no setup tab and hides the absolute-time option.
    EXPECT_FALSE(Named<TTabbedPages>(*wizard, "DataPageControl")->IsTabVisible(ftSetup));
    EXPECT_TRUE(Named<QCheckBox>(*wizard, "CalcAbsTimeCheckBox")->isHidden());
    // Turns convolution off, so the scatter tab is hidden and only a sample file is added.
    Click(Named<QCheckBox>(*wizard, "IsConvolutionCheckBox"));
    AddFile(ftSample, folder.Path(), "t2.ptu");
    Next();
    ASSERT_EQ(Page(), wpParameters);
    EXPECT_TRUE(sink.Boxes.empty()) << sink.LastText();
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "MTClockEdit")), "4E-12");
    // The bin time edit shows nanoseconds: 4e-12 s times 1e9 is 0.004.
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "ADCBinTimeEdit")), "0.004");
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "ADCChannelsCountEdit")), "2");  // T2 records carry no micro time

    Next();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_EQ(info.SampleTeskDataType, "PicoQuant");
    EXPECT_EQ(info.MTClock, 4e-12);
    EXPECT_EQ(info.ADCChannelsCount, 2);
    EXPECT_EQ(info.SampleFilesList->Text(), folder.File("t2.ptu") + "\r\n");
    // With no setup file, SetupChanged stays false and no setup list is created.
    EXPECT_FALSE(info.SetupChanged);
    EXPECT_FALSE(info.SetupFilesList);
}

// A header's clock and resolution carry a float's precision: the fields
// show the fewest digits of that float, whole in their edits, and the value
// read back is that float.
TEST_F(WizardTest, PicoQuantHeaderNumbersShowTheirFloatsDigits)
{
    using namespace picoquantfiles;
    // The clock has more digits than a float holds. The resolution is a float widened to double,
    // so both header values carry only a float's precision.
    WriteBytes(folder.File("t2.ptu"), PtuFile(rectype::PicoHarpT2, 2.000016000128e-7, static_cast<double>(6.4e-11f),
                                              {PicoHarpT2Record(1, 100)}));
    Open(true);
    GoToFiles();
    Named<QComboBox>(*wizard, "ITypeComboBox")->setCurrentIndex(5);
    Click(Named<QCheckBox>(*wizard, "IsConvolutionCheckBox"));
    AddFile(ftSample, folder.Path(), "t2.ptu");
    Next();
    ASSERT_EQ(Page(), wpParameters);
    EXPECT_TRUE(sink.Boxes.empty()) << sink.LastText();
    // Lets the layout settle before edit widths are compared.
    QApplication::processEvents();
    struct TCase {
        const char* edit;
        const char* text;
        float value;
    };
    const TCase cases[] = {
        {"MTClockEdit", "2.000016E-7", static_cast<float>(2.000016000128e-7)},
        {"ADCBinTimeEdit", "0.064", static_cast<float>(static_cast<double>(6.4e-11f) * 1e9)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.edit);
        QLineEdit* edit = Named<QLineEdit>(*wizard, c.edit);
        EXPECT_EQ(Text(edit), c.text);
        // Parsing the shown text and rounding it to float must give back exactly that float.
        EXPECT_EQ(static_cast<float>(rtl::StrToFloat(Text(edit))), c.value);
        // The longest such text fits its edit, so nothing scrolls away.
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(QStringLiteral("-1.17549435E-38")) + 8, edit->width());
    }
    // Saves an image for a person to look at; nothing is checked here.
    guitest::SavePicture(wizard->grab().toImage(), QStringLiteral("wizard-picoquant-parameters.png"));
}

TEST_F(WizardTest, RealPicoQuantFileHeader)
{
    // Skips when the recorded HydraHarp file is missing.
    SKIP_WITHOUT_TESTDATA(kPicoQuantFolder + "hydraharp_t3_v2.ptu");
    Open(true);
    GoToFiles();
    Named<QComboBox>(*wizard, "ITypeComboBox")->setCurrentIndex(5);
    Click(Named<QCheckBox>(*wizard, "IsConvolutionCheckBox"));
    AddFile(ftSample, kPicoQuantFolder, "hydraharp_t3_v2.ptu");
    Next();
    EXPECT_TRUE(sink.Boxes.empty()) << sink.LastText();
    // Sync period 200 ns, bins of 64 ps.
    EXPECT_NEAR(rtl::StrToFloat(Text(Named<QLineEdit>(*wizard, "MTClockEdit"))), 2e-7, 2e-10);
    // The tolerance allows the bin time to differ slightly from 64 ps in the file's header.
    EXPECT_NEAR(rtl::StrToFloat(Text(Named<QLineEdit>(*wizard, "ADCBinTimeEdit"))), 0.064, 1e-4);
    // The header also fills the measurement date.
    EXPECT_FALSE(Named<QLineEdit>(*wizard, "MeasurementsDateEdit")->text().isEmpty());
    Next();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_NEAR(info.MTClock, 2e-7, 2e-10);
}

TEST_F(WizardTest, UnreadablePicoQuantHeaderKeepsTheDefaults)
{
    // A file with a PicoQuant extension whose content is plain words.
    Touch(folder.File("bad.ptu"), "this is no photon file at all, just words");
    Open(true);
    GoToFiles();
    Named<QComboBox>(*wizard, "ITypeComboBox")->setCurrentIndex(5);
    Click(Named<QCheckBox>(*wizard, "IsConvolutionCheckBox"));
    AddFile(ftSample, folder.Path(), "bad.ptu");
    Next();
    ASSERT_EQ(Page(), wpParameters);
    ASSERT_EQ(sink.Boxes.size(), 1u);
    const std::string text = sink.Boxes[0].Text;
    // rfind at position 0 returns 0 only when the text starts with the given prefix.
    EXPECT_EQ(text.rfind("Data header could not be read.\n", 0), 0u) << text;
    EXPECT_NE(text.find("bad.ptu"), std::string::npos) << text;
    // The message's fixed ending is matched as a suffix, in the spelling the wizard uses.
    const std::string ending = "\n\nYuo have to define parameters manually.";
    ASSERT_GT(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    EXPECT_EQ(sink.Boxes[0].Icon, rtl::TMsgIcon::Error);
    // The failed read leaves the defaults 5E-8, 256 and 1 in the edits.
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "MTClockEdit")), "5E-8");
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "ADCChannelsCountEdit")), "256");
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "ADCBinTimeEdit")), "1");
    // Unlike a setup file of the wrong board, an unreadable header keeps Next enabled, so the
    // values can be typed by hand.
    EXPECT_TRUE(Named<QPushButton>(*wizard, "NextButton")->isEnabled());
}

TEST_F(WizardTest, TwoPicoQuantFilesAreRefused)
{
    // The contents are never read, because the count check refuses before any header is opened.
    Touch(folder.File("a.ptu"));
    Touch(folder.File("b.ptu"));
    Open(true);
    GoToFiles();
    Named<QComboBox>(*wizard, "ITypeComboBox")->setCurrentIndex(5);
    Click(Named<QCheckBox>(*wizard, "IsConvolutionCheckBox"));
    AddFile(ftSample, folder.Path(), "a.ptu");
    AddFile(ftSample, folder.Path(), "b.ptu");
    Next();
    // The refusal keeps the wizard on the Files page.
    EXPECT_EQ(Page(), wpFiles);
    ASSERT_EQ(sink.Boxes.size(), 1u);
    EXPECT_EQ(sink.Boxes[0].Text, "You must select only one file for PicoQuant (*.ptu;*.pt2;*.pt3;*.t3r) data.");
}

namespace {

// A configuration whose files exist, as the configuration file leaves it.
void FillConfiguration(TTeskDataSetInfo& info, const TTempFolder& folder)
{
    // The files must exist for the configuration's lists to load.
    Touch(folder.File("s001.spc"));
    Touch(folder.File("c001.spc"));
    info.SampleFilesList = std::make_unique<rtl::TStringList>();
    info.SampleFilesList->Add(folder.File("s001.spc"));
    info.ConvFilesList = std::make_unique<rtl::TStringList>();
    info.ConvFilesList->Add(folder.File("c001.spc"));
    info.MTClock = 1.25e-8;
    info.TimeStep = 0.012;
    info.ADCChannelsCount = 4096;
    info.SampleGFactor12 = 1.5;
    // Cleared first, so each group holds exactly one router: 2 for channel 1 and 5 for channel 2.
    info.Group1Routers.Clear();
    info.Group1Routers.Add(2);
    info.Group2Routers.Clear();
    info.Group2Routers.Add(5);
}

bool AnyFlag(const TTeskDataSetInfo& info)
{
    // True when any reload or recalculation flag, or the setup flag, is set.
    return info.ReloadSample || info.ReloadScatter || info.ReloadBackground || info.RecalcSample ||
           info.RecalcScatter || info.RecalcBackground || info.SetupChanged;
}

}  // namespace

TEST_F(WizardTest, ConfigurationSetsTheFlagsOfWhatChanged)
{
    struct TCase {
        const char* name;
        // Each case changes the opened configuration in one way and names the flags OK must set.
        // The reload value is expected on all three reload flags.
        std::function<void(TTeskWizard&)> change;
        bool reload, recalcSample, recalcScatter, recalcBackground;
    };
    const TCase cases[] = {
        {"nothing", [](TTeskWizard&) {}, false, false, false, false},
        {"sample G factor", [](TTeskWizard& w) { Named<QLineEdit>(w, "SampleG12Edit")->setText("1.25"); }, false, true,
         false, true},
        {"scatter G factor", [](TTeskWizard& w) { Named<QLineEdit>(w, "ScatterG12Edit")->setText("0.75"); }, false,
         false, true, false},
        {"clock by 2e-7",
         [](TTeskWizard& w) {
             // A relative change of 2e-7 in the clock sets no flag, while 2e-5 in the next case
             // reloads. Fifteen significant digits keep the change in the text.
             Named<QLineEdit>(w, "MTClockEdit")->setText(QString::number(1.25e-8 * (1 + 2e-7), 'g', 15));
         },
         false, false, false, false},
        {"clock by 2e-5",
         [](TTeskWizard& w) {
             Named<QLineEdit>(w, "MTClockEdit")->setText(QString::number(1.25e-8 * (1 + 2e-5), 'g', 15));
         },
         true, false, false, false},
        {"routers swapped",
         [](TTeskWizard& w) {
             // Swapping the routers, 2 and 5 into 5 and 2, reloads every data set and stores the
             // swap in the record.
             Router(w, 0)->setCurrentIndex(5);
             Router(w, 1)->setCurrentIndex(2);
         },
         true, false, false, false},
        {"description only",
         [](TTeskWizard& w) { Named<QPlainTextEdit>(w, "DescriptionMemo")->setPlainText("a note"); }, false, false,
         false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for every case, so flags set by one case cannot satisfy the next.
        TTeskDataSetInfo record;
        FillConfiguration(record, folder);
        // Rebinds before Open, because Open loads from the bound record.
        wizard->Bind(record);
        Open(false);
        // Configuration opens on Destinctions, skipping the Introduction.
        ASSERT_EQ(Page(), wpDestinctions);
        EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "SampleG12Edit")), "1.5");
        EXPECT_EQ(Router(*wizard, 0)->currentIndex(), 2);
        EXPECT_EQ(Router(*wizard, 1)->currentIndex(), 5);
        EXPECT_EQ(Named<TFileListBox>(*wizard, "SampleListBox")->count(), 1);
        c.change(*wizard);
        Next();  // "OK"
        ASSERT_EQ(wizard->result(), QDialog::Accepted) << sink.LastText();
        EXPECT_EQ(record.ReloadSample, c.reload);
        EXPECT_EQ(record.ReloadScatter, c.reload);
        EXPECT_EQ(record.ReloadBackground, c.reload);
        EXPECT_EQ(record.RecalcSample, c.recalcSample);
        EXPECT_EQ(record.RecalcScatter, c.recalcScatter);
        EXPECT_EQ(record.RecalcBackground, c.recalcBackground);
        EXPECT_FALSE(record.SetupChanged);
        EXPECT_TRUE(sink.Boxes.empty()) << sink.LastText();
        // Cases with a stored value to check are recognised by name.
        if (std::string(c.name) == "description only") {
            EXPECT_EQ(record.Description, "a note");
        }
        if (std::string(c.name) == "routers swapped") {
            EXPECT_EQ(record.Group1Routers.Value(0), 5);
            EXPECT_EQ(record.Group2Routers.Value(0), 2);
        }
    }
    // Rebinds to the fixture's record, which outlives the wizard, since each record above ends
    // with its loop pass.
    wizard->Bind(info);
}

TEST_F(WizardTest, ConfigurationReadsAChangedSetupFileOnOk)
{
    SKIP_WITHOUT_SPC_DATA();
    FillConfiguration(info, folder);
    Open(false);
    // The page tab bar has no tab for the Introduction, so page p sits at tab p - 1.
    ClickTab(Named<QTabBar>(*wizard, "PagesTabBar"), wpFiles - 1);
    ASSERT_EQ(Page(), wpFiles);
    AddFile(ftSetup, kSpcFolder, "test_noise.set");
    // A setup file of the 12-bit board for an 8-bit type: the save refuses.
    Named<QComboBox>(*wizard, "ITypeComboBox")->setCurrentIndex(3);  // SPC 402/432
    Next();
    // The refused OK keeps the dialog open. The record keeps its type, gets no setup list and sets
    // no flag.
    EXPECT_TRUE(wizard->isVisible());
    ASSERT_EQ(sink.Boxes.size(), 1u);
    EXPECT_EQ(sink.Boxes[0].Text,
              "Type of the setup file do not correspond to type SPC 402/432.\nSelect correct set "
              "file or change the 'Import Type'.");
    EXPECT_EQ(info.SampleTeskDataType, "SPC 830");
    EXPECT_FALSE(info.SetupFilesList);
    EXPECT_FALSE(AnyFlag(info));

    // The right type: OK reads the file, whose values replace the page's.
    Named<QComboBox>(*wizard, "ITypeComboBox")->setCurrentIndex(0);
    Next();
    ASSERT_EQ(wizard->result(), QDialog::Accepted) << sink.LastText();
    EXPECT_DOUBLE_EQ(info.MTClock, 5.0033574e-8);
    EXPECT_EQ(info.ADCChannelsCount, 4096);
    ASSERT_TRUE(info.SetupFilesList);
    EXPECT_EQ(info.SetupFilesList->Text(), kSpcFolder + "test_noise.set\r\n");
    EXPECT_TRUE(info.SetupChanged);
    // The clock read from the file differs from the configuration's 1.25e-8, which is enough to
    // reload.
    EXPECT_TRUE(info.ReloadSample);  // the clock changed

    // Read once while the dialog is open: a value typed after that survives OK.
    TTeskDataSetInfo record;
    FillConfiguration(record, folder);
    wizard->Bind(record);
    Open(false);
    ClickTab(Named<QTabBar>(*wizard, "PagesTabBar"), wpFiles - 1);
    AddFile(ftSetup, kSpcFolder, "test_noise.set");
    // Opening Parameters reads the setup file once. The 1024 typed afterwards is what OK stores,
    // and the file is not read again.
    ClickTab(Named<QTabBar>(*wizard, "PagesTabBar"), wpParameters - 1);
    ASSERT_EQ(Text(Named<QLineEdit>(*wizard, "ADCChannelsCountEdit")), "4096");
    Named<QLineEdit>(*wizard, "ADCChannelsCountEdit")->setText("1024");
    Next();
    ASSERT_EQ(wizard->result(), QDialog::Accepted) << sink.LastText();
    EXPECT_EQ(record.ADCChannelsCount, 1024);
    EXPECT_TRUE(record.SetupChanged);
    // Back to the fixture's record before the local one goes out of scope.
    wizard->Bind(info);
}

TEST_F(WizardTest, ConfigurationRefusalShowsItsPageAndKeepsTheRecord)
{
    FillConfiguration(info, folder);
    Open(false);
    // Configuration mode shows the page tabs, so the refused page can be shown.
    EXPECT_FALSE(Named<QTabBar>(*wizard, "PagesTabBar")->isHidden());
    Named<QLineEdit>(*wizard, "SampleG12Edit")->setText("abc");
    // OK checks the pages, stops at the first bad value, and shows its page and tab.
    Next();
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(Page(), wpFactors);
    EXPECT_EQ(Named<QTabBar>(*wizard, "PagesTabBar")->currentIndex(), wpFactors - 1);
    ASSERT_EQ(sink.Boxes.size(), 1u);
    EXPECT_EQ(sink.Boxes[0].Text, "'abc' is not a valid floating point value");
    // The box takes the window title set by Open as its caption.
    EXPECT_EQ(sink.Boxes[0].Caption, "Tesk Data Configuration");
    EXPECT_EQ(sink.Boxes[0].Icon, rtl::TMsgIcon::Error);
    // The focus goes to the edit holding the bad text.
    EXPECT_EQ(wizard->focusWidget(), Named<QLineEdit>(*wizard, "SampleG12Edit"));
    // The record keeps 1.5 and sets no flag until a save succeeds.
    EXPECT_EQ(info.SampleGFactor12, 1.5);
    EXPECT_FALSE(AnyFlag(info));

    // A fraction of channels stops on the Parameters page, not half way through the save.
    Named<QLineEdit>(*wizard, "SampleG12Edit")->setText("2");
    // The G factor is fixed, so the next refusal comes from the channel count alone.
    Named<QLineEdit>(*wizard, "ADCChannelsCountEdit")->setText("256.5");
    Next();
    EXPECT_EQ(Page(), wpParameters);
    EXPECT_EQ(sink.LastText(), "'256.5' is not a valid integer value");
    EXPECT_EQ(info.SampleGFactor12, 1.5);
    // Neither the G factor nor the channel count reaches the record.
    EXPECT_EQ(info.ADCChannelsCount, 4096);

    // Cancel in configuration mode closes silently and stores nothing.
    const std::size_t boxes = sink.Boxes.size();
    // Cancel in configuration mode asks nothing, so the number of boxes stays the same.
    Click(Named<QPushButton>(*wizard, "ExitButton"));
    EXPECT_EQ(sink.Boxes.size(), boxes);
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
    EXPECT_EQ(info.SampleGFactor12, 1.5);
    EXPECT_FALSE(AnyFlag(info));
}

TEST_F(WizardTest, ConfigurationTabsFollowTheChoices)
{
    FillConfiguration(info, folder);
    info.NumberOfDetectors = 1;
    // One detector without convolution hides the Factors and Deconvolution tabs, while Files
    // stays.
    info.IsConvolution = false;
    Open(false);
    QTabBar* tabs = Named<QTabBar>(*wizard, "PagesTabBar");
    EXPECT_FALSE(tabs->isTabVisible(wpFactors - 1));
    EXPECT_FALSE(tabs->isTabVisible(wpDeconvolution - 1));
    EXPECT_TRUE(tabs->isTabVisible(wpFiles - 1));
    // Choosing two detectors shows the Factors tab at once, without leaving the page.
    Click(Named<QRadioButton>(*wizard, "TwoDetectorsRadioButton"));
    EXPECT_TRUE(tabs->isTabVisible(wpFactors - 1));
    ClickTab(tabs, wpParameters - 1);
    EXPECT_EQ(Page(), wpParameters);
    // The stored 1.25e-8 and 0.012 appear in the edits as "1.25E-8" and "0.012".
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "MTClockEdit")), "1.25E-8");
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "ADCBinTimeEdit")), "0.012");
}

TEST_F(WizardTest, FourColourLayoutLoadsItsRouters)
{
    info.NumberOfDetectors = 4;
    // Four detectors without polarization load as the two-colour layout.
    info.IsPolarization = false;
    info.Group1Routers.Clear();
    info.Group1Routers.Add(6);
    info.Group1Routers.Add(7);
    info.Group2Routers.Clear();
    info.Group2Routers.Add(0);
    info.Group2Routers.Add(1);
    info.EnTrFDonor = 0.5;
    info.SampleDFactor = 2.5;
    Open(false);
    // Group 1's routers fill channels 1 and 2, and group 2's fill channels 3 and 4: {6, 7} then
    // {0, 1}.
    const std::array<int, 4> expected = {6, 7, 0, 1};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(Router(*wizard, k)->currentIndex(), expected[k]);
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "EnTrFDonorEdit")), "0.5");
    EXPECT_EQ(Text(Named<QLineEdit>(*wizard, "SampleDEdit")), "2.5");
    EXPECT_TRUE(Named<QRadioButton>(*wizard, "TwoColourRadioButton")->isChecked());
    EXPECT_TRUE(Named<QRadioButton>(*wizard, "FourDetectorsRadioButton")->isChecked());
}

TEST_F(WizardTest, FileBrowserListsLikeItsMaskAndEditsTheLists)
{
    // The sample mask takes "b.SPC" as well as "a.spc", and leaves out the .ptu and .set files.
    for (const char* name : {"a.spc", "b.SPC", "c.ptu", "d.set"}) Touch(folder.File(name));
    std::filesystem::create_directory(folder.File("sub"));
    Open(true);
    GoToFiles();
    wizard->ChangeFolder(folder.Path());
    // The folder label ends with "/".
    EXPECT_EQ(Named<QLabel>(*wizard, "FolderLabel")->text().toStdString(), folder.Path() + "/");
    auto names = [](QListWidget* list) {
        QStringList result;
        for (int i = 0; i < list->count(); ++i) result << list->item(i)->text();
        return result;
    };
    // The folder list puts ".." before the subfolders.
    EXPECT_EQ(names(Named<TFolderListBox>(*wizard, "DirectoryListBox")), (QStringList{"..", "sub"}));
    EXPECT_EQ(names(Named<QListWidget>(*wizard, "FilesListBox")), (QStringList{"a.spc", "b.SPC"}));
    // The setup tab's mask lists only the .set file.
    ClickTab(FileTabs(), ftSetup);
    EXPECT_EQ(names(Named<QListWidget>(*wizard, "FilesListBox")), (QStringList{"d.set"}));

    // Dropping the browser's selection appends every selected file.
    ClickTab(FileTabs(), ftSample);
    Named<QListWidget>(*wizard, "FilesListBox")->selectAll();
    // Ends a drag from the browser onto the sample list. Every selected file is appended with its
    // folder.
    wizard->FilesListBoxEndDrag(Named<TFileListBox>(*wizard, "SampleListBox"));
    EXPECT_EQ(names(Named<TFileListBox>(*wizard, "SampleListBox")), (QStringList{"a.spc", "b.SPC"}));
    EXPECT_EQ(wizard->DirsOf(ftSample).size(), 2u);
    // Only the browser list is accepted as a drag source; another file list is refused.
    EXPECT_TRUE(wizard->FilesListBoxDragOver(Named<QListWidget>(*wizard, "FilesListBox")));
    EXPECT_FALSE(wizard->FilesListBoxDragOver(Named<TFileListBox>(*wizard, "ScatterListBox")));

    // Delete removes the selected items with their folders.
    Named<TFileListBox>(*wizard, "SampleListBox")->item(0)->setSelected(true);
    Named<TFileListBox>(*wizard, "SampleListBox")->setFocus();
    // Delete removes the selected file together with its stored folder, leaving one of each.
    QTest::keyClick(Named<TFileListBox>(*wizard, "SampleListBox"), Qt::Key_Delete);
    EXPECT_EQ(names(Named<TFileListBox>(*wizard, "SampleListBox")), (QStringList{"b.SPC"}));
    EXPECT_EQ(wizard->DirsOf(ftSample).size(), 1u);

    // Choosing a type without setup files hides the active setup tab.
    ClickTab(FileTabs(), ftSetup);
    // PicoQuant has no setup files. Its tab is hidden, the sample tab becomes current, and the
    // browser lists .ptu files.
    Named<QComboBox>(*wizard, "ITypeComboBox")->setCurrentIndex(5);
    EXPECT_EQ(Named<TTabbedPages>(*wizard, "DataPageControl")->CurrentIndex(), ftSample);
    EXPECT_FALSE(Named<TTabbedPages>(*wizard, "DataPageControl")->IsTabVisible(ftSetup));
    EXPECT_EQ(names(Named<QListWidget>(*wizard, "FilesListBox")), (QStringList{"c.ptu"}));

    // A double click on a folder opens it.
    const auto sub = Named<TFolderListBox>(*wizard, "DirectoryListBox")->findItems("sub", Qt::MatchExactly);
    ASSERT_EQ(sub.size(), 1);
    // A double click on a folder item changes the current folder, with its trailing "/".
    DoubleClick(Named<TFolderListBox>(*wizard, "DirectoryListBox")->viewport(),
                Named<TFolderListBox>(*wizard, "DirectoryListBox")->visualItemRect(sub.front()).center());
    EXPECT_EQ(wizard->CurrentFolder(), folder.File("sub") + "/");
}

// The router lists offer what the chosen type's records can name; a router
// the new type still offers stays chosen.
TEST_F(WizardTest, RouterListsFollowTheImportType)
{
    Open(true);
    GoToFiles();
    // The router list of channel 2.
    QComboBox* channel2 = Router(*wizard, 1);
    Named<QComboBox>(*wizard, "ITypeComboBox")->setCurrentIndex(0);  // SPC 830
    // SPC 830 offers 16 routers, named "0" to "15".
    ASSERT_EQ(channel2->count(), 16);
    EXPECT_EQ(channel2->itemText(15), QStringLiteral("15"));
    channel2->setCurrentIndex(9);
    // SPC 401/431 offers 32 routers. Router 9 still exists, so it stays chosen.
    Named<QComboBox>(*wizard, "ITypeComboBox")->setCurrentIndex(4);  // SPC 401/431
    EXPECT_EQ(channel2->count(), 32);
    EXPECT_EQ(channel2->currentIndex(), 9);
    // SPC 6x0/256ch offers 8 routers. Router 9 does not exist, so channel 2 falls back to its
    // default router.
    Named<QComboBox>(*wizard, "ITypeComboBox")->setCurrentIndex(1);  // SPC 6x0/256ch
    EXPECT_EQ(channel2->count(), 8);
    EXPECT_EQ(channel2->currentIndex(), DefaultRouter(2));
    // Hidden before Open shows the dialog again for the configuration.
    wizard->hide();

    // A configuration shows the stored routers of its own type.
    info.SampleTeskDataType = "SPC 401/431";
    // Routers 20 and 21 exist only among the 32 that type offers.
    AssignRouters(info, {20, 21, 2, 3});
    Open(false);
    // The stored routers are chosen under the record's own type.
    EXPECT_EQ(Router(*wizard, 0)->currentIndex(), 20);
    EXPECT_EQ(Router(*wizard, 1)->currentIndex(), 21);
}

// Enter in the folder list opens the folder and nothing else: the page
// stays, and no page check runs.
TEST_F(WizardTest, EnterInTheFolderListOnlyOpensTheFolder)
{
    std::filesystem::create_directory(folder.File("sub"));
    Open(true);
    GoToFiles();
    wizard->ChangeFolder(folder.Path());
    const auto sub = Named<TFolderListBox>(*wizard, "DirectoryListBox")->findItems("sub", Qt::MatchExactly);
    ASSERT_EQ(sub.size(), 1);
    Named<TFolderListBox>(*wizard, "DirectoryListBox")->setCurrentItem(sub.front());
    Named<TFolderListBox>(*wizard, "DirectoryListBox")->setFocus();
    // Each key starts from the parent folder with "sub" current, so both keys are tried from the
    // same state.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        wizard->ChangeFolder(folder.Path());
        Named<TFolderListBox>(*wizard, "DirectoryListBox")
            ->setCurrentItem(
                Named<TFolderListBox>(*wizard, "DirectoryListBox")->findItems("sub", Qt::MatchExactly).front());
        // The key opens the folder only. The page stays on Files and no box appears.
        QTest::keyClick(Named<TFolderListBox>(*wizard, "DirectoryListBox"), key);
        EXPECT_EQ(wizard->CurrentFolder(), folder.File("sub") + "/");
        EXPECT_EQ(Page(), wpFiles);
        EXPECT_TRUE(sink.Boxes.empty()) << sink.LastText();
    }
}

// The browser starts in the folder of the last import, else in the user's
// home folder, wherever the process stands.
TEST_F(WizardTest, TheBrowserOpensInTheLastImportsFolderElseAtHome)
{
    // The process's folder is moved only while the wizard is being built, then restored.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::create_directory(folder.File("elsewhere"));
    std::filesystem::current_path(folder.File("elsewhere"));
    auto fresh = std::make_unique<TTeskWizard>();
    std::filesystem::current_path(saved);
    // Replacing the pointer destroys the wizard made in SetUp.
    wizard = std::move(fresh);
    wizard->Bind(info);
    Open(true);
    const std::string home = QDir::homePath().toStdString();
    // The home path gets exactly one trailing "/".
    EXPECT_EQ(wizard->CurrentFolder(), home + (home.back() == '/' ? "" : "/"));
    EXPECT_EQ(Named<QLabel>(*wizard, "FolderLabel")->text().toStdString(), wizard->CurrentFolder());

    std::filesystem::create_directory(folder.File("last"));
    Touch(folder.File("last/m.spc"));
    info.SampleFilesList = std::make_unique<rtl::TStringList>();
    info.SampleFilesList->Add(folder.File("last/m.spc"));
    // Hidden and opened again, the wizard reloads from the record and starts in the folder of its
    // sample file.
    wizard->hide();
    Open(true);
    EXPECT_EQ(wizard->CurrentFolder(), folder.File("last") + "/");
}

namespace {

// A form whose save step fails in each way a save step can.
class TFailingWizard : public TDBDSWizardForm {
public:
    // Called by SaveSettings; each case sets it before the save runs.
    std::function<void()> Failure;
    // Every page passes its check, so NextButtonClick always reaches SaveSettings.
    bool CheckPage(int) override { return true; }
    void SaveSettings() override { Failure(); }
};

}  // namespace

// The browser starts in the home folder, whatever the process's current
// folder is, and in the folder of the last import's files once there is one.
TEST_F(WizardTest, TheBrowserStartsAtHomeOrAtTheLastImport)
{
    const std::string saved = rtl::GetCurrentDir();
    // The assertion fails the test if the process's folder cannot be changed.
    ASSERT_TRUE(rtl::SetCurrentDir(folder.Path()));
    TTeskWizard fresh;
    // Restored right after construction, so only the constructor saw the other folder.
    rtl::SetCurrentDir(saved);
    EXPECT_EQ(fresh.CurrentFolder(), QDir::homePath().toStdString() + "/");

    std::filesystem::create_directories(folder.File("measurements"));
    Touch(folder.File("measurements/a.spc"));
    info.SampleFilesList = std::make_unique<rtl::TStringList>();
    info.SampleFilesList->Add(folder.File("measurements/a.spc"));
    Open(true);
    // Open loads the record, whose sample file moves the browser to that file's folder.
    EXPECT_EQ(wizard->CurrentFolder(), folder.File("measurements") + "/");
}

TEST(WizardSave, FailedSaveKeepsTheDialogOpen)
{
    // Each case throws one kind of failure, with the box texts and caption it should produce.
    struct TCase {
        const char* name;
        std::function<void()> failure;
        std::vector<std::string> texts;
        std::string caption;
    };
    const TCase cases[] = {
        {"refused", [] { throw 10; }, {}, ""},
        {"file error",
         [] { throw rtl::EFileError("Cannot open file 'x.set'"); },
         {"Cannot open file 'x.set'"},
         "File Error"},
        {"any other",
         [] { throw rtl::EConvertError("'x' is not a valid integer value"); },
         {"'x' is not a valid integer value"},
         rtl::ApplicationTitle()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A sink for each case, so boxes are counted per case.
        TAnsweringSink sink;
        TFailingWizard form;
        form.Failure = c.failure;
        // Configuration mode, so Next acts as OK and goes straight to the save.
        form.SetMode(false);
        form.show();
        // Called directly, not clicked, so the save path runs even without a laid-out button.
        form.NextButtonClick();
        EXPECT_TRUE(form.isVisible());
        EXPECT_NE(form.result(), QDialog::Accepted);
        std::vector<std::string> texts;
        for (const auto& box : sink.Boxes) texts.push_back(box.Text);
        EXPECT_EQ(texts, c.texts);
        if (!sink.Boxes.empty()) {
            EXPECT_EQ(sink.Boxes[0].Caption, c.caption);
        }
        // The override cursor is gone after every failure, so no busy cursor stays on screen.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(WizardTest, PagesRenderForTheEye)
{
    // Every control on screen: four detectors, two colours, background.
    info.NumberOfDetectors = 4;
    info.IsPolarization = false;
    info.IsBackground = true;
    info.Group1Routers.Add(1);
    info.Group2Routers.Clear();
    info.Group2Routers.Add(2);
    info.Group2Routers.Add(3);
    Touch(folder.File("s001.spc"));
    Touch(folder.File("setup.set"));
    info.SampleFilesList = std::make_unique<rtl::TStringList>();
    info.SampleFilesList->Add(folder.File("s001.spc"));
    // A setup list, so the setup tab has an entry to draw.
    info.SetupFilesList = std::make_unique<rtl::TStringList>();
    info.SetupFilesList->Add(folder.File("setup.set"));
    const char* names[] = {"introduction", "destinctions", "options",   "deconvolution",
                           "factors",      "files",        "parameters"};
    Open(true);
    // Every page from the Introduction on is drawn in import mode.
    for (int page = 0; page < WizardPageCount; ++page) {
        wizard->ShowPage(page);
        // Lets the layout settle before the page is grabbed.
        QApplication::processEvents();
        const QImage image = wizard->grab().toImage();
        EXPECT_FALSE(image.isNull());
        guitest::SavePicture(image, QStringLiteral("wizard-import-%1.png").arg(names[page]));
    }
    sink.Boxes.clear();
    wizard->hide();  // the main window shows it modally, once per command
    Open(false);
    // Configuration mode has no Introduction, so drawing starts at page 1.
    for (int page = 1; page < WizardPageCount; ++page) {
        wizard->ShowPage(page);
        QApplication::processEvents();
        guitest::SavePicture(wizard->grab().toImage(), QStringLiteral("wizard-configuration-%1.png").arg(names[page]));
        if (page == wpDestinctions) {
            // The page tabs take their room above the pages.
            EXPECT_GT(Named<QTabBar>(*wizard, "PagesTabBar")->height(), 10);
        }
    }
}
