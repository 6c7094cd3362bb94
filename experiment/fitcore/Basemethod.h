#pragma once
// The base class of optimisation methods. The method plug-in derives from
// it; only the criterion plug-in creates and drives methods, through its own
// method loader.
//
// The base runs a whole fit: it checks its inputs, reports progress lines,
// drives the subclass's iteration hooks, evaluates trial points against the
// criterion after the models' range checks, and afterwards computes the
// confidence intervals of the fitted parameters. A subclass supplies the
// numerical step, its standard errors and its type name.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Parameters.h"
#include "rtl/Stringlist.h"

class TBaseCriterion;
class TDBInfoNode;
class TTheoreticalModel;

// The progress sink: line -1 appends a line and returns its index; a line
// index of 0 or more rewrites that line.
using TMessageEvent = std::function<int(const std::string& text, int line)>;

// The lines that close a run ("Done", the final values, the margins, the
// confidence intervals). The run does not write them: its owner writes them
// once it has stored the fit's result, so that they follow everything that
// can still fail.
class TClosingLines {
public:
    // Holds a line, appended (line -1) or rewriting `line`: a line written
    // before the run closed, or one held here, known by the index returned
    // for it. Returns the index the run refers to the line by.
    int Hold(const std::string& text, int line);
    // Writes the lines through `sink` in the order the run made them; their
    // rewrites of the lines written before land where the run wrote those.
    // Nothing without a sink.
    void WriteTo(const TMessageEvent& sink) const;
    bool Empty() const noexcept { return Lines.empty(); }

private:
    struct TLine {
        std::string Text;
        int Line;
    };
    std::vector<TLine> Lines;
    // An appended line is known by HeldBase plus its place, far above any
    // line the sink returns, so that a later rewrite of it changes the text
    // held.
    static constexpr int HeldBase = 1 << 30;
};

class TBaseMethod {
public:
    // The side of a confidence bound: the lower (left) or upper (right) one.
    enum TCIDirection : std::int8_t { ciLeft = -1, ciRight = 1 };

    TBaseMethod();
    virtual ~TBaseMethod();
    TBaseMethod(const TBaseMethod&) = delete;
    TBaseMethod& operator=(const TBaseMethod&) = delete;

    // --- Fields, in layout order ---
    // Set by the experiment's stop command, cleared when a run starts; ends
    // the iteration loop and the confidence-interval loops.
    bool StopFlag = false;
    // Progress sink; empty means silent.
    TMessageEvent OnMessage;
    // Compute confidence intervals after a successful fit (stored setting).
    bool CIAnalysis = false;
    // Confidence-interval algorithm: false from the standard errors, true by
    // the exhaustive search.
    bool CIMethod = false;
    // The fitted parameters (the experiment's list, not owned): entry i is the
    // parameter whose optimisation index is i, so every value array of the
    // method is indexed the same way.
    std::vector<TParameterBase*>* Parameters = nullptr;
    // The criterion's models (not owned).
    std::vector<TTheoreticalModel*>* Models = nullptr;
    // Why the last run stopped; written by subclasses, never read here.
    std::string FinishText;
    // The criterion whose value is minimised (not owned); set through
    // SetCriterion.
    TBaseCriterion* Criterion = nullptr;
    // Range-check result of the current trial point, one flag per fitted
    // parameter; exists between InitMethod and FinishMethod.
    std::unique_ptr<bool[]> ValidFlags;
    // The lowest total criterion value of the run, and the parallel and
    // perpendicular values that belong to it (anisotropy fits).
    double CriterionValue = 0;
    double ParallelValue = 0;
    double PerpendicularValue = 0;
    // The values at the optimum, kept during the exhaustive search only.
    std::unique_ptr<double[]> SavedValues;

