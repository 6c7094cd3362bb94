#pragma once
// A click on a tab takes the keyboard focus, as it does on the platform the
// windows were drawn for; Qt's tab bars take it by Tab only. So the edit the
// click leaves ends as leaving it by Tab ends it: its exit handler runs
// before the page changes. When that held a box (a refused text whose box
// waits until the click is over, see TPostedBoxes), the box answers the
// click: the page stays, and the focus can go back to the edit that is
// still shown.
//
// Tool buttons and menus take no focus there either, and do not here: a
// command of theirs that reads an edit applies it first.

class QAbstractButton;

namespace gui {

// Once, after the application object exists: every tab bar of the program,
// and every button made a tab below, takes the focus on a click.
void InstallTabFocus();
// A button that serves as a tab (a page control drawn with buttons).
void ServeAsTab(QAbstractButton* button);

}  // namespace gui
