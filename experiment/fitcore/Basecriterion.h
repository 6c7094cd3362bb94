#pragma once
// The base class of fit criteria. The criterion plug-in derives from it; the
// program reaches a criterion through these virtual operations and fields,
// and the optimisation method evaluates trial points through Calculate.
//
// The members are declared in the shared layout order: the method library
// calls the non-virtual Calculate through its own compiled copy on a
// criterion the criterion library made, so both must see the same layout.

#include <string>
#include <utility>
#include <vector>

#include "experiment/fitcore/Basecriterionresiduals.h"
#include "framework/Baseobject.h"
#include "SysLib/Numerics.h"
#include "rtl/Exceptions.h"
#include "rtl/Stringlist.h"

class TFluorDataSet;
class TTheoreticalModel;
class TBaseMethod;
class TMethodsLoader;

// The method loader of the criterion library: created when the library is
// loaded (scanning its method folder), deleted when it is unloaded. Every
// deliverable carries its own copy of this pointer; it stays null outside
// the criterion library, where a criterion has no way to create a method.
extern TMethodsLoader* CriterionMethodsLoader;

// A criterion that compares too few channels to leave one degree of freedom
// is no value: over no channel its sum is 0, which a method would take for a
// perfect fit. The concrete criterion raises this instead; the method refuses
// a trial point that gives it, and at the start or the end of a fit it fails
// the fit. Its message begins with NoDegreesOfFreedom.
class ENoDegreesOfFreedom : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class TBaseCriterion : public TBaseObject {
public:
    // Fit states: between runs, the first evaluation of a run, while the
    // method runs, and while the models finish.
    enum : unsigned char { csIdle = 0, csFirstEvaluation = 1, csMethodRunning = 2, csFinishing = 3 };

    // The method every criterion of the criterion library selects.
    static constexpr const char* DefaultMethodType = "Dampfit";
    // The beginning of the message of ENoDegreesOfFreedom.
    static constexpr const char* NoDegreesOfFreedom = "No degree of freedom left";

    TBaseCriterion();
    // Returns the method through the method loader.
    ~TBaseCriterion() override;

    // --- Fields, in layout order ---
    // The data sets under fit; the experiment's list, not owned.
    std::vector<TFluorDataSet*>* DataSets = nullptr;
    // Probability of the confidence intervals.
    double CIProbability = 0.67;
    unsigned char State = csIdle;
    // Result lines of the last evaluation outside a fit: one per data set,
    // three (total, parallel, perpendicular) for an anisotropy fit. Each
    // line's object is the data set it belongs to, so that a data set finds
    // its own lines whatever its position among the data sets.
    rtl::TStringList ResultLines;
    // The models under fit; the experiment's list, not owned.
    std::vector<TTheoreticalModel*>* Models = nullptr;
    // The optimisation method, created and freed through the method loader.
    TBaseMethod* Method = nullptr;
    // The criterion over all data sets: first a running sum, then the value
    // per remaining degree of freedom. The same for the polarised curves.
    double Value = 0;
    double ParallelValue = 0;
    double PerpendicularValue = 0;
    // Used channels of the last evaluation, less one and less the fitted
    // parameters, for the three values.
    int ValueCount = 0;
    int ParallelCount = 0;
    int PerpendicularCount = 0;
    // Total, parallel and perpendicular value of the data set evaluated last.
    double LastValues[3] = {0, 0, 0};

    std::string GetName() const override { return "Target criterion: " + GetType(); }
    void BuildInfoDescriptor(TInfoDescriptorNode* node) override
    {
        TBaseObject::BuildInfoDescriptor(node);
        node->Caption = "Criterion";
    }
    // "Modified=", "Class=Criterion", "CIProbability=" and the three values
    // under the type name ("<type>=", "<type>Parallel=",
    // "<type>Perpendicular="), each value at the precision of its display
    // text, every number with '.'.
    void SaveToDataBase(TDBInfoNode* node) override;
    // Reads those keys; a missing or unreadable one raises rtl::EConvertError
    // before anything has changed.
    void LoadFromDataBase(TDBInfoNode* node) override;

