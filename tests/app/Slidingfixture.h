#pragma once
// The main window of the sliding-analysis tests: the real window and the
// real plug-ins of the build's Lib/ on a copy of a real single-molecule
// measurement, imported with the wizard as a user imports it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Guitestmain.h"
#include "Mainformwidgets.h"
#include "Messagerecorder.h"
#include "Tempfolder.h"
#include "app/Analysiscommands.h"
#include "app/Main.h"
#include "components/Linedlg.h"
#include "dialogs/Optionsdlg.h"
#include "dialogs/Teskwizard.h"
#include "dialogs/rules/Optionsdlgrules.h"
#include "experiment/Experiment.h"
#include "gui/Moxstringgrid.h"
#include "rtl/Hooks.h"
#include "rtl/Numbertext.h"
#include "views/Datacontainerviewformunit.h"
#include "views/rules/Analysiswindow.h"
#include "Testdata.h"

class TSlidingFixture : public ::testing::Test {
protected:
    // model: the model plug-in under Lib/ the test fits with; programPump:
    // the window runs with the event pump the program installs at start-up.
    TSlidingFixture(const char* model, bool programPump) : ModelPlugin(model), ProgramPump(programPump) {}

    static std::string Measurement() { return testdata::Path("spc/spc132_smfret.spc"); }
    static std::string LibRoot() { return std::string(VELKOR_BUILD_DIR) + "/Lib/"; }

