#pragma once
// A user at a real display (tools/check-display.sh), opening dialogs from a
// window's popup menu and closing them with real clicks (Xscreen.h). The
// acts of a walk run one after the other from a timer, so that they go on
// inside the modal loops the dialogs run; each waits, up to a few seconds,
// until what it acts on is there: a popup menu, a dialog with its title, a
// button, a tab. Each dialog a walk expects is checked against the window
// manager's stacking: it must be above the window kept on top. A dialog
// that does not close on a click at its button (a click that landed on a
// window above it) is closed by the walk, so that a failure never hangs
// the test.
//
//   TScreenWalk walk(screen, *view);
//   walk.Run(chart, {PopupItem("Customize Markers..."), OnTop("Markers editor"),
//                    ClickButton("Markers editor", "OK")});
//   EXPECT_EQ(walk.Failures, std::vector<std::string>{});

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "Xscreen.h"

struct TScreenAct {
    enum TKind {
        Item,    // right-click the walk's widget, then choose the popup item `Text`
        Above,   // the dialog titled `Dialog` is open, above the window kept on top
        Button,  // click the button `Text` of the dialog `Dialog` (mnemonics aside)
        Tab,     // click the tab `Text` of the dialog `Dialog`
        Cell,    // click cell (Row, Column) of the table `Text` of the dialog `Dialog`
        Do,      // run `Run` once no menu and no dialog is open
    };
    TKind Kind = Item;
    QString Dialog;
    QString Text;
    int Row = 0;
    int Column = 0;
    std::function<void()> Run;
};

inline TScreenAct ScreenAct(TScreenAct::TKind kind, const QString& dialog, const QString& text)
{
    TScreenAct act;
    act.Kind = kind;
    act.Dialog = dialog;
    act.Text = text;
    return act;
}
inline TScreenAct PopupItem(const char* text)
{
    return ScreenAct(TScreenAct::Item, {}, QString::fromUtf8(text));
}
inline TScreenAct OnTop(const QString& dialog)
{
    return ScreenAct(TScreenAct::Above, dialog, {});
}
inline TScreenAct ClickButton(const QString& dialog, const char* text)
{
    return ScreenAct(TScreenAct::Button, dialog, QString::fromUtf8(text));
}
inline TScreenAct ClickTab(const QString& dialog, const char* text)
{
    return ScreenAct(TScreenAct::Tab, dialog, QString::fromUtf8(text));
}
inline TScreenAct ClickCell(const QString& dialog, const char* table, int row, int column)
{
    TScreenAct act = ScreenAct(TScreenAct::Cell, dialog, QString::fromUtf8(table));
    act.Row = row;
    act.Column = column;
    return act;
}
inline TScreenAct Perform(std::function<void()> run)
{
    TScreenAct act = ScreenAct(TScreenAct::Do, {}, {});
    act.Run = std::move(run);
    return act;
}

class TScreenWalk {
public:
    TScreenWalk(const TXScreen& screen, const QWidget& keptOnTop) : Screen(screen), KeptOnTop(keptOnTop)
    {
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Tick(); });
    }

    // Runs the acts with `widget` as the one an Item right-clicks (at its
    // centre). Failures holds what went wrong, one line each.
    void Run(QWidget* widget, std::vector<TScreenAct> acts)
    {
        Target = widget;
        Acts = std::move(acts);
        Next = 0;
        Phase = 0;
        Done = false;
        Failures.clear();
        FirstDialogScreen = QImage();
        ActClock.start();
        Timer.start();
        QElapsedTimer walking;
        walking.start();
        while (!Done) {
            QTest::qWait(20);
            if (!Done && walking.elapsed() > 60000) {
                Fail("the walk did not end");
                CloseEverything();
                Done = true;
            }
        }
        Timer.stop();
    }

    std::vector<std::string> Failures;
    // The screen while the first dialog the walk expected was checked.
    QImage FirstDialogScreen;