    // The criterion's type name: the criterion loader keys plug-ins by it and
    // the method puts it into its progress lines.
    virtual std::string GetType() const = 0;
    // Hook for a model entering the fit (SetModels, and the experiment before
    // each container's fit); nothing in the base.
    virtual void SetupModel(TTheoreticalModel* model) {}
    // The whole fit of Models: every model prepares, the method runs (and
    // evaluates its result), every model finishes (also after a failure),
    // and the value is computed again unless the method's result stands.
    // Failures are raised as one rtl::Exception joining their messages; a
    // memory failure among them is raised as it is (a std::bad_alloc), so
    // that the caller can say what ran out of memory.
    virtual void Execute();
    // Adds one data set's share to Value, ParallelValue, PerpendicularValue
    // and the three counts, and writes the data set's own three values.
    // Raises ENoDegreesOfFreedom when the data set leaves none.
    virtual void CalculateDataSetCriterion(TFluorDataSet* dataSet, double values[3]) = 0;
    // Degrees of freedom left with `fitted` parameters; the exhaustive
    // confidence-interval search refuses a result of 0 or less.
    virtual int GetDegreesOfFreedom(int fitted) = 0;
    // The factor of the standard-error confidence intervals at CIProbability.
    virtual long double GetCIQuantile(int fitted) = 0;
    // Appends four sub-nodes to node, always. Unless the criterion is
    // modified, or the data set is not under fit or has no model, the data
    // set's result lines go into them as "name=value" lines: total into
    // sub-node 0, parallel into 1 and perpendicular into 2 for an anisotropy
    // fit, otherwise the one line into sub-node 0.
    virtual void SaveResultsToDataBase(TFluorDataSet* dataSet, TDBInfoNode* node);
    // Appends "name: value" result lines from the lines of sub-nodes 0 to 2;
    // a sub-node that is missing contributes nothing. index is not used.
    virtual void LoadResultsFromDataBase(int index, TDBInfoNode* node);
    // During a fit (states 1 and 2) only the models' curves; otherwise the
    // curves, each attached data set's residuals and their autocorrelation,
    // and the data-changed notifications of data sets and models.
    virtual void CalculateResiduals();
    // Writes one data set's residual curves. The concrete criterion supplies
    // it; the base writes nothing.
    virtual void CalculateDataSetResiduals(TFluorDataSet* dataSet) {}

    // Evaluates the criterion over every data set that has a model, at the
    // models' current parameter values: the values and counts restart,
    // CalculateResiduals, each data set's share (with its result lines
    // outside a fit), then each sum per remaining degree of freedom (the
    // used channels less one and less the fitted parameters: the method's
    // while it runs, FittedParameterCount otherwise; a sum whose count is not
    // above 0 stays as it is). Outside a fit the criterion is updated
    // afterwards.
    void Calculate();
    // Every parameter the fit determines: during a run the fit's list as it
    // stood before the models took out the parameters they hold (the one
    // for the counts, a fraction or contribution that follows from the
    // others), which go back into it when the fit ends; outside a run the
    // method's list and any parameter a model holds for the counts.
    int FittedParameterCount() const;
    // The same for one model: its unfixed parameters (with an anisotropy
    // fit also its unfixed anisotropy parameters), during a run as they
    // stood before the model prepared, so that a point the fit accepted
    // leaves as many degrees of freedom at its end.
    int FittedParameterCountOf(TTheoreticalModel* model) const;
    // Calculate as after a run (state csFinishing: the result lines, the
    // residuals and the update), while the models may still hold their fit
    // state; the state is restored afterwards, also when it raises. The
    // method evaluates its final point so before it says the fit is done.
    void CalculateResult();
    // Stores the model list (nothing when it is the one held), runs
    // SetupModel for each of its models and hands it to the method.
    void SetModels(std::vector<TTheoreticalModel*>* models);
    // Replaces the method by a new one of that type from the method loader,
    // keeping the fit-parameter list. A type no method library provides shows
    // the loader's error box and leaves the criterion without a method.
    void SetMethod(const std::string& type);
    // Hands the method back to the library that made it; Method becomes null.
    void FreeMethod();
    const std::string& GetResultLine(int i) const { return ResultLines.Strings(i); }
    // The positions of the data set's result lines, in order (empty when it
    // has none).
    std::vector<int> ResultLinesOf(const TFluorDataSet* dataSet) const;

    // The autocorrelation of the data set's residual curves from the
    // criterion start on (lag 0 at the criterion start, up to half the
    // criterion channels); zero elsewhere.
    void CalculateResidualAutocorrelation(TFluorDataSet* dataSet);
    // Tells every data set of the model, then the model, that its curves
    // changed.
    static void UpdateDataSets(TTheoreticalModel* model);

private:
    // The model a data set is attached to, among the criterion's models;
    // null when none of them holds it.
    TTheoreticalModel* ModelOfDataSet(const TFluorDataSet* dataSet) const;
    // The counts of FittedParameterCount and FittedParameterCountOf taken
    // when the run began; -1 and empty outside a run.
    void NoteRunParameterCounts();
    void ForgetRunParameterCounts() noexcept;
    static int FreeParameterCountOf(TTheoreticalModel* model);
    int RunParameterCount = -1;
    std::vector<std::pair<const TTheoreticalModel*, int>> RunModelParameterCounts;

    // The residuals' lag sums, with the transform's buffers kept from pass
    // to pass; this criterion's own, so criteria never share them.
    TLagSums ResidualLags;
};
