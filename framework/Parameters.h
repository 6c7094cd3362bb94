#pragma once
// Fit parameters: one free quantity of a theoretical model (TParameter), and
// groups of parameters that the optimiser moves as one variable
// (TParametersGroup). Stored numbers use '.' whatever the user's locale.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Baseobject.h"

// Declared by the model layer; parameters only compare model pointers.
class TTheoreticalModel;

enum class TParameterAnalysisType : std::uint8_t { Fluorescence = 0, Anisotropy = 1, Mixed = 2 };

// The margin a value lies on exactly, as a fit leaves a parameter whose
// optimum lies beyond that margin.
enum class TMarginSide { None, Minimum, Maximum };
// "Minimum", "Maximum"; empty for None.
inline const char* MarginSideName(TMarginSide side)
{
    return side == TMarginSide::Minimum ? "Minimum" : side == TMarginSide::Maximum ? "Maximum" : "";
}

// "Fluorescence", "Anisotropy", or "Mixed" for any other value.
std::string AnalysisTypeText(TParameterAnalysisType type);

class TParameterBase : public TBaseObject {
public:
    TParameterBase() = default;

    // Confidence-interval bounds as number texts in the user's locale, "-"
    // when not found.
    std::string LeftDeviation = "-";
    std::string RightDeviation = "-";
    // Called after the value changed and after the value was loaded.
    std::function<void()> OnValueChange;
    // True while a member of a group; the value is then edited through the group.
    bool InGroup = false;
    // "Simple" for a single parameter, "Group" for a group.
    std::string Kind;
    // Position of the parameter's variable in the optimiser's vector.
    int OptimizationIndex = 0;
    double LeftMargin = 0.0;
    // Not the largest double: 1.7e308 is what stored files hold.
    double RightMargin = 1.7e308;
    double Value = 1.0;
    bool Fixed = false;
    bool NeedsCIAnalysis = false;

    std::string GetName() const override { return Name; }
    // Writes Modified, Name, AnalysisType, Value, Fixed, LeftMargin,
    // RightMargin, LeftDeviation, RightDeviation, NeedsCIAnalysis in that
    // order. rtl::EConvertError when a deviation is neither "-" nor a number.
    void SaveToDataBase(TDBInfoNode* node) override;
    // Reads every key written by SaveToDataBase except AnalysisType (that
    // comes from the model). Nothing is changed unless every key converts;
    // otherwise rtl::EConvertError.
    void LoadFromDataBase(TDBInfoNode* node) override;

    virtual TParameterAnalysisType GetAnalysisType() const = 0;
    virtual void SetAnalysisType(TParameterAnalysisType type) = 0;
    // Each setter stores a changed value and invalidates the parameter; the
    // setters never test the margins (IsInMargins does).
    virtual void SetOptimizationIndex(int index);
    virtual void SetLeftMargin(double margin);
    virtual void SetRightMargin(double margin);
    // Also runs OnValueChange after a change.
    virtual void SetValue(double value);
    virtual void SetFixed(bool fixed);
    virtual void SetNeedsCIAnalysis(bool needs);

    void SetInGroup(bool inGroup);
    bool IsInMargins(double x) const { return LeftMargin <= x && x <= RightMargin; }
    TMarginSide OnMargin() const
    {
        return Value == LeftMargin    ? TMarginSide::Minimum
               : Value == RightMargin ? TMarginSide::Maximum
                                      : TMarginSide::None;
    }
};

class TParameter;

// A new parameter with its name, value and margins, as the models create
// them (owned by the caller until handed to a model).
std::unique_ptr<TParameter> MakeParameter(const std::string& name, double value, double left, double right,
                                          bool fixed = false);
// The same, released to the caller.
TParameter* NewParameter(const std::string& name, double value, double left, double right, bool fixed = false);

class TParameter : public TParameterBase {
public:
    TParameter();

    // The fitted-models list of the model that added the parameter (not
    // owned); derivative indexes are kept per entry of it. Null until set.
    const std::vector<TTheoreticalModel*>* Models = nullptr;
    TParameterAnalysisType AnalysisType = TParameterAnalysisType::Fluorescence;
    // One entry per model of Models, same positions; empty when not assigned.
    std::vector<int> DerivativeIndexes;

    TParameterAnalysisType GetAnalysisType() const override { return AnalysisType; }
    void SetAnalysisType(TParameterAnalysisType type) override { AnalysisType = type; }

    // Sizes the index array to Models when Models is set and no array exists.
    void AssignDerivativeIndexes();
    // The entry of the model's position in Models. A model that is not in
    // Models, or no array assigned, raises rtl::EListError.
    void SetDerivativeIndex(const TTheoreticalModel* model, int index);
    int GetDerivativeIndex(const TTheoreticalModel* model) const;
    void FreeDerivativeIndexes() { DerivativeIndexes.clear(); }

private:
    std::size_t DerivativeSlot(const TTheoreticalModel* model) const;
};

// Parameters linked into one variable of the optimiser. The group does not
// own its members; the first member added defines the group's settings and
// every later member takes them.
class TParametersGroup : public TParameterBase {
public:
    TParametersGroup();

    // Fluorescence or Anisotropy when every member is of that type, Mixed
    // otherwise (also for an empty group).
    TParameterAnalysisType GetAnalysisType() const override;
    // A group's type follows its members.
    void SetAnalysisType(TParameterAnalysisType) override {}
    // Each setter sets the group's own field, then passes the group's value to
    // every member, also when the group's own value did not change.
    void SetOptimizationIndex(int index) override;
    void SetLeftMargin(double margin) override;
    void SetRightMargin(double margin) override;
    void SetValue(double value) override;
    void SetFixed(bool fixed) override;
    void SetNeedsCIAnalysis(bool needs) override;

    // Nothing for null or a member; see the class comment otherwise. The new
    // member's deviations become "-" and it is marked as in a group.
    void AddParameter(TParameter* parameter);
    int ParameterCount() const { return static_cast<int>(FMembers.size()); }
    // rtl::EListError outside the member list.
    TParameter* Parameter(int i) const;
    int ParameterIndex(const TParameter* parameter) const;
    // rtl::EListError when either index is outside the member list.
    void MoveParameter(int from, int to);
    // Removes a member, clearing its in-group mark; returns the position it
    // had, -1 when it was no member (then nothing changes).
    int DeleteParameter(TParameter* parameter);
    const std::vector<TParameter*>& Members() const { return FMembers; }

private:
    std::vector<TParameter*> FMembers;
};
