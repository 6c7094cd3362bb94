/*
 * Builds a fixed-size About dialog with an icon, the product name, a version line and two
 * read-only notices, plus an OK button that accepts. The version is filled in by FormShow each
 * time the dialog is shown, from the running executable's file version and formatted by
 * AboutVersionText. The dialog is then centred on the primary screen.
 */
#include "app/Aboutbox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "SysLib/Files.h"
#include "app/Toolicons.h"
#include "rtl/Filepaths.h"

// For 2, 5 and 118 this gives "version 2.5 (build 118)".
std::string AboutVersionText(int major, int minor, int release)
{
    return "version " + std::to_string(major) + "." + std::to_string(minor) + " (build " + std::to_string(release) +
           ")";
}

namespace {

// A borderless, read-only text that reads like a label but wraps and can be
// selected and copied.
QPlainTextEdit* NoticeField(const QString& text, QWidget* parent)
{
    auto* field = new QPlainTextEdit(text, parent);
    field->setReadOnly(true);
    field->setFrameShape(QFrame::NoFrame);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A transparent viewport and stylesheet let the panel show through, so the text looks like a
    // label.
    field->viewport()->setAutoFillBackground(false);
    field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    return field;
}

}  // namespace

// The customise hint with only the title hint asks for a title bar without the default window
// buttons.
TAboutDBForm::TAboutDBForm(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("AboutDBForm"));
    setWindowTitle(QStringLiteral("About Tesk Data Analyser"));
    // The size is fixed, so everything the layouts hold must fit in 345 by 309.
    setFixedSize(345, 309);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    icon->setFixedSize(32, 32);

    ProductName = new QLabel(QStringLiteral("Tesk Data Analyser"), panel);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont big = ProductName->font();
    // The name is drawn at 1.4 times the font's size, so a 9-point font becomes 12.6 points.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    ProductName->setFont(big);

    VersionLabel = new QLabel(panel);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));

    auto* noticeLabel = new QLabel(QStringLiteral("About this program:"), panel);
    noticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
    auto* notice1 = NoticeField(
        QStringLiteral("A workbench for single-molecule fluorescence measurements recorded photon by photon "
                       "by time-correlated single-photon counting boards."),
        panel);
    notice1->setObjectName(QStringLiteral("NoticeMemo1"));
    auto* notice2 = NoticeField(
        QStringLiteral("Models, fit criteria, optimisation methods and constraints are plug-ins, found in the "
                       "folder Lib beside the program's folder."),
        panel);
    notice2->setObjectName(QStringLiteral("NoticeMemo2"));

    auto* head = new QHBoxLayout;
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->addWidget(ProductName);
    names->addWidget(VersionLabel);
    // Stretch 1 gives the name column all the width beside the icon.
    head->addLayout(names, 1);

    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addLayout(head);
    panelLayout->addSpacing(8);
    panelLayout->addWidget(noticeLabel);
    // With equal stretch, the two notices share the panel's leftover height.
    panelLayout->addWidget(notice1, 1);
    panelLayout->addWidget(notice2, 1);

    OkBtn = new QPushButton(QStringLiteral("&OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    // As the default button, OK is pressed by Enter.
    OkBtn->setDefault(true);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addWidget(OkBtn, 0, Qt::AlignHCenter);
}

void TAboutDBForm::showEvent(QShowEvent* event)
{
    // The version is read before Qt's own show handling, so it is already in place when the dialog
    // appears.
    FormShow();
    // Centred on the screen, not on the owner.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // With an available area of 1920 by 1040 at the origin, the centre is (959, 519), and
        // subtracting (172, 154) puts the top-left corner at (787, 365).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

void TAboutDBForm::FormShow()
{
    const std::string program = rtl::ExecutableFileName();
    VersionLabel->setText(QString::fromStdString(
        AboutVersionText(GetFileVersionMajor(program), GetFileVersionMinor(program), GetFileVersionRelease(program))));
}
