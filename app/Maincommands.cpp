/*
 * Builds the main window's menus and tool bar from the command table and sends each triggered
 * action to the handler function its row names. Each row gets one QAction, stored by command id.
 * Plain tool-bar buttons reuse those actions, so enabling an action also enables its button. Each
 * generation kind instead gets its own drop-down QToolButton with an exclusive Initial/Sliding
 * menu, and its chosen mode is kept in GenerationButtons. CreateMenus has to run before
 * CreateToolBar, and Apply later pushes the rules' answer onto actions, buttons, captions and
 * visibility.
 */
#include "app/Maincommands.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <map>

#include "app/Commandrunner.h"
#include "app/Generationcommand.h"
#include "app/Toolicons.h"
#include "rtl/Scopeguard.h"

namespace {

// Side of a plain tool button in pixels; drop-down generation buttons are 12 pixels wider.
constexpr int ToolButtonSize = 25;

const char* MenuCaption(TCommandMenu menu)
{
    switch (menu) {
    case TCommandMenu::File: return "&File";
    case TCommandMenu::View: return "&View";
    case TCommandMenu::Run: return "&Run";
    case TCommandMenu::Help: return "&Help";
    // Never reached for None or Generation rows, because CreateMenus only asks about real
    // top-level menus.
    default: return "";
    }
}

const char* MenuName(TCommandMenu menu)
{
    switch (menu) {
    case TCommandMenu::File: return "FileMenu";
    case TCommandMenu::View: return "ViewMenu";
    case TCommandMenu::Run: return "RunMenu";
    case TCommandMenu::Help: return "HelpMenu";
    default: return "";
    }
}

// A Run row without a handler heads a generation submenu; the rows with Menu Generation of the
// same kind are placed under it.
bool IsSubmenu(const TCommandRow& row)
{
    return row.Menu == TCommandMenu::Run && row.Handler == nullptr;
}

// "FD" of "GenerateFDMenuItem": what the drop-down items' names start with.
QString GenerationSuffix(const TCommandRow& submenu)
{
    const QString name = QString::fromLatin1(submenu.ObjectName);
    // Drops 8 characters from each end: "GenerateFDMenuItem" has 18, so mid(8, 18 - 16) gives the
    // 2 characters between them.
    return name.mid(8, name.size() - 8 - 8);
}

}  // namespace

// The window is the QObject parent, so this object and its actions are deleted with it. The tool
// bar is built second because its buttons look up actions made by the menus.
TMainCommands::TMainCommands(QMainWindow& window, TCommandHandlers& handlers) : QObject(&window), Handlers(handlers)
{
    setObjectName(QStringLiteral("MainCommands"));
    CreateMenus(window);
    CreateToolBar(window);
}

void TMainCommands::CreateMenus(QMainWindow& window)
{
    // Top menus are created on first use, so they appear on the menu bar in the order of their
    // first rows.
    std::map<TCommandMenu, QMenu*> menus;
    std::map<AnalysisKind, QMenu*> generationMenus;
    for (const TCommandRow& row : CommandTable()) {
        QMenu* menu = nullptr;
        if (row.Menu == TCommandMenu::Generation) {
            // at() throws if the table lists a generation row before its kind's submenu row.
            menu = generationMenus.at(row.Kind.value());
        } else if (row.Menu != TCommandMenu::None) {
            // Taking a reference into the map lets the new menu be stored in the same step.
            QMenu*& top = menus[row.Menu];
            if (top == nullptr) {
                top = window.menuBar()->addMenu(QString::fromLatin1(MenuCaption(row.Menu)));
                top->setObjectName(QString::fromLatin1(MenuName(row.Menu)));
            }
            menu = top;
        }
        // A separator is skipped for a row that has no menu.
        if (row.SeparatorBefore && menu != nullptr) menu->addSeparator();
        const QString name = QString::fromLatin1(row.ObjectName);
        const QString caption = QString::fromLatin1(row.Caption);
        QAction* action = nullptr;
        if (IsSubmenu(row)) {
            QMenu* submenu = menu->addMenu(caption);
            submenu->setObjectName(name);
            generationMenus[row.Kind.value()] = submenu;
            action = submenu->menuAction();
        } else {
            // A row with no menu still gets an action here, so it can be reached through Action(),
            // for example by a tool button.
            action = new QAction(caption, this);
            if (menu != nullptr) menu->addAction(action);
        }
        action->setObjectName(name);
        // Hint and Shortcut are tested by their first character, so they must point to strings,
        // even empty ones.
        if (*row.Hint != '\0') {
            action->setStatusTip(QString::fromLatin1(row.Hint));
            action->setToolTip(QString::fromLatin1(row.Hint));
        }
        if (*row.Shortcut != '\0')
            action->setShortcut(
                QKeySequence::fromString(QString::fromLatin1(row.Shortcut), QKeySequence::PortableText));
        action->setCheckable(row.Checkable);
        if (row.Handler != nullptr) {
            // The lambda captures the function pointer itself, not the table row.
            const TCommandHandler handler = row.Handler;
            connect(action, &QAction::triggered, this, [this, handler] { handler(Handlers); });
        }
        Actions[static_cast<std::size_t>(row.Id)] = action;
    }
    // The view toggles start with every chart shown.
    for (TCommand toggle : {TCommand::MacroTimeCharts, TCommand::FPChart, TCommand::CPChart})
        Action(toggle)->setChecked(true);
}