    // What a run leaves its owner: made as the run goes and assigned once
    // when it ends, however it ends, so that nothing of an earlier run
    // stands beside it.
    struct TRunResult {
        // The run evaluated the criterion at its final point as the fit's
        // result, and nothing has moved since: the criterion then has its
        // values and lines of the fit's result. False after a run that
        // stopped before (no criterion, no fitted parameter) and after one
        // that failed.
        bool Evaluated = false;
        // The names of the parameters the "Ended on a margin" line names (a
        // model's held one too), also when the run writes no lines; empty
        // after a run that failed. A parameter a model computes from the
        // others is not fitted and is never among them.
        std::vector<std::string> EndedOnMargin;
        // The lines that close the run, up to a failure of its closing steps
        // (a failure of the confidence intervals keeps the fit's "Done").
        TClosingLines ClosingLines;
    };

    // --- Virtual operations, in slot order ---
    virtual std::string GetType() const = 0;
    // Appends the ids of the criterion plug-ins the method serves.
    virtual void GetServedCriterions(rtl::TStringList* list) = 0;
    // Highest order of model derivatives the method needs.
    virtual int GetMaxNeededDerivativeOrder() = 0;
    // Runs one fit (see the class comment); after the final value lines a
    // line names the parameters left on a margin. Those lines ("Done", the
    // final values, the margins) and the confidence intervals' lines close
    // the run: they follow the criterion's evaluation of the final point
    // (EvaluateResult), so a fit that fails there has none, and they wait in
    // the run's record (LastRun) for its owner.
    // No criterion or no fitted parameter: one progress line and nothing
    // else. A failure of a hook, of that evaluation or of the confidence
    // intervals is raised as one rtl::Exception after FinishMethod has run;
    // any other exception (memory that ran out) passes as it is, after
    // FinishMethod too.
    virtual void Execute();
    // The settings dialog; the base has none and answers 2 (cancel).
    virtual int ExecuteConfigDlg() { return 2; }
    // "CIAnalysis=True" or "CIAnalysis=False"; subclasses call the base
    // first and add their settings.
    virtual void SaveToDataBase(TDBInfoNode* node);
    // CIAnalysis becomes true exactly when the stored value is "True".
    virtual void LoadFromDataBase(TDBInfoNode* node);
    // Allocates ValidFlags; subclasses call the base first, then prepare
    // their work arrays. Called again for each refit of the exhaustive search.
    virtual void InitMethod();
    // One optimisation step; false ends the loop.
    virtual bool MethodIteration() = 0;
    // Frees ValidFlags; subclasses write the final point into the parameters
    // and free their arrays first.
    virtual void FinishMethod();
    // Lets pending window messages run (that is how Stop reaches a fit) and
    // answers false; subclasses add their convergence tests.
    virtual bool CanFinish();
    // For every fitted parameter i with NeedsCIAnalysis: the text of -C(i,i)
    // in LeftDeviation and of C(i,i) in RightDeviation, C being the inverse
    // curvature matrix at the fitted point. Raises rtl::Exception when it
    // cannot be computed.
    virtual void GetStandardErrors() = 0;
    // Reacts to a new criterion; nothing in the base.
    virtual void AfterSetCriterion() {}

    // --- Non-virtual operations ---
    // Stores a different criterion and calls AfterSetCriterion.
    void SetCriterion(TBaseCriterion* criterion);
    // The one way a subclass evaluates a trial point: the models' range check
    // (refused coordinates fall back to their old values, in newValues
    // itself), the values into the parameters, the criterion's Calculate.
    // A value strictly below CriterionValue becomes the new lowest value.
    // Returns the criterion's value either way.
    double CalculatePointCriterionValue(const double* oldValues, double* newValues);
    // Every flag set, every model's CheckParameters, then each coordinate
    // whose flag was cleared back to its old value.
    void CheckParametersRange(const double* oldValues, double* newValues);
    // True when every fitted parameter's margins accept its value.
    bool PointParametersInRange(const double* values) const;
    // The criterion's values once the run is over and the models have given
    // back what they held out of the fit: they become the run's values and
    // the final value lines say them, so that the lines show what the fit
    // keeps.
    void ReportKeptValues(double value, double parallel, double perpendicular);
    // The record of the last run; empty before the first.
    const TRunResult& LastRun() const noexcept { return RunResult; }
    // Hands the last run's record to its owner; the method keeps an empty
    // one, so that no later fit takes it for its own.
    TRunResult TakeLastRun() noexcept;

