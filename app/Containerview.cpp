/*
 * Connects the main window and its analysis-info view in both directions. TMainFormViewHost
 * answers the view's questions from the window's lists, experiment, dependence panel and progress
 * list, and TContainerViewFormLink passes the window's requests on to the view. TInfoWindow owns
 * the host, the view and its own link, and routes the commands through Bound, which is the own
 * link, a link set with SetLink, or null. Only while the own link is bound does TInfoWindow place,
 * show or hide its view itself.
 */
#include "app/Containerview.h"

#include <QListWidget>

#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "app/Dependencepanel.h"
#include "app/Main.h"
#include "app/Progresswriter.h"
#include "app/Unitlists.h"
#include "app/Windowparts.h"

TExperiment* TMainFormViewHost::ViewExperiment()
{
    return Form.Experiment();
}

std::optional<AnalysisKind> TMainFormViewHost::ActiveAnalysisType() const
{
    return Form.Parts().Lists.ActiveAnalysisType();
}

int TMainFormViewHost::SelectedUnitItem(AnalysisKind kind) const
{
    const QListWidget* list = Form.Parts().Lists.ListViewOfAnalysisType(kind);
    // -1 means no list for the kind or nothing selected; only the first selected item counts.
    if (list == nullptr || list->selectedItems().isEmpty()) return -1;
    return list->row(list->selectedItems().first());
}

TDataUnit* TMainFormViewHost::UnitOfItem(AnalysisKind kind, int item) const
{
    const QListWidget* list = Form.Parts().Lists.ListViewOfAnalysisType(kind);
    // An item out of range or a missing list gives null; otherwise the unit is looked up by the
    // item's text as its name.
    if (list == nullptr || item < 0 || item >= list->count()) return nullptr;
    return Form.Experiment()->FindDataUnit(kind, list->item(item)->text().toStdString());
}

void TMainFormViewHost::UpdateCommandStates(bool busy)
{
    if (busy) {
        // A repeated true keeps the one scope already held.
        if (LongWork == nullptr) LongWork = std::make_unique<TMainForm::TBusyScope>(Form);
        return;
    }
    // A false releases the scope held since the true; only when none is held does it update the
    // commands directly.
    if (LongWork != nullptr)
        LongWork.reset();
    else
        Form.UpdateCommandStates(false);
}

void TMainFormViewHost::UpdateDependenceCharts(AnalysisKind kind, TDataUnit* unit)
{
    Form.Parts().Dependence.UpdateDependenceCharts(kind, unit);
}

void TMainFormViewHost::MarkSelectedUnit(AnalysisKind kind)
{
    Form.Parts().Dependence.MarkSelectedUnit(kind);
}

void TMainFormViewHost::BuildDependenceSeries(AnalysisKind kind)
{
    Form.Parts().Dependence.BuildDependenceSeries(kind);
}

void TMainFormViewHost::ClearProgressList()
{
    Form.Parts().Progress.Clear();
}

int TMainFormViewHost::AddProgressMessage(const std::string& text, int line)
{
    return Form.Parts().Progress.AddProgressMessage(text, line);
}

bool TContainerViewFormLink::IsVisible() const
{
    return View.isVisible();
}

// Members start in declaration order: the host exists before the view is handed its pointer, and
// the view before the link that refers to it; Bound starts at the own link.
TInfoWindow::TInfoWindow(TMainForm& form)
    : Host(std::make_unique<TMainFormViewHost>(form)),
      View(new TDataContainerViewForm(Host.get(), &form)),
      OwnLink(std::make_unique<TContainerViewFormLink>(*View)),
      Bound(OwnLink.get())
{
}

TInfoWindow::~TInfoWindow()
{
    // Bound is cleared before the view it may reach is deleted.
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
    // Only the window's own view is placed and shown here; a view bound through SetLink is just
    // refreshed.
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

void TInfoWindow::BeforeImport()
{
    if (Bound == nullptr) return;
    Bound->ClearView();
    // A view bound through SetLink is cleared but not hidden.
    if (Bound == OwnLink.get()) View->hide();
}

void TInfoWindow::LetGoOfUnit()
{
    if (Bound != nullptr) Bound->ClearView();
}

void TInfoWindow::TakeAnalysisWindowsOfInitialUnit(TExperiment& experiment, AnalysisKind kind)
{
    TDataUnit* unit = experiment.FindDataUnit(kind, InitialDataUnitName);
    // A kind without an initial unit leaves the view's windows as they are.
    if (unit == nullptr) return;
    for (int i = 0; i < unit->GetContainersCount(); ++i) {
        const std::string name = unit->GetContainerName(i);
        const TFluorDataSet* set = unit->FindContainer(name)->DataSet.get();
        // Containers without a data set are skipped.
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
        // Without a view the data set keeps its own window but still rebuilds its arrays.
        if (AnalysisWindow(kind, name, start, end)) ds->SetAnalysisWindow(start, end);
        ds->UpdateArrays();
    }
}
