#pragma once
// The main window's side of the analysis-info window (the data-container
// view): what the view asks of the window (its host), and what the window's
// commands ask of the view (the link).

#include "app/Containerviewlink.h"
#include "views/Datacontainerviewformunit.h"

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
