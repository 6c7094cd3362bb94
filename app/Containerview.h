#pragma once
// The main window's side of the analysis-info window (the data-container
// view): what the view asks of the window (its host), and what the window's
// commands ask of the view (the link).

#include <memory>

#include "app/Containerviewlink.h"
#include "views/Datacontainerviewformunit.h"

class QRect;
class TDataUnit;
class TExperiment;
class TMainForm;

class TMainFormViewHost : public TDataContainerViewHost {
public:
    explicit TMainFormViewHost(TMainForm& form) : Form(form) {}

    TExperiment* ViewExperiment() override;
    int ActiveAnalysisType() const override;
    int UnitItemsCount(int kind) const override;
    int SelectedUnitItem(int kind) const override;
    TDataUnit* UnitOfItem(int kind, int item) const override;
    void SetUnitItemImage(int kind, int item, int image) override;
    bool CIButtonDown() const override;
    void UpdateCommandStates(bool busy) override;
    void UpdateDependenceCharts(int kind, TDataUnit* unit) override;
    void MarkSelectedUnit(int kind) override;
    void ResetDependenceCharts(int kind) override;
    void BuildDependenceSeries(int kind) override;
    void ClearProgressList() override;
    int AddProgressMessage(const std::string& text, int line) override;

private:
    TMainForm& Form;
};

class TContainerViewFormLink : public TContainerViewLink {
public:
    explicit TContainerViewFormLink(TDataContainerViewForm& view) : View(view) {}

    bool IsVisible() const override;
    void ClearView() override { View.ClearView(); }
    void ShowSelectedUnit() override { View.ShowSelectedUnit(); }
    int GetStartChannel(int kind, const std::string& containerName) const override
    {
        return View.GetStartChannel(kind, containerName);
    }
    int GetEndChannel(int kind, const std::string& containerName) const override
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
    // Before an import (closes the view) or a configuration (hides and
    // clears it): it shows units of the measurement about to be replaced.
    void BeforeImport(bool importMode);
    // The view takes the analysis window of every container of the kind's
    // initial unit from its data set.
    void TakeAnalysisWindowsOfInitialUnit(TExperiment& experiment, int kind);
    // The analysis window of the container; false without a view.
    bool AnalysisWindow(int kind, const std::string& container, int& start, int& end) const;
    // Copies the analysis window of every container of the unit into its
    // data set and lets the data set size its arrays.
    void CopyAnalysisWindow(int kind, TDataUnit* unit) const;

private:
    std::unique_ptr<TMainFormViewHost> Host;
    TDataContainerViewForm* View = nullptr;
    std::unique_ptr<TContainerViewFormLink> OwnLink;
    TContainerViewLink* Bound = nullptr;
};
