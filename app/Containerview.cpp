#include "app/Containerview.h"

#include <QListWidget>

#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "app/Main.h"
#include "app/Toolicons.h"

namespace {
// The list image of an item (0 not analysed, 1 analysed), as the window keeps it.
constexpr int ImageRole = Qt::UserRole + 1;
}  // namespace

TExperiment* TMainFormViewHost::ViewExperiment()
{
    return Form.Experiment();
}

std::optional<AnalysisKind> TMainFormViewHost::ActiveAnalysisType() const
{
    return Form.ActiveAnalysisType();
}

int TMainFormViewHost::UnitItemsCount(AnalysisKind kind) const
{
    const QListWidget* list = Form.ListViewOfAnalysisType(kind);
    return list != nullptr ? list->count() : 0;
}

int TMainFormViewHost::SelectedUnitItem(AnalysisKind kind) const
{
    const QListWidget* list = Form.ListViewOfAnalysisType(kind);
    if (list == nullptr || list->selectedItems().isEmpty()) return -1;
    return list->row(list->selectedItems().first());
}

TDataUnit* TMainFormViewHost::UnitOfItem(AnalysisKind kind, int item) const
{
    const QListWidget* list = Form.ListViewOfAnalysisType(kind);
    if (list == nullptr || item < 0 || item >= list->count()) return nullptr;
    return Form.Experiment()->FindDataUnit(kind, list->item(item)->text().toStdString());
}

void TMainFormViewHost::SetUnitItemImage(AnalysisKind kind, int item, int image)
{
    QListWidget* list = Form.ListViewOfAnalysisType(kind);
    if (list == nullptr || item < 0 || item >= list->count()) return;
    list->item(item)->setData(ImageRole, image);
    list->item(item)->setIcon(ListBoxImage(image));
}

bool TMainFormViewHost::CIButtonDown() const
{
    return Form.IsCIChecked();
}

void TMainFormViewHost::UpdateCommandStates(bool busy)
{
    if (busy) {
        if (LongWork == nullptr) LongWork = std::make_unique<TMainForm::TBusyScope>(Form);
        return;
    }
    if (LongWork != nullptr)
        LongWork.reset();
    else
        Form.UpdateCommandStates(false);
}

void TMainFormViewHost::UpdateDependenceCharts(AnalysisKind kind, TDataUnit* unit)
{
    Form.UpdateDependenceCharts(kind, unit);
}

void TMainFormViewHost::MarkSelectedUnit(AnalysisKind kind)
{
    Form.MarkSelectedUnit(kind);
}

void TMainFormViewHost::ResetDependenceCharts(AnalysisKind kind)
{
    Form.ResetDependenceCharts(kind);
}

void TMainFormViewHost::BuildDependenceSeries(AnalysisKind kind)
{
    Form.BuildDependenceSeries(kind);
}

void TMainFormViewHost::ClearProgressList()
{
    Form.ClearProgressList();
}

int TMainFormViewHost::AddProgressMessage(const std::string& text, int line)
{
    return Form.AddProgressMessage(text, line);
}

bool TContainerViewFormLink::IsVisible() const
{
    return View.isVisible();
}

TInfoWindow::TInfoWindow(TMainForm& form)
    : Host(std::make_unique<TMainFormViewHost>(form)),
      View(new TDataContainerViewForm(Host.get(), &form)),
      OwnLink(std::make_unique<TContainerViewFormLink>(*View)),
      Bound(OwnLink.get())
{
}

TInfoWindow::~TInfoWindow()
{
    Bound = nullptr;
    delete View;
}

void TInfoWindow::Clear()
{
    if (IsVisible()) Bound->ClearView();
}

void TInfoWindow::ShowSelectedUnit()
{
    if (IsVisible()) Bound->ShowSelectedUnit();
}

void TInfoWindow::Refresh(bool unitSelected)
{
    if (!IsVisible()) return;
    if (unitSelected)
        Bound->ShowSelectedUnit();
    else
        Bound->ClearView();
}

void TInfoWindow::ShowFromCommand(const QRect& area, bool unitSelected)
{
    if (Bound == OwnLink.get()) {
        if (!View->isVisible()) {
            View->setGeometry(area);
            View->show();
        } else if (View->isMinimized()) {
            View->showNormal();
        }
    }
    Refresh(unitSelected);
}

void TInfoWindow::BeforeImport(bool importMode)
{
    if (Bound == OwnLink.get()) {
        if (!importMode) View->ClearView();
        View->hide();
    } else if (Bound != nullptr && (!importMode || Bound->IsVisible())) {
        Bound->ClearView();
    }
}

void TInfoWindow::TakeAnalysisWindowsOfInitialUnit(TExperiment& experiment, AnalysisKind kind)
{
    TDataUnit* unit = experiment.FindDataUnit(kind, InitialDataUnitName);
    if (unit == nullptr) return;
    for (int i = 0; i < unit->GetContainersCount(); ++i) {
        const std::string name = unit->GetContainerName(i);
        const TFluorDataSet* set = unit->FindContainer(name)->DataSet.get();
        if (set == nullptr) continue;
        View->SetStartChannel(kind, name, set->StartChannelForAnalysis);
        View->SetEndChannel(kind, name, set->GetEndChannelForAnalysis());
    }
}

bool TInfoWindow::AnalysisWindow(AnalysisKind kind, const std::string& container, int& start, int& end) const
{
    if (Bound == nullptr) return false;
    start = Bound->GetStartChannel(kind, container);
    end = Bound->GetEndChannel(kind, container);
    return true;
}

void TInfoWindow::CopyAnalysisWindow(AnalysisKind kind, TDataUnit* unit) const
{
    if (unit == nullptr) return;
    for (int i = 0; i < unit->GetContainersCount(); ++i) {
        const std::string name = unit->GetContainerName(i);
        TFluorDataSet* ds = unit->FindContainer(name)->DataSet.get();
        int start = 0, end = 0;
        if (AnalysisWindow(kind, name, start, end)) {
            ds->SetStartChannelForAnalysis(start);
            ds->SetEndChannelForAnalysis(end);
        }
        ds->UpdateArrays();
    }
}
