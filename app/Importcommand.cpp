/*
 * Owns the import wizard, made at first use as a child of the window and bound to the record.
 * Before new measurements load, it empties the data-unit lists, their units and the dependence
 * charts.
 */
#include "app/Importcommand.h"

#include <QDialog>

#include "app/rules/Dependencecharts.h"
#include "app/Dependencepanel.h"
#include "app/Unitlists.h"
#include "dialogs/Teskwizard.h"
#include "experiment/Experiment.h"
#include "framework/Analysiskinds.h"
#include "gui/Dialogs.h"

TImportCommand::~TImportCommand()
{
    // The wizard has the window as its Qt parent, so deleting it here also takes it off the
    // window's children.
    delete FWizard;
}

TTeskWizard& TImportCommand::Wizard()
{
    if (FWizard == nullptr) {
        FWizard = new TTeskWizard(&Window);
        FWizard->setObjectName(QStringLiteral("TeskWizard"));
        FWizard->Bind(Parts.DataSetInfo);
    }
    return *FWizard;
}

bool TImportCommand::RunWizard(bool importMode)
{
    TTeskWizard& wizard = Wizard();
    wizard.SetMode(importMode);
    wizard.setWindowTitle(importMode ? QStringLiteral("Tesk Data Wizard") : QStringLiteral("Tesk Data Configuration"));
    wizard.LoadFromDataSetInfo(importMode);
    return gui::ExecDialog(wizard) == QDialog::Accepted;
}

void TImportCommand::ClearDataUnits()
{
    for (AnalysisKind kind : AnalysisKindDisplayOrder) {
        // Kinds whose list is already empty are skipped. Each list, whose items were set from the
        // units, is cleared before the experiment drops those units.
        if (Parts.Lists.Count(kind) == 0) continue;
        Parts.Lists.Clear(kind);
        Parts.Experiment.ClearDataUnits(kind);
    }
    // Every kind in the rebuild order has its chart cleared, even a kind the loop above skipped.
    for (AnalysisKind kind : DependenceRebuildOrder) Parts.Dependence.ClearDependenceChart(kind);
}