void TMainCommands::CreateToolBar(QMainWindow& window)
{
    // The tool bar is fixed: it cannot be moved, floated, or hidden through its toggle action.
    ToolBar1 = window.addToolBar(QStringLiteral("Tools"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(19, 19));
    ToolBar1->toggleViewAction()->setEnabled(false);
    // Each layout entry is either a separator marker, a submenu command (which becomes that kind's
    // drop-down button), or a plain button.
    for (TCommand command : ToolBarLayout()) {
        if (command == TCommandSeparator)
            ToolBar1->addSeparator();
        else if (IsSubmenu(CommandRow(command)))
            AddGenerationButton(CommandRow(command).Kind.value());
        else
            AddButton(command);
    }
}

void TMainCommands::AddButton(TCommand command)
{
    // The button shares its menu item's action (and so its enabled state).
    const TCommandRow& row = CommandRow(command);
    QAction* action = Action(command);
    action->setIcon(ToolBarImage(row.Image));
    // The icon shows only on the tool bar; the menu item keeps just its caption.
    action->setIconVisibleInMenu(false);
    ToolBar1->addAction(action);
    // This is the button that addAction created for the action; the name and fixed size are
    // applied to it.
    QWidget* widget = ToolBar1->widgetForAction(action);
    widget->setObjectName(QString::fromLatin1(row.ButtonName));
    widget->setFixedSize(ToolButtonSize, ToolButtonSize);
    // A button with its own caption tells it when the action has no hint.
    if (action->statusTip().isEmpty()) widget->setToolTip(QString::fromLatin1(row.ButtonCaption));
}

void TMainCommands::AddGenerationButton(AnalysisKind kind)
{
    const TGenerationRows rows = GenerationRowsOfKind(kind);
    const TCommandRow& submenu = CommandRow(rows.Menu);
    // operator[] creates this kind's entry in GenerationButtons.
    TGenerationButton& b = GenerationButtons[kind];
    b.InitialImage = CommandRow(rows.Initial).Image;
    b.SlidingImage = CommandRow(rows.Sliding).Image;
    b.Button = new QToolButton(ToolBar1);
    b.Button->setObjectName(QString::fromLatin1(submenu.ButtonName));
    b.Button->setPopupMode(QToolButton::MenuButtonPopup);
    b.Button->setAutoRaise(true);
    b.Button->setIconSize(QSize(19, 19));
    b.Button->setFixedSize(ToolButtonSize + 12, ToolButtonSize);
    // The '&' mnemonic markers are removed so they do not appear in the tooltip and status tip.
    const QString caption = QString::fromLatin1(submenu.Caption).remove(QLatin1Char('&'));
    b.Button->setToolTip(caption);
    b.Button->setStatusTip(caption);

    // The menu is owned by the button and the action group by the menu; the exclusive group keeps
    // exactly one of the two items checked.
    auto* menu = new QMenu(b.Button);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const QString suffix = GenerationSuffix(submenu);
    b.InitialItem = menu->addAction(QStringLiteral("Initial"));
    b.InitialItem->setObjectName(suffix + QStringLiteral("InitialGenetationLMI"));
    b.SlidingItem = menu->addAction(QStringLiteral("Sliding"));
    b.SlidingItem->setObjectName(suffix + QStringLiteral("SlidingGenetationLMI"));
    for (QAction* item : {b.InitialItem, b.SlidingItem}) {
        item->setCheckable(true);
        group->addAction(item);
    }
    b.InitialItem->setIcon(ToolBarImage(b.InitialImage));
    b.SlidingItem->setIcon(ToolBarImage(b.SlidingImage));
    b.Button->setMenu(menu);
    // A drop-down item chosen: the button takes its image and click action,
    // the item is checked, and it runs. The image is an icon made anew,
    // which can fail for memory: then the button keeps its mode and the
    // item that was checked (Qt checked the chosen one already), nothing
    // runs, and the failure ends as the window's steps end theirs.
    for (const TGenerationMode mode : {TGenerationMode::Initial, TGenerationMode::Sliding}) {
        QAction* item = mode == TGenerationMode::Initial ? b.InitialItem : b.SlidingItem;
        connect(item, &QAction::triggered, this, [this, kind, mode] {
            TGenerationButton& button = GenerationButtons[kind];
            const TGenerationMode was = button.Mode;
            // Generation runs only when the step reports success, which means the mode change
            // finished.
            const bool chosen = TCommandRunner::Current().RunWindowStep(TGenerationCommand::NoMemoryToStartText, [&] {
                // If SetGenerationMode throws before Commit is reached, the guard restores the old
                // mode and re-checks the old item.
                rtl::TScopeGuard keepMode([&button, was] {
                    button.Mode = was;
                    (was == TGenerationMode::Initial ? button.InitialItem : button.SlidingItem)->setChecked(true);
                });
                SetGenerationMode(kind, mode);
                keepMode.Commit();
            });
            if (chosen) Handlers.RunGeneration(kind, mode);
        });
    }
    // A plain click on the button runs whichever mode the button currently holds.
    connect(b.Button, &QToolButton::clicked, this,
            [this, kind] { Handlers.RunGeneration(kind, GenerationMode(kind)); });
    // Every button starts in Initial mode; this also sets its first icon and checks the Initial
    // item.
    SetGenerationMode(kind, TGenerationMode::Initial);
    ToolBar1->addWidget(b.Button);
}

bool TMainCommands::IsChecked(TCommand command) const
{
    return Action(command)->isChecked();
}

void TMainCommands::SetChecked(TCommand command, bool checked)
{
    Action(command)->setChecked(checked);
}

TGenerationMode TMainCommands::GenerationMode(AnalysisKind kind) const
{
    return GenerationButtons[kind].Mode;
}

void TMainCommands::SetGenerationMode(AnalysisKind kind, TGenerationMode mode)
{
    TGenerationButton& b = GenerationButtons[kind];
    b.Mode = mode;
    const bool initial = mode == TGenerationMode::Initial;
    // A new icon is made on every change, and this is the step that can fail in the drop-down
    // handler.
    b.Button->setIcon(ToolBarImage(initial ? b.InitialImage : b.SlidingImage));
    (initial ? b.InitialItem : b.SlidingItem)->setChecked(true);
}

void TMainCommands::Apply(const TCommandStates& s, bool busy)
{
    // Every table row's action is enabled from the states, including submenu actions and the
    // actions shared with plain buttons.
    for (const TCommandRow& row : CommandTable()) Action(row.Id)->setEnabled(CommandEnabled(s, row.Id));
    for (AnalysisKind kind : SlidingGenerationKinds) {
        const TGenerationRows rows = GenerationRowsOfKind(kind);
        TGenerationButton& b = GenerationButtons[kind];
        const bool sliding = CommandEnabled(s, rows.Sliding);
        // DropDownMode decides from the current mode, busy, and whether Sliding is allowed.
        // SetGenerationMode runs only when the mode changes, so the icon is rebuilt only when
        // needed.
        const TGenerationMode mode = DropDownMode(b.Mode, busy, sliding);
        if (mode != b.Mode) SetGenerationMode(kind, mode);
        // The button follows the submenu row's state, while its Sliding item follows the Sliding
        // row's state.
        b.Button->setEnabled(CommandEnabled(s, rows.Menu));
        b.SlidingItem->setEnabled(sliding);
    }
    // The FP toggle's caption comes from the states; the CP toggle is hidden rather than disabled.
    Action(TCommand::FPChart)->setText(QString::fromStdString(s.FPChartCaption));
    Action(TCommand::CPChart)->setVisible(s.CPChartVisible);
}
