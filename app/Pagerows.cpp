#include "app/Pagerows.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

TPageRows::TPageRows(QWidget* parent) : QWidget(parent)
{
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    stack_ = new QStackedWidget(this);
    stack_->setFrameShape(QFrame::StyledPanel);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    rows_->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(rows_);
    layout->addWidget(stack_, 1);
    setStyleSheet(QStringLiteral(
        "TPageRows > QToolButton { border: 1px solid #a8a8a8; border-bottom: none; padding: 2px 5px;"
        " background: #e4e4e4; margin-right: 1px; }"
        "TPageRows > QToolButton:checked { background: palette(base); font-weight: bold; }"
        "TPageRows > QToolButton:disabled { color: #909090; }"));
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (stack_->currentIndex() == id) return;
        stack_->setCurrentIndex(id);
        emit CurrentChanged(id);
    });
}

int TPageRows::AddPage(QWidget* page, const QString& caption, int rowWidth)
{
    const int index = Count();
    auto* tab = new QToolButton(this);
    tab->setText(caption);
    tab->setCheckable(true);
    tab->setFocusPolicy(Qt::TabFocus);
    tabs_.push_back(tab);
    group_->addButton(tab, index);
    stack_->addWidget(page);

    const int width = tab->sizeHint().width() + 1;
    if (lastRow_ == nullptr || lastRowWidth_ + width > rowWidth) {
        lastRow_ = new QHBoxLayout;
        lastRow_->setSpacing(0);
        lastRow_->setContentsMargins(0, 0, 0, 0);
        lastRow_->addStretch(1);
        rows_->addLayout(lastRow_);
        lastRowWidth_ = 0;
    }
    lastRow_->insertWidget(lastRow_->count() - 1, tab);
    lastRowWidth_ += width;
    if (index == 0) tab->setChecked(true);
    return index;
}

int TPageRows::CurrentIndex() const { return Count() == 0 ? -1 : stack_->currentIndex(); }

void TPageRows::SetCurrentIndex(int index)
{
    if (index < 0 || index >= Count() || index == stack_->currentIndex()) return;
    tabs_[static_cast<size_t>(index)]->setChecked(true);
    stack_->setCurrentIndex(index);
}

QWidget* TPageRows::Page(int index) const { return stack_->widget(index); }

QString TPageRows::Caption(int index) const { return tabs_.at(static_cast<size_t>(index))->text(); }
