/*
 * Runs the options dialog and applies its result. EditOptions returns changes only when the dialog
 * is accepted, and ApplyOptionsChanges acts on them together with the options record the dialog
 * was bound to.
 */
#include "app/Optionscommand.h"

#include <QDialog>

#include <array>
#include <cstddef>

#include "app/Containerview.h"
#include "app/Dependencepanel.h"
#include "app/Unitlists.h"
#include "dialogs/Optionsdlg.h"
#include "session/Optionsinfo.h"
#include "session/Tdsinfo.h"
#include "experiment/Experiment.h"
#include "experiment/fitcore/Basecriterion.h"
#include "flow/Flowcalculator.h"
#include "gui/Dialogs.h"
#include "views/Teskdatasetframe.h"

std::optional<TOptionsChanges> EditOptions(QWidget* parent, const TWindowParts& parts)
{
    TOptionsDlgForm form(parent);
    TOptionsDlgBinding binding;
    binding.OptionsInfo = &parts.Options;
    const TTeskDataSetFrame& frame = parts.Frame;
    TExperiment& experiment = parts.Experiment;
    // The sliding range is written into the options record before the dialog opens, so it stays
    // there even if the dialog is cancelled. Without a sample reader, the binding gets no
    // calculator.
    if (experiment.SampleCalculator->GetFlowSource() != nullptr && frame.HoldsRange(views::TRangeKind::Sliding)) {
        parts.Options.SlidingRangeBegin = frame.GetSlidingRangeBegin();
        parts.Options.SlidingRangeEnd = frame.GetSlidingRangeEnd();
        binding.SampleCalculator = experiment.SampleCalculator.get();
        form.SetBurstsCountAndChannelSet(frame.SelectedBursts()->Count(), parts.DataSetInfo.ActiveChannelsSet);
    }
    form.Bind(binding);
    if (gui::ExecDialog(form) != QDialog::Accepted) return std::nullopt;
    return form.Changes();
}

void ApplyOptionsChanges(const TWindowParts& parts, const TOptionsChanges& changes)
{
    TExperiment& experiment = parts.Experiment;
    TUnitLists& lists = parts.Lists;
    const PerKind<TUnitsDiscard> discard = UnitsToDiscard(changes);
    // Kinds with nothing to delete, or with no units, are skipped, so their lists, charts and the
    // info window stay untouched.
    for (const auto [kind, d] : discard) {
        if (!d.DeleteUnits || experiment.GetDataUnitsCount(kind) == 0) continue;
        experiment.ClearDataUnits(kind);
        lists.Clear(kind);
        if (d.ResetChart) parts.Dependence.ResetDependenceCharts(kind);
        // The analysis-info window showed a unit that is gone.
        if (kind == lists.ActiveAnalysisType() && parts.Info.IsVisible())
            parts.Info.Refresh(lists.ActiveHasSelection());
    }
    // The criterion takes the probability from the options record, and only when a criterion
    // exists.
    if (changes.CIChanged && experiment.Criterion != nullptr)
        experiment.Criterion->CIProbability = parts.Options.CIProbability;
}