private:
    static QString Plain(QString text) { return text.remove(QLatin1Char('&')).trimmed(); }

    // The open modal dialog with this title, shown; null otherwise.
    static QWidget* OpenDialog(const QString& title)
    {
        QWidget* dialog = QApplication::activeModalWidget();
        return dialog != nullptr && dialog->isVisible() && dialog->windowTitle() == title ? dialog : nullptr;
    }

    void Fail(const std::string& what)
    {
        std::string where = "act " + std::to_string(Next + 1);
        if (Next < Acts.size()) {
            const TScreenAct& act = Acts[Next];
            where += " (" + act.Dialog.toStdString() + (act.Dialog.isEmpty() ? "" : " ") + act.Text.toStdString() + ")";
        }
        Failures.push_back(where + ": " + what);
    }

    void Advance()
    {
        ++Next;
        Phase = 0;
        ActClock.restart();
    }

    static void CloseEverything()
    {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        for (int i = 0; i < 10; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) break;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    }

    void Click(const QWidget& widget, QPoint at, unsigned button = 1) { Screen.Click(widget.mapToGlobal(at), button); }

    void Tick()
    {
        if (Done) return;
        if (Next == Acts.size()) {
            // Every dialog the walk opened is closed by the clicks.
            if (QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr) {
                Done = true;
            } else if (ActClock.elapsed() > 3000) {
                QWidget* open = QApplication::activeModalWidget();
                Fail("'" + (open ? open->windowTitle().toStdString() : std::string("a menu")) +
                     "' stayed open after the click that should close it");
                CloseEverything();
                Done = true;
            }
            return;
        }
        if (ActClock.elapsed() > 5000) {
            QWidget* open = QApplication::activeModalWidget();
            Fail("not there within 5 s (open: '" + (open ? open->windowTitle().toStdString() : std::string()) + "')");
            CloseEverything();
            Done = true;
            return;
        }
        const TScreenAct& act = Acts[Next];
        switch (act.Kind) {
        case TScreenAct::Item: DoItem(act); break;
        case TScreenAct::Above: DoAbove(act); break;
        case TScreenAct::Button: DoButton(act); break;
        case TScreenAct::Tab: DoTab(act); break;
        case TScreenAct::Cell: DoCell(act); break;
        case TScreenAct::Do:
            if (QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr) {
                // The act may open a dialog's loop of its own later, never here.
                Advance();
                act.Run();
            }
            break;
        }
    }

    void DoItem(const TScreenAct& act)
    {
        if (Phase == 0) {
            if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) return;
            Click(*Target, Target->rect().center(), 3);
            Phase = 1;
            return;
        }
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible()) return;
        for (QAction* action : menu->actions())
            if (action->text() == act.Text && action->isVisible()) {
                if (!action->isEnabled()) return;
                Click(*menu, menu->actionGeometry(action).center());
                Advance();
                return;
            }
        Fail("the menu has no such item");
        CloseEverything();
        Done = true;
    }

    void DoAbove(const TScreenAct& act)
    {
        QWidget* dialog = OpenDialog(act.Dialog);
        if (dialog == nullptr || Screen.StackingIndex(*dialog) < 0) {
            Phase = 0;
            return;
        }
        // The window manager stacks a window as it maps it; a moment later
        // the stacking is the one the user sees.
        if (Phase == 0) {
            Phase = 1;
            Settled.start();
            return;
        }
        if (Settled.elapsed() < 100) return;
        const int dialogPlace = Screen.StackingIndex(*dialog);
        const int keptOnTopPlace = Screen.StackingIndex(KeptOnTop);
        if (keptOnTopPlace < 0)
            Fail("the window kept on top is not managed");
        else if (dialogPlace < keptOnTopPlace)
            Fail("opened under '" + KeptOnTop.windowTitle().toStdString() + "' (stacking place " +
                 std::to_string(dialogPlace) + " below " + std::to_string(keptOnTopPlace) + ")");
        if (FirstDialogScreen.isNull()) FirstDialogScreen = dialog->screen()->grabWindow(0).toImage();
        Advance();
    }

    void DoButton(const TScreenAct& act)
    {
        QWidget* dialog = OpenDialog(act.Dialog);
        if (dialog == nullptr) return;
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->isEnabled() && Plain(button->text()) == act.Text) {
                Click(*button, button->rect().center());
                Advance();
                return;
            }
    }

    void DoTab(const TScreenAct& act)
    {
        QWidget* dialog = OpenDialog(act.Dialog);
        if (dialog == nullptr) return;
        for (QTabBar* bar : dialog->findChildren<QTabBar*>()) {
            if (!bar->isVisible()) continue;
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabVisible(i) && Plain(bar->tabText(i)) == act.Text) {
                    Click(*bar, bar->tabRect(i).center());
                    Advance();
                    return;
                }
        }
    }

    void DoCell(const TScreenAct& act)
    {
        QWidget* dialog = OpenDialog(act.Dialog);
        if (dialog == nullptr) return;
        auto* table = dialog->findChild<QTableWidget*>(act.Text);
        if (table == nullptr || !table->isVisible() || !table->isEnabled()) return;
        const QRect cell = table->visualRect(table->model()->index(act.Row, act.Column));
        if (!cell.isValid()) return;
        Click(*table->viewport(), cell.center());
        Advance();
    }

    const TXScreen& Screen;
    const QWidget& KeptOnTop;
    QTimer Timer;
    QWidget* Target = nullptr;
    std::vector<TScreenAct> Acts;
    std::size_t Next = 0;
    int Phase = 0;
    bool Done = false;
    QElapsedTimer ActClock;
    QElapsedTimer Settled;
};
