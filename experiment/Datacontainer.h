#pragma once
// One container of a data unit: its data set, the result parameters of its
// last fit, the criterion value and whether the fit succeeded.

#include <memory>
#include <string>
#include <vector>

#include "experiment/Fluordataset.h"
#include "framework/Parameters.h"

class TDataContainer {
public:
    TDataContainer();
    // Deletes the data set (which detaches it from its model), then the
    // result parameters.
    virtual ~TDataContainer();
    TDataContainer(const TDataContainer&) = delete;
    TDataContainer& operator=(const TDataContainer&) = delete;

    // Fitted without an error since the last reset.
    bool Analyzed = false;
    // Criterion value of the last fit.
    double CriterionValue = 0;
    // Why the last fit failed (its message, without the unit's name that
    // the progress list may add); empty after a fit that ended well and
    // once the result is dropped.
    std::string FitFailure;
    // The result parameters the last fit left on a margin, by name, as its
    // progress line names them; emptied with the result.
    std::vector<std::string> EndedOnMargin;
    std::unique_ptr<TFluorDataSet> DataSet;

    // Appends a new, empty result parameter and returns it.
    TParameter* AddParameter();
    // The first result parameter whose name equals `name` exactly; null when none.
    TParameter* FindParameter(const std::string& name) const;
    // The i-th result parameter; null outside the list.
    TParameter* GetParameter(int i) const;
    int GetParametersCount() const { return static_cast<int>(Parameters.size()); }
    // Deletes the i-th result parameter; nothing outside the list.
    void DeleteParameter(int i);
    void ClearParameters();
    // Exchanges the result parameters with `parameters`: a result made
    // aside takes its place whole, and cannot fail doing so.
    void SwapParameters(std::vector<std::unique_ptr<TParameter>>& parameters) noexcept;

private:
    std::vector<std::unique_ptr<TParameter>> Parameters;
};
