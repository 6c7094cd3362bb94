#include "app/Containerview.h"

#include <QAction>
#include <QListWidget>

#include "experiment/Experiment.h"
#include "app/Main.h"
#include "app/Toolicons.h"

namespace {
// The list image of an item (0 not analysed, 1 analysed), as the window keeps it.
constexpr int ImageRole = Qt::UserRole + 1;
}  // namespace

TExperiment* TMainFormViewHost::ViewExperiment() { return form_.Experiment.get(); }

int TMainFormViewHost::ActiveAnalysisType() const { return form_.ActiveAnalysisType(); }

int TMainFormViewHost::UnitItemsCount(int kind) const
{
    const QListWidget* list = form_.ListViewOfAnalysisType(kind);
    return list != nullptr ? list->count() : 0;
}

int TMainFormViewHost::SelectedUnitItem(int kind) const
{
    const QListWidget* list = form_.ListViewOfAnalysisType(kind);
    if (list == nullptr || list->selectedItems().isEmpty()) return -1;
    return list->row(list->selectedItems().first());
}

TDataUnit* TMainFormViewHost::UnitOfItem(int kind, int item) const
{
    const QListWidget* list = form_.ListViewOfAnalysisType(kind);
    if (list == nullptr || item < 0 || item >= list->count()) return nullptr;
    return form_.Experiment->FindDataUnit(kind, list->item(item)->text().toStdString());
}

void TMainFormViewHost::SetUnitItemImage(int kind, int item, int image)
{
    QListWidget* list = form_.ListViewOfAnalysisType(kind);
    if (list == nullptr || item < 0 || item >= list->count()) return;
    list->item(item)->setData(ImageRole, image);
    list->item(item)->setIcon(ListBoxImage(image));
}

bool TMainFormViewHost::CIButtonDown() const { return form_.CIBtn->isChecked(); }

void TMainFormViewHost::UpdateCommandStates(bool busy) { form_.UpdateCommandStates(busy); }

void TMainFormViewHost::UpdateDependenceCharts(int kind, TDataUnit* unit) { form_.UpdateDependenceCharts(kind, unit); }

void TMainFormViewHost::MarkSelectedUnit(int kind) { form_.MarkSelectedUnit(form_.ListViewOfAnalysisType(kind), kind); }

void TMainFormViewHost::ResetDependenceCharts(int kind) { form_.ResetDependenceCharts(kind); }

void TMainFormViewHost::BuildDependenceSeries(int kind) { form_.BuildDependenceSeries(kind); }

void TMainFormViewHost::ClearProgressList() { form_.ProgressListBox->clear(); }

int TMainFormViewHost::AddProgressMessage(const std::string& text, int line)
{
    return form_.AddProgressMessage(text, line);
}

bool TContainerViewFormLink::IsVisible() const { return view_.isVisible(); }
