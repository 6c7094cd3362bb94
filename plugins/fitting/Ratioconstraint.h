#pragma once
// The ratio constraint ("Ratio"): during a fit it keeps
//   r = (Sum(List1) - Sum(List2)) / (Sum(List3) - Sum(List4))
// on one side of a bound. A proposal that violates it is withdrawn for every
// fitted parameter it involves, so those parameters keep their current
// values for that trial.
//
// Models create and configure ratio constraints through storage nodes; the
// configuration dialog (Rcconfigdlg.h) is built only when a user asks for it,
// so the constraint itself works in a process without a display.

#include <string>
#include <vector>

#include "framework/Baseconstraint.h"
#include "framework/Parameters.h"
#include "rtl/Stringlist.h"

// Parameters of one sum: borrowed from the owning model, in sum order.
using TRatioParameterList = std::vector<TParameter*>;

class TRatioConstraint : public TBaseConstraint {
public:
    // The text stored under "Formula=" for a reader of the stored tree; never read back.
    static constexpr const char* FormulaText = "(Sum(List1) - Sum(List2))/(Sum(List3) - Sum(List4))";

    TRatioConstraint() = default;

    TRatioParameterList List1;
    TRatioParameterList List2;
    TRatioParameterList List3;
    TRatioParameterList List4;
    // false: "LessThan" (r < RightSideValue); true: "MoreThan" (r > RightSideValue).
    bool Operation = false;
    double RightSideValue = 0.0;

    std::string GetType() const override { return "Ratio"; }

    // Clears the flag of every fitted member of the four lists (once per list
    // it is in) when the proposed values violate the constraint.
    void Check(bool flags[], const double values[]) override;
    // Whether the values satisfy the constraint. With List3 and List4 both
    // empty the ratio is S1 - S2. Equality satisfies neither operation, and a
    // ratio that is no finite number (denominator zero, or sums that
    // overflow) satisfies no bound: a proposal whose ratio cannot be
    // evaluated cannot be shown to keep it, so it is refused like any other
    // violation and the fit stays on the last point where the ratio existed.
    bool Holds(const double values[]) const;

    // Shows the configuration dialog modally and returns its result (rtl's
    // mrOk or mrCancel). A process without a QApplication cannot show a
    // window: mrCancel, and nothing changes.
    int ExecuteConfigDlg() override;

    // Adds, after the base's lines, "Formula=", "Operation=",
    // "RightSideValue=" ('.' decimal) and "List1=" .. "List4=" (each name
    // followed by CR LF) to sub-node 0.
    void SaveToDataBase(TDBInfoNode* node) override;
    // Reads those keys from sub-node 0 ("Operation" other than exactly
    // "LessThan" means MoreThan; names that match no parameter are dropped),
    // then the base's part. Everything is read before anything is changed: a
    // missing or unreadable "RightSideValue" raises rtl::EConvertError and
    // leaves the constraint as it was.
    void LoadFromDataBase(TDBInfoNode* node) override;

    // A parameter contributes values[its optimisation index] when that index
    // is not negative, its own Value otherwise.
    static double SumOfList(const TRatioParameterList& list, const double values[]);
    // flags[index] := false for every member with an optimisation index >= 0.
    static void ClearListFlags(const TRatioParameterList& list, bool flags[]);
    // names := the members' names, in list order.
    static void ListToNames(const TRatioParameterList& list, rtl::TStringList& names);
    // list := the parameters named by the lines, in line order; lines that
    // name no parameter of Parameters are dropped.
    void NamesToList(TRatioParameterList& list, const rtl::TStringList& names) const;
    // The first entry of Parameters named exactly `name` (letter case
    // counts); null when none or when no model holds the constraint.
    TParameter* ParameterWithName(const std::string& name) const;
};
