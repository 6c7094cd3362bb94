#pragma once
// The main window's commands as widgets: the menus, the tool bar with its
// drop-down generation buttons, and applying the enabling rule's answer to
// them. Everything is made from the command table (Commandtable.h); the
// handlers are the window's.

#include <QObject>

#include <array>

#include "app/rules/Commandtable.h"
#include "framework/Analysiskinds.h"

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;
class QToolButton;

class TMainCommands : public QObject {
    Q_OBJECT
public:
    // Builds the menu bar and the tool bar of `window`; the commands run
    // `handlers`.
    TMainCommands(QMainWindow& window, TCommandHandlers& handlers);

    QAction* Action(TCommand command) const { return Actions[static_cast<std::size_t>(command)]; }
    bool IsChecked(TCommand command) const;
    void SetChecked(TCommand command, bool checked);

    // Every command's enabled state from the rule; the View menu's second
    // and third chart items follow the active page. `busy` holds a
    // drop-down button's mode.
    void Apply(const TCommandStates& states, bool busy);

    // What the drop-down generation button of a kind runs on a click.
    TGenerationMode GenerationMode(AnalysisKind kind) const;
    // The button takes the mode's image and click action; the mode's item
    // is checked.
    void SetGenerationMode(AnalysisKind kind, TGenerationMode mode);

private:
    // The drop-down generation buttons of the SlidingGenerationKinds with the two
    // radio items of their menus.
    struct TGenerationButton {
        QToolButton* Button = nullptr;
        QAction* InitialItem = nullptr;
        QAction* SlidingItem = nullptr;
        int InitialImage = 0;
        int SlidingImage = 0;
        TGenerationMode Mode = TGenerationMode::Initial;
    };

    void CreateMenus(QMainWindow& window);
    void CreateToolBar(QMainWindow& window);
    void AddGenerationButton(AnalysisKind kind);
    void AddButton(TCommand command);

    TCommandHandlers& Handlers;
    std::array<QAction*, CommandCount> Actions{};
    PerKind<TGenerationButton> GenerationButtons;
    QToolBar* ToolBar1 = nullptr;
};
