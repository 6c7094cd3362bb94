#pragma once
// The main window's side of the analysis-info window (the data-container
// view): what the view asks of the window (its host), and what the window's
// commands ask of the view (the link).

#include <memory>

#include "app/Containerviewlink.h"
#include "app/Main.h"
#include "views/Datacontainerviewformunit.h"
#include "framework/Analysiskinds.h"

class QRect;
class TDataUnit;
class TExperiment;
class TMainForm;

class TMainFormViewHost : public TDataContainerViewHost {
public:
    // The view works with the window's parts (Main.h, Parts) and its busy
    // state.
    explicit TMainFormViewHost(TMainForm& form) : Form(form) {}

    TExperiment* ViewExperiment() override;
    std::optional<AnalysisKind> ActiveAnalysisType() const override;
    int SelectedUnitItem(AnalysisKind kind) const override;
    TDataUnit* UnitOfItem(AnalysisKind kind, int item) const override;
    // The view's long work (the regeneration of the sliding units'
    // parameters) begins with true and ends with false: in between the
    // window holds its one busy scope, so that a close waits for the end
    // as during any other long command. A false without a begun work only
    // updates the commands.
    void UpdateCommandStates(bool busy) override;
    void UpdateDependenceCharts(AnalysisKind kind, TDataUnit* unit) override;
    void MarkSelectedUnit(AnalysisKind kind) override;
    void BuildDependenceSeries(AnalysisKind kind) override;
    void ClearProgressList() override;
    int AddProgressMessage(const std::string& text, int line) override;

private:
    TMainForm& Form;
    std::unique_ptr<TMainForm::TBusyScope> LongWork;
};

class TContainerViewFormLink : public TContainerViewLink {
public:
    explicit TContainerViewFormLink(TDataContainerViewForm& view) : View(view) {}

    bool IsVisible() const override;
    void ClearView() override { View.ClearView(); }
    void ShowSelectedUnit() override { View.ShowSelectedUnit(); }
    int GetStartChannel(AnalysisKind kind, const std::string& containerName) const override
    {
        return View.GetStartChannel(kind, containerName);
    }
    int GetEndChannel(AnalysisKind kind, const std::string& containerName) const override
    {
        return View.GetEndChannel(kind, containerName);
    }

private:
    TDataContainerViewForm& View;
};

// The analysis-info window of the main window: the view it creates at
// start (a tool window over the main window, hidden until its command shows
// it) and what the commands ask of the view bound now.
class TInfoWindow {
public:
    explicit TInfoWindow(TMainForm& form);
    ~TInfoWindow();
    TInfoWindow(const TInfoWindow&) = delete;
    TInfoWindow& operator=(const TInfoWindow&) = delete;

    // What the commands ask of the view; null means no view: the data sets
    // keep their own analysis windows.
    TContainerViewLink* Link() const { return Bound; }
    void SetLink(TContainerViewLink* link) { Bound = link; }

    bool IsVisible() const { return Bound != nullptr && Bound->IsVisible(); }
    void Clear();
    void ShowSelectedUnit();
    // Shows the selected unit, or clears the view when none is selected.
    void Refresh(bool unitSelected);
    // The command: a hidden view of its own is placed exactly over `area`
    // and shown, a minimised one restored; then Refresh.
    void ShowFromCommand(const QRect& area, bool unitSelected);
    // Before an import or a configuration the view is closed and lets go of
    // the unit it shows: both delete every unit once the wizard is accepted,
    // and a unit kept would be detached, freed, when the view opens again.
    void BeforeImport();
    // Units are about to be removed: the view, shown or not, lets go of the
    // unit it shows, which may be one of them.
    void LetGoOfUnit();
    // The view takes the analysis window of every container of the kind's
    // initial unit from its data set.
    void TakeAnalysisWindowsOfInitialUnit(TExperiment& experiment, AnalysisKind kind);
    // The analysis window of the container; false without a view.
    bool AnalysisWindow(AnalysisKind kind, const std::string& container, int& start, int& end) const;
    // Copies the analysis window of every container of the unit into its
    // data set and lets the data set size its arrays.
    void CopyAnalysisWindow(AnalysisKind kind, TDataUnit* unit) const;

private:
    std::unique_ptr<TMainFormViewHost> Host;
    TDataContainerViewForm* View = nullptr;
    std::unique_ptr<TContainerViewFormLink> OwnLink;
    TContainerViewLink* Bound = nullptr;
};