    // The confidence intervals of the fitted parameters by the algorithm
    // CIMethod chooses; exceptions pass to the caller.
    void CalculateConfidentialIntervals();
    // Value -+ sqrt(C(i,i) * CriterionValue) * the criterion's quantile.
    void CIByStandardErrors();
    // Each parameter in turn is fixed and moved away from its optimum, the
    // others refitted, until the criterion reaches the F-test threshold.
    void CIByExhaustiveSearch();
    // A bracket [lower, upper] around the point where the refitted criterion
    // reaches the threshold on the side `direction`; false when none was
    // found before the search passed its limit or could not move.
    bool FindLocalRange(TParameterBase* parameter, int index, double threshold, TCIDirection direction, double& lower,
                        double& upper);
    // Narrows the bracket by bisection and stores the bound text (unless
    // stopped) in LeftDeviation or RightDeviation.
    void GetCIBound(TParameterBase* parameter, int index, double threshold, double& lower, double& upper,
                    TCIDirection direction);

    // Longest loop the base runs on its own: iterations of a fit or refit,
    // steps of a bracket search, halvings of a bracket. Each is far above
    // what a converging fit needs; the caps only make sure no loop hangs.
    static constexpr int MaxIterations = 100000;
    static constexpr int MaxLocalRangeSteps = 10000;
    static constexpr int MaxBoundHalvings = 2000;

protected:
    int ParameterCount() const { return Parameters ? static_cast<int>(Parameters->size()) : 0; }
    // The fit is an anisotropy fit when the first model fits anisotropy.
    bool IsAnisotropyFit() const;
    // Appends (line -1) or rewrites a line; while a run closes, into its
    // closing lines. -1 without a sink.
    int Message(const std::string& text, int line = -1) const;

private:
    // Entries of ValidFlags.
    int ValidFlagCount = 0;
    TRunResult RunResult;
    // While a run closes: the closing lines of its record, where Message
    // puts its lines.
    TClosingLines* Closing = nullptr;

    // The criterion evaluated at the final point as a fit's result (its
    // value, result lines and residuals as after the run), and the run's
    // record says so. A failure of the evaluation passes to the caller.
    void EvaluateResult(TRunResult& run);

    // The value lines with the run's values, or with the values given.
    void WriteValueLines(int lastLine, bool final) const;
    void WriteValueLines(int lastLine, bool final, double total, double parallel, double perpendicular) const;
    // "Ended on a margin: " and every fitted parameter (a model's held one
    // too, at its place) whose value is one of its margins, with the
    // margin's column name ("r1 = -0.200 (Minimum)");
    // empty when none is. A fit ending there found its optimum beyond the
    // margin, which the user may want to widen.
    std::string MarginsText() const;
    // The fitted parameters (a model's held one too, at its place) whose
    // value is one of their margins.
    std::vector<const TParameterBase*> ParametersOnMargin() const;
    // The last of the final value lines of the last run; -1 when none.
    int FinalValueLine = -1;
    // While the parameter at `index` is out of the fit: every other fitted
    // parameter back at its value of the optimum.
    void RestoreOtherParameters(int index);
    // Refits the other parameters at the current point; a failure shows a
    // box with `failureText` and the search goes on.
    void Refit(const std::string& failureText);
    void TakeOutOfFit(TParameterBase* parameter, int index);
    void PutBackIntoFit(TParameterBase* parameter, int index);
    // One side of the exhaustive search of the parameter at `index`.
    void SearchBound(TParameterBase* parameter, int index, double threshold, double chi2min, TCIDirection direction);
};