    void SetUp() override
    {
        SKIP_WITHOUT_TESTDATA(Measurement());
        for (const char* plugin : {"Criter/Kestrin.so", "Methods/Dampfit.so", ModelPlugin})
            if (!std::filesystem::exists(LibRoot() + plugin)) GTEST_SKIP() << "Waits for " << plugin;
        rtl::SetDecimalSeparator('.');
        std::filesystem::copy_file(Measurement(), Folder.File("smfret.spc"));
        if (ProgramPump) {
            SavedPump = rtl::SetProcessMessagesHook(ProgramEventPump());
            PumpInstalled = true;
        }
        Form = std::make_unique<TMainForm>(nullptr, LibRoot());
        Form->SetConfigFileName(Folder.File("Velkor.ini"));
        Form->resize(1280, 900);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    void TearDown() override
    {
        Form.reset();
        if (PumpInstalled) rtl::SetProcessMessagesHook(SavedPump);
    }

    static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // A radio button or check box is hit on its indicator, not in the middle
    // of its stretched row.
    static void Tick(QAbstractButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    static void Type(QLineEdit* edit, const char* text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }

    // File > Import Tesk Data: a measurement in solution, two detectors,
    // polarisation, no convolution; routers 0 and 1 as the Parameters page
    // offers them, the board's clock and ADC channels typed in (null: the
    // page's own values kept).
    void Import(const char* clock = "1.35E-8", const char* adcChannels = "4096", const char* binTime = nullptr)
    {
        TTeskWizard* wizard = Form->TeskWizard();
        bool finished = false;
        QTimer::singleShot(0, wizard, [&] {
            Click(Named<QPushButton>(*wizard, "NextButton"));
            Tick(Named<QRadioButton>(*wizard, "IsSolutionRadioButton"));
            Tick(Named<QRadioButton>(*wizard, "TwoDetectorsRadioButton"));
            Click(Named<QPushButton>(*wizard, "NextButton"));
            Tick(Named<QRadioButton>(*wizard, "PolarizationRadioButton"));
            if (Named<QCheckBox>(*wizard, "IsConvolutionCheckBox")->isChecked())
                Tick(Named<QCheckBox>(*wizard, "IsConvolutionCheckBox"));
            for (int i = 0; i < 4 && wizard->CurrentPage() != wpFiles; ++i)
                Click(Named<QPushButton>(*wizard, "NextButton"));
            wizard->ChangeFolder(Folder.Path());
            const auto items =
                Named<QListWidget>(*wizard, "FilesListBox")->findItems(QStringLiteral("smfret.spc"), Qt::MatchExactly);
            if (items.size() == 1) {
                const QPoint at = Named<QListWidget>(*wizard, "FilesListBox")->visualItemRect(items.front()).center();
                QTest::mouseClick(Named<QListWidget>(*wizard, "FilesListBox")->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(Named<QListWidget>(*wizard, "FilesListBox")->viewport(), Qt::LeftButton, {}, at);
            }
            Click(Named<QPushButton>(*wizard, "NextButton"));
            if (wizard->CurrentPage() == wpParameters) {
                if (clock != nullptr) Type(Named<QLineEdit>(*wizard, "MTClockEdit"), clock);
                if (adcChannels != nullptr) Type(Named<QLineEdit>(*wizard, "ADCChannelsCountEdit"), adcChannels);
                if (binTime != nullptr) Type(Named<QLineEdit>(*wizard, "ADCBinTimeEdit"), binTime);
                finished = Named<QComboBox>(*wizard, "RouterComboBox1")->currentText() == "0" &&
                           Named<QComboBox>(*wizard, "RouterComboBox2")->currentText() == "1" &&
                           Named<QRadioButton>(*wizard, "IsSolutionRadioButton")->isChecked();
                Click(Named<QPushButton>(*wizard, "NextButton"));
            }
            if (wizard->isVisible()) wizard->reject();
        });
        Command(*Form, "ImportTeskDataMenuItem")->trigger();
        ASSERT_TRUE(finished);
        ASSERT_NE(Form->Experiment()->SampleCalculator->GetFlowSource(), nullptr);
    }

    // View > Options, Sliding page: the step typed in.
    void SetSlidingStep(const char* step)
    {
        bool driven = false;
        QTimer::singleShot(0, Form.get(), [&] {
            auto* dialog = qobject_cast<TOptionsDlgForm*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            QLineEdit* stepEdit = Named<QLineEdit>(*dialog, "TimeStepEdit");
            Named<QTabWidget>(*dialog, "PageControl")->setCurrentIndex(opSliding);
            Type(stepEdit, step);
            QTest::keyClick(stepEdit, Qt::Key_Tab);
            QTest::mouseClick(Named<QPushButton>(*dialog, "OkBtn"), Qt::LeftButton);
            driven = dialog->result() == QDialog::Accepted;
            if (dialog->isVisible()) dialog->reject();
        });
        Command(*Form, "OptionsMenuItem")->trigger();
        ASSERT_TRUE(driven);
    }

    // The analysis-info window on a container of the selected unit, its
    // parameter p typed a new Maximum as a user types it into the grid.
    void TypeMaximum(TDataContainerViewForm& view, QToolButton* containerButton, const std::string& parameter,
                     const char* text)
    {
        Click(containerButton);
        gui::TMoxStringGrid* grid = Named<gui::TMoxStringGrid>(view, "ParametersGrid");
        int row = -1;
        for (int r = 1; r < grid->RowCount(); ++r)
            if (grid->Cells(views::pcName, r).toStdString() == parameter) row = r;
        ASSERT_GT(row, 0) << view.ContainerName();
        grid->setFocus();
        grid->SetCurrentCell(views::pcMaximum, row);
        ASSERT_TRUE(grid->ShowEditor());
        auto* editor = qobject_cast<QLineEdit*>(grid->EditorWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromLatin1(text));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }

    // "Customize Markers..." of the analysis-info window's curve chart, as a
    // user edits the window there: each edit's text typed in the order
    // given, then Return in the last edit, or a click on OK; true when the
    // editor closed.
    enum class TLeaveEditor { Return, Ok };
    bool TypeInMarkersEditor(const std::vector<std::pair<const char*, std::string>>& edits, TLeaveEditor leave)
    {
        auto& view = *Named<TDataContainerViewForm>(*Form, "DataContainerViewForm");
        QAction* customize = nullptr;
        for (QAction* action : view.findChildren<QAction*>())
            if (action->text() == QStringLiteral("Customize Markers...")) customize = action;
        if (customize == nullptr || edits.empty()) return false;
        bool closed = false;
        QTimer::singleShot(0, Form.get(), [&] {
            auto* dialog = dynamic_cast<TLineDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            for (const auto& [edit, text] : edits) {
                QLineEdit* line = Named<QLineEdit>(*dialog, edit);
                line->selectAll();
                QTest::keyClicks(line, QString::fromStdString(text));
            }
            if (leave == TLeaveEditor::Return)
                QTest::keyClick(Named<QLineEdit>(*dialog, edits.back().first), Qt::Key_Return);
            else
                QTest::mouseClick(Named<QPushButton>(*dialog, "OkBtn"), Qt::LeftButton);
            closed = !dialog->isVisible();
            if (dialog->isVisible()) dialog->reject();
        });
        customize->trigger();
        return closed;
    }

    std::vector<std::string> ProgressLines() const
    {
        std::vector<std::string> lines;
        auto* list = Named<QListWidget>(*Form, "ProgressListBox");
        for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }

    TTempFolder Folder;
    TMessageRecorder Boxes;
    std::unique_ptr<TMainForm> Form;

private:
    const char* ModelPlugin;
    bool ProgramPump;
    rtl::TPumpHook SavedPump{};
    bool PumpInstalled = false;
};
