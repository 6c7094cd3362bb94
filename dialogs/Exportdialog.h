#pragma once
// What the two export dialogs share: the file group with its Browse button,
// the progress bar with Export and Close, and the frame of an export (the
// question before replacing a file, the dialog switched off while the file
// is written as its text is made, whole or not at all). Each dialog adds its
// own data group.

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "gui/Failedstep.h"
#include "session/Exportfile.h"

class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

class TExportDialog : public QDialog {
    Q_OBJECT
public:
    // Asks for the export file, starting at the given name; an empty answer
    // keeps the edit. A file dialog unless replaced.
    void SetChooseFile(std::function<QString(const QString& start)> chooseFile) { ChooseFile = std::move(chooseFile); }

    void BrowseBtnClick();
    virtual void ExportBtnClick() = 0;

protected:
    // The shared controls, for the dialogs built on this one; each carries
    // its member's name as object name.
    QLineEdit* FileNameEdit = nullptr;
    QPushButton* BrowseBtn = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

    // Titled caption; the file group (fileCaption) offers defaultFile in the
    // home folder.
    TExportDialog(QWidget* owner, const char* caption, const char* fileCaption, const char* defaultFile);

    // Lays the dialog out around its data group; called once at the end of
    // the dialog's constructor, so that the controls below the data group
    // follow it in the focus chain.
    void SetDataGroup(QWidget* dataGroup);

    // Resets the bar; false when the file exists and is not to be replaced.
    bool StartExport(const std::string& fileName);
    // Writes the file as `write` makes its text (WriteExportFile) with the
    // dialog off (`write` may run events: no second export can start inside
    // this one), then resets the bar.
    TExportEnd FinishExport(const std::string& fileName, const std::function<bool(rtl::TTextSink& sink)>& write);

    // Runs a handler's step so that nothing it raises reaches Qt: the step's
    // frames unwind (freeing what it held), `recover` puts the dialog in a
    // safe state (it only sets widgets), and then the failure ends as the
    // program's commands end theirs (gui::EndFailedStep), with one box in
    // the dialog's caption: `noMemory` when memory ran out.
    template <typename TStep, typename TRecover>
    void Guarded(const char* noMemory, TStep&& step, TRecover&& recover) noexcept
    {
        try {
            step();
        } catch (const std::exception& error) {
            recover();
            gui::EndFailedStep(&error, noMemory, Caption.c_str());
        } catch (...) {
            recover();
            gui::EndFailedStep(nullptr, noMemory, Caption.c_str());
        }
    }

    // A button that does not become the default one.
    static QPushButton* Button(const char* caption, QWidget* parent);
    // A "Check all" and a "Clear all" button side by side, for a list.
    static QHBoxLayout* CheckAndClearButtons(QWidget* parent, QPushButton*& checkAll, QPushButton*& clearAll);
    // The list refilled with unchecked, checkable items.
    static void FillList(QListWidget* list, const std::vector<std::string>& texts);
    // Every item of the list checked or cleared.
    static void CheckList(QListWidget* list, bool checked);
    // The texts of the checked items; checks the items with one of the texts.
    static QStringList CheckedTexts(const QListWidget* list);
    static void CheckTexts(QListWidget* list, const QStringList& texts);

private:
    std::function<QString(const QString& start)> ChooseFile;
    QWidget* FileGroup = nullptr;
    std::string Caption;
};
