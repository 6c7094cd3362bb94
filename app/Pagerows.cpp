/*
 * Makes a tab control out of checkable tool buttons in an exclusive group, laid out in wrapping
 * rows above a stacked widget. AddPage adds a tab and its page together, so a button's id, its tab
 * index and the page's stack index are the same number. Because of this, a click can switch the
 * stack directly.
 */
#include "app/Pagerows.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/Tabfocus.h"

TPageRows::TPageRows(QWidget* parent) : QWidget(parent)
{
    Group = new QButtonGroup(this);
    Group->setExclusive(true);
    Stack = new QStackedWidget(this);
    Stack->setFrameShape(QFrame::StyledPanel);
    Rows = new QVBoxLayout;
    Rows->setSpacing(0);
    Rows->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(Rows);
    layout->addWidget(Stack, 1);
    setStyleSheet(
        QStringLiteral("TPageRows > QToolButton { border: 1px solid #a8a8a8; border-bottom: none; padding: 2px 5px;"
                       " background: #e4e4e4; margin-right: 1px; }"
                       "TPageRows > QToolButton:checked { background: palette(base); font-weight: bold; }"
                       "TPageRows > QToolButton:disabled { color: #909090; }"));
    // Only a user click reaches here, and clicking the tab already shown emits nothing.
    connect(Group, &QButtonGroup::idClicked, this, [this](int id) {
        if (Stack->currentIndex() == id) return;
        Stack->setCurrentIndex(id);
        emit CurrentChanged(id);
    });
}

int TPageRows::AddPage(QWidget* page, const QString& caption, int rowWidth)
{
    // The index is taken before the tab is stored, so it serves as both the button id and the
    // page's place in the stack.
    const int index = Count();
    auto* tab = new QToolButton(this);
    tab->setText(caption);
    tab->setCheckable(true);
    tab->setFocusPolicy(Qt::TabFocus);
    // A click on it ends the edit it leaves, as a click on a tab bar does.
    gui::ServeAsTab(tab);
    Tabs.push_back(tab);
    Group->addButton(tab, index);
    Stack->addWidget(page);

    // The extra pixel covers the right margin the style sheet gives each tab. With rowWidth 200
    // and tabs 80, 80 and 60 wide, the first two share a row (160), and the third starts a new one
    // because 220 exceeds 200.
    const int width = tab->sizeHint().width() + 1;
    if (LastRow == nullptr || LastRowWidth + width > rowWidth) {
        LastRow = new QHBoxLayout;
        LastRow->setSpacing(0);
        LastRow->setContentsMargins(0, 0, 0, 0);
        LastRow->addStretch(1);
        Rows->addLayout(LastRow);
        LastRowWidth = 0;
    }
    // Each tab goes before the row's trailing stretch, so the tabs stay packed to the left.
    LastRow->insertWidget(LastRow->count() - 1, tab);
    LastRowWidth += width;
    // The first page added becomes the stack's current page, so its tab starts checked.
    if (index == 0) tab->setChecked(true);
    return index;
}

int TPageRows::CurrentIndex() const
{
    return Count() == 0 ? -1 : Stack->currentIndex();
}

void TPageRows::SetCurrentIndex(int index)
{
    // Out-of-range indices and the page already shown are ignored.
    if (index < 0 || index >= Count() || index == Stack->currentIndex()) return;
    Tabs[static_cast<size_t>(index)]->setChecked(true);
    Stack->setCurrentIndex(index);
}

QWidget* TPageRows::Page(int index) const
{
    return Stack->widget(index);
}

QString TPageRows::Caption(int index) const
{
    return Tabs.at(static_cast<size_t>(index))->text();
}
