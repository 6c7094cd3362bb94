#include "gui/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

bool KeptOnTop(const QWidget& window)
{
    return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Runs `act` on the dialog once its modal loop runs.
void WhenModal(std::function<void(QWidget*)> act)
{
    QTimer::singleShot(0, [act] {
        if (QWidget* modal = QApplication::activeModalWidget()) act(modal);
    });
}

}  // namespace

// A dialog about to open is kept on top while a window kept on top is shown,
// so that it opens above it. A dialog kept for the session gives that hint
// back at its next showing once no such window is shown (it would otherwise
// stay above other programs' windows); a dialog on top by its own choice (a
// message box) keeps it; a dialog already shown is left alone.
TEST(DialogsAboveWindowsOnTop, FollowTheWindowsKeptOnTopThatAreShown)
{
    QWidget mainWindow;
    mainWindow.show();
    QWidget analysisInfo(&mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint);
    QDialog sessionDialog(&mainWindow);
    QDialog ownChoice(&mainWindow);
    ownChoice.setWindowFlag(Qt::WindowStaysOnTopHint);

    gui::KeepAboveWindowsOnTop(&sessionDialog);
    EXPECT_FALSE(KeptOnTop(sessionDialog)) << "no window kept on top is shown";

    analysisInfo.show();
    gui::KeepAboveWindowsOnTop(&sessionDialog);
    EXPECT_TRUE(KeptOnTop(sessionDialog));
    EXPECT_EQ(sessionDialog.parentWidget(), &mainWindow);

    analysisInfo.showMinimized();
    gui::KeepAboveWindowsOnTop(&sessionDialog);
    EXPECT_FALSE(KeptOnTop(sessionDialog)) << "a minimised window covers nothing";

    analysisInfo.showNormal();
    gui::KeepAboveWindowsOnTop(&sessionDialog);
    EXPECT_TRUE(KeptOnTop(sessionDialog));
    analysisInfo.hide();
    gui::KeepAboveWindowsOnTop(&sessionDialog);
    EXPECT_FALSE(KeptOnTop(sessionDialog)) << "the hint is taken back";
    gui::KeepAboveWindowsOnTop(&ownChoice);
    EXPECT_TRUE(KeptOnTop(ownChoice));

    analysisInfo.show();
    sessionDialog.show();
    gui::KeepAboveWindowsOnTop(&sessionDialog);
    EXPECT_FALSE(KeptOnTop(sessionDialog)) << "a shown window cannot change its hints without hiding";
    EXPECT_TRUE(sessionDialog.isVisible());
}

// The modal loop runs with the hint given; the colour dialog answers the
// colour chosen, or nothing when cancelled.
TEST(DialogsAboveWindowsOnTop, ExecDialogAndAskColorRunTheModalLoop)
{
    QWidget analysisInfo(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    analysisInfo.show();

    QDialog dialog(&analysisInfo);
    bool onTopWhileOpen = false;
    WhenModal([&](QWidget* modal) {
        onTopWhileOpen = modal == &dialog && KeptOnTop(dialog);
        dialog.accept();
    });
    EXPECT_EQ(gui::ExecDialog(dialog), QDialog::Accepted);
    EXPECT_TRUE(onTopWhileOpen);

    const struct {
        const char* name;
        bool accept;
        std::optional<QColor> expected;
    } cases[] = {
        {"OK", true, QColor(Qt::red)},
        {"Cancel", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* parent = nullptr;
        bool onTop = false;
        WhenModal([&](QWidget* modal) {
            auto* colours = qobject_cast<QColorDialog*>(modal);
            if (colours == nullptr) return;
            parent = colours->parentWidget();
            onTop = KeptOnTop(*colours);
            colours->setCurrentColor(Qt::red);
            if (c.accept)
                colours->accept();
            else
                colours->reject();
        });
        EXPECT_EQ(gui::AskColor(Qt::blue, &analysisInfo), c.expected);
        EXPECT_EQ(parent, &analysisInfo);
        EXPECT_TRUE(onTop);
    }
}
