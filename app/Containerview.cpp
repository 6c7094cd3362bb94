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

TExperiment* TMainFormViewHost::ViewExperiment() { return Form.Experiment.get(); }

int TMainFormViewHost::ActiveAnalysisType() const { return Form.ActiveAnalysisType(); }

int TMainFormViewHost::UnitItemsCount(int kind) const
{
    const QListWidget* list = Form.ListViewOfAnalysisType(kind);
    return list != nullptr ? list->count() : 0;
}

int TMainFormViewHost::SelectedUnitItem(int kind) const
{
    const QListWidget* list = Form.ListViewOfAnalysisType(kind);
    if (list == nullptr || list->selectedItems().isEmpty()) return -1;
    return list->row(list->selectedItems().first());
}

TDataUnit* TMainFormViewHost::UnitOfItem(int kind, int item) const
{
    const QListWidget* list = Form.ListViewOfAnalysisType(kind);
    if (list == nullptr || item < 0 || item >= list->count()) return nullptr;
    return Form.Experiment->FindDataUnit(kind, list->item(item)->text().toStdString());
}

void TMainFormViewHost::SetUnitItemImage(int kind, int item, int image)
{
    QListWidget* list = Form.ListViewOfAnalysisType(kind);
    if (list == nullptr || item < 0 || item >= list->count()) return;
    list->item(item)->setData(ImageRole, image);
    list->item(item)->setIcon(ListBoxImage(image));
}

bool TMainFormViewHost::CIButtonDown() const { return Form.CIBtn->isChecked(); }

void TMainFormViewHost::UpdateCommandStates(bool busy) { Form.UpdateCommandStates(busy); }

void TMainFormViewHost::UpdateDependenceCharts(int kind, TDataUnit* unit) { Form.UpdateDependenceCharts(kind, unit); }

void TMainFormViewHost::MarkSelectedUnit(int kind) { Form.MarkSelectedUnit(Form.ListViewOfAnalysisType(kind), kind); }

void TMainFormViewHost::ResetDependenceCharts(int kind) { Form.ResetDependenceCharts(kind); }

void TMainFormViewHost::BuildDependenceSeries(int kind) { Form.BuildDependenceSeries(kind); }

void TMainFormViewHost::ClearProgressList() { Form.ProgressListBox->clear(); }

int TMainFormViewHost::AddProgressMessage(const std::string& text, int line)
{
    return Form.AddProgressMessage(text, line);
}

bool TContainerViewFormLink::IsVisible() const { return View.isVisible(); }
