#pragma once
// The Options command's work beside the window: the options dialog set up
// from the frame's selection, and what the accepted changes do to the
// experiment, the unit lists and their charts. The window then redraws its
// panels and command states.

#include <optional>

#include "app/Windowparts.h"
#include "dialogs/rules/Optionsdlgrules.h"

class QWidget;

// Shows the options dialog over the options record, modal over `parent`.
// With a sample loaded and a sliding range in the frame, the record takes
// that range and the dialog counts its units over the sample and the
// selected bursts. The changes when the user accepted.
std::optional<TOptionsChanges> EditOptions(QWidget* parent, const TWindowParts& parts);

// Deletes the units the changes make stale (see UnitsToDiscard) with their
// list items, resets their kind's chart where the rule says so, and hands a
// changed CI probability to the criterion.
void ApplyOptionsChanges(const TWindowParts& parts, const TOptionsChanges& changes);
