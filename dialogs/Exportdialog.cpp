/*
 * Supplies what the export dialogs share. The constructor builds the file group and the default
 * file chooser; SetDataGroup then lays out the progress bar and the Export and Close row around
 * the derived dialog's data group, and Export clicks go to the derived ExportBtnClick. StartExport
 * and FinishExport bracket a write: the first resets the bar and asks before replacing an existing
 * file, the second switches the dialog off around WriteExportFile and restores it and the bar on
 * every exit. The static helpers build buttons and fill, check and read checkable lists.
 */
#include "dialogs/Exportdialog.h"

#include <filesystem>

#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/Dialogs.h"
#include "session/Exportdata.h"
#include "rtl/Scopeguard.h"

namespace {
const char* const kFileFilter = "Data files (*.txt);;All files (*.*)";
}

QPushButton* TExportDialog::Button(const char* caption, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    // With autoDefault off, a focused button does not become the default, so Close, set as default
    // in SetDataGroup, stays the one that Enter presses.
    button->setAutoDefault(false);
    return button;
}

QHBoxLayout* TExportDialog::CheckAndClearButtons(QWidget* parent, QPushButton*& checkAll, QPushButton*& clearAll)
{
    checkAll = Button("Check all", parent);
    clearAll = Button("Clear all", parent);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(checkAll);
    buttons->addWidget(clearAll);
    return buttons;
}

void TExportDialog::FillList(QListWidget* list, const std::vector<std::string>& texts)
{
    list->clear();
    for (const std::string& text : texts) {
        auto* item = new QListWidgetItem(QString::fromStdString(text), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Every new item starts unchecked; callers set the marks afterwards.
        item->setCheckState(Qt::Unchecked);
    }
}

QStringList TExportDialog::CheckedTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) texts << list->item(i)->text();
    return texts;
}

void TExportDialog::CheckTexts(QListWidget* list, const QStringList& texts)
{
    // Items are only ever checked here: unnamed items keep their state, and the match is exact and
    // case-sensitive.
    for (int i = 0; i < list->count(); ++i)
        if (texts.contains(list->item(i)->text())) list->item(i)->setCheckState(Qt::Checked);
}

void TExportDialog::CheckList(QListWidget* list, bool checked)
{
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

TExportDialog::TExportDialog(QWidget* owner, const char* caption, const char* fileCaption, const char* defaultFile)
    : QDialog(owner), Caption(caption)
{
    setWindowTitle(caption);

    auto* fileGroup = new QGroupBox(fileCaption, this);
    FileNameEdit = new QLineEdit(QDir(QDir::homePath()).filePath(defaultFile), fileGroup);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    BrowseBtn = Button("&Browse", fileGroup);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    auto* fileLayout = new QHBoxLayout(fileGroup);
    fileLayout->addWidget(FileNameEdit, 1);
    fileLayout->addWidget(BrowseBtn);
    // Kept so that SetDataGroup can place it first in the layout.
    FileGroup = fileGroup;

    ChooseFile = [this](const QString& start) {
        QFileDialog dialog(this, QString(), start, kFileFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // StartExport already asks before replacing a file, so the file dialog does not ask as
        // well.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.selectFile(start);
        // A cancel or an empty selection gives an empty string, which BrowseBtnClick treats as
        // keeping the current name.
        if (gui::ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };
    connect(BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtnClick(); });
}

void TExportDialog::SetDataGroup(QWidget* dataGroup)
{
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    ExportBtn = Button("&Export", this);
    ExportBtn->setObjectName(QStringLiteral("ExportBtn"));
    CloseBtn = new QPushButton("&Close", this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ExportBtn);
    buttons->addWidget(CloseBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FileGroup);
    layout->addWidget(dataGroup, 1);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);

    connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
    // accept ends the dialog through done, which the derived dialog may override.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TExportDialog::BrowseBtnClick()
{
    // SetChooseFile can install an empty function, and then Browse does nothing.
    if (!ChooseFile) return;
    const QString chosen = ChooseFile(FileNameEdit->text());
    if (!chosen.isEmpty()) FileNameEdit->setText(chosen);
}

bool TExportDialog::StartExport(const std::string& fileName)
{
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    // If exists reports an error, the file counts as absent and no question is asked.
    std::error_code ignored;
    return !std::filesystem::exists(fileName, ignored) || ConfirmReplace(fileName, Caption);
}

TExportEnd TExportDialog::FinishExport(const std::string& fileName,
                                       const std::function<bool(rtl::TTextSink& sink)>& write)
{
    // Switching off the dialog disables every child, Close included, so events that run during the
    // write cannot start a second export.
    setEnabled(false);
    // The guard runs on a return or a raise, so the dialog never stays off.
    const rtl::TScopeGuard enable([this] {
        setEnabled(true);
        ProgressBar->setRange(0, 100);
        ProgressBar->setValue(0);
    });
    return WriteExportFile(fileName, Caption, write);
}
