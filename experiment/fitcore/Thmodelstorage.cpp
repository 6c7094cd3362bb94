// A model in a storage node: its flags, sub-models, parameters and
// constraints. A model writes its own keys around these.

#include <algorithm>
#include <memory>

#include "framework/Baseconstraint.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

namespace {

const char* TrueFalse(bool value)
{
    // These exact strings are what LoadFromDataBase compares against "True".
    return value ? "True" : "False";
}

// Stored constraints say which analysis they belong to; anything but
// "Fluorescence" is the anisotropy analysis's.
bool IsFluorescenceConstraint(const TDBInfoNode* child)
{
    return child->Value("AnalysisType") == "Fluorescence";
}

// Appends to `to` a copy of `from` with everything below it.
void CopyNode(const TDBInfoNode& from, TDBInfoNode* to)
{
    // The children are copied depth first and appended in their order, so `to` ends up with the
    // same shape as `from`.
    to->Fields.Assign(from.Fields);
    for (int i = 0; i < from.SubNodeCount(); ++i) CopyNode(*from.SubNode(i), to->Add());
}

}  // namespace

void TTheoreticalModel::SaveToDataBase(TDBInfoNode* node)
{
    TBaseObject::SaveToDataBase(node);
    // CIAnalysis is always written; the two AutoInit flags only under the conditions that
    // LoadFromDataBase reads them back.
    node->Fields.Add(std::string("CIAnalysis=") + TrueFalse(CIAnalysis));
    if (FluorescenceAnalysis && PropertyWithName("AutoInit") != nullptr)
        node->Fields.Add(std::string("AutoInit=") + TrueFalse(AutoInit));
    if (AnisotropyAnalysis && PropertyWithName("AnisAutoInit") != nullptr)
        node->Fields.Add(std::string("AnisAutoInit=") + TrueFalse(AnisAutoInit));

    // These three nodes are added in this order, and LoadFromDataBase reads them back as sub-nodes
    // 0, 1 and 2.
    TDBInfoNode* subModels = node->Add();
    TDBInfoNode* parameters = node->Add();
    TDBInfoNode* constraints = node->Add();

    for (int i = 0; i < SubModelCount(); ++i) {
        TTheoreticalModel* subModel = SubModel(i);
        TDBInfoNode* child = subModels->Add();
        // A null sub-model still gets an empty child, so the child positions stay those of
        // SubModel(i).
        if (subModel == nullptr) continue;
        subModel->SaveToDataBase(child);
        child->Fields.Add("Type=" + subModel->GetType());
    }

    // Both lists write into one parameters node, fluorescence first, so the anisotropy entries
    // start at the fluorescence count. A grouped parameter stores its index in its group and the
    // group's index. Any other parameter stores its optimization position (-1 when it is not in
    // optimization), with GroupIndex left empty.
    auto saveParameters = [&](std::vector<TParameter*>* list) {
        for (TParameter* parameter : *list) {
            TDBInfoNode* child = parameters->Add();
            parameter->SaveToDataBase(child);
            std::string global;
            std::string group;
            if (parameter->InGroup) {
                if (TParametersGroup* holder = GroupOfParameter(parameter)) {
                    global = rtl::IntToStr(holder->ParameterIndex(parameter));
                    const auto& groups = *ParameterGroups;
                    group = rtl::IntToStr(
                        static_cast<int>(std::find(groups.begin(), groups.end(), holder) - groups.begin()));
                }
            } else if (OptimizationList != nullptr) {
                auto it = std::find(OptimizationList->begin(), OptimizationList->end(),
                                    static_cast<TParameterBase*>(parameter));
                global = rtl::IntToStr(
                    it == OptimizationList->end() ? -1 : static_cast<int>(it - OptimizationList->begin()));
            }
            child->Fields.Add("GlobalIndex=" + global);
            child->Fields.Add("GroupIndex=" + group);
        }
    };
    if (FluorescenceAnalysis && Parameters != nullptr) saveParameters(Parameters);
    if (AnisotropyAnalysis && AnisotropyParameters != nullptr) saveParameters(AnisotropyParameters);

    auto saveConstraints = [&](std::vector<TBaseConstraint*>* list, const char* analysis) {
        for (TBaseConstraint* constraint : *list) {
            TDBInfoNode* child = constraints->Add();
            // Each constraint node starts with an empty sub-node, then Type and AnalysisType, then
            // the constraint's own settings.
            child->Add();
            child->Fields.Add("Type=" + constraint->GetType());
            child->Fields.Add(std::string("AnalysisType=") + analysis);
            constraint->SaveToDataBase(child);
        }
    };
    // The stored constraints of an analysis that is off go back as they came.
    auto saveHeld = [&](bool fluorescence) {
        if (HeldConstraints == nullptr) return;
        for (int i = 0; i < HeldConstraints->SubNodeCount(); ++i) {
            const TDBInfoNode* held = HeldConstraints->SubNode(i);
            if (IsFluorescenceConstraint(held) == fluorescence) CopyNode(*held, constraints->Add());
        }
    };
    // For each analysis, either the live constraints or the held nodes are written, never both.
    if (FluorescenceAnalysis) {
        if (Constraints != nullptr) saveConstraints(Constraints, "Fluorescence");
    } else {
        saveHeld(true);
    }
    if (AnisotropyAnalysis) {
        if (AnisotropyConstraints != nullptr) saveConstraints(AnisotropyConstraints, "Anisotropy");
    } else {
        saveHeld(false);
    }
}

void TTheoreticalModel::DropHeldConstraints(bool fluorescence)
{
    if (HeldConstraints == nullptr) return;
    // Walks backwards, so each Delete shifts only the nodes already visited.
    for (int i = HeldConstraints->SubNodeCount() - 1; i >= 0; --i)
        if (IsFluorescenceConstraint(HeldConstraints->SubNode(i)) == fluorescence) HeldConstraints->Delete(i);
    // An empty holder is freed, so the null checks elsewhere mean "nothing held".
    if (HeldConstraints->SubNodeCount() == 0) HeldConstraints.reset();
}

namespace {

// Sub-node i of a model node; a node that lacks it was not written by a
// model and is refused before anything changes.
TDBInfoNode* Part(TDBInfoNode* node, int i)
{
    TDBInfoNode* part = node->SubNode(i);
    if (part == nullptr) throw rtl::Exception("The stored model settings are incomplete");
    return part;
}

}  // namespace

void TTheoreticalModel::LoadFromDataBase(TDBInfoNode* node)
{
    // All three parts are checked before any state changes, so an incomplete node throws with the
    // model untouched.
    TDBInfoNode* subModels = Part(node, 0);
    TDBInfoNode* parameters = Part(node, 1);
    TDBInfoNode* constraints = Part(node, 2);
    CIAnalysis = node->Value("CIAnalysis") == "True";

    for (int i = 0; i < subModels->SubNodeCount(); ++i) {
        TDBInfoNode* child = subModels->SubNode(i);
        // The sub-model is created by its stored type at position i, then loaded only if one
        // resulted.
        CreateSubModel(child->Value("Type"), i);
        if (TTheoreticalModel* subModel = SubModel(i)) subModel->LoadFromDataBase(child);
    }

    // Fills the parameters the model already has, in list order, from stored children starting at
    // `first`. Fewer stored children throw EListError. An empty or out-of-range GroupIndex adds
    // the parameter to no group.
    auto loadParameters = [&](std::vector<TParameter*>* list, int first) {
        for (std::size_t j = 0; j < list->size(); ++j) {
            TParameter* parameter = (*list)[j];
            TDBInfoNode* child = parameters->SubNode(first + static_cast<int>(j));
            if (child == nullptr) throw rtl::EListError(first + static_cast<int>(j));
            parameter->LoadFromDataBase(child);
            const std::string group = child->Value("GroupIndex");
            if (group.empty() || ParameterGroups == nullptr) continue;
            const int index = rtl::StrToInt(group);
            if (index >= 0 && static_cast<std::size_t>(index) < ParameterGroups->size())
                (*ParameterGroups)[static_cast<std::size_t>(index)]->AddParameter(parameter);
        }
    };
    if (FluorescenceAnalysis) {
        if (PropertyWithName("AutoInit") != nullptr) SetAutoInit(node->Value("AutoInit") == "True");
        loadParameters(Parameters, 0);
    }
    if (AnisotropyAnalysis) {
        if (PropertyWithName("AnisAutoInit") != nullptr) SetAnisAutoInit(node->Value("AnisAutoInit") == "True");
        // Offset by the fluorescence count, matching the order SaveToDataBase wrote.
        loadParameters(AnisotropyParameters, Parameters == nullptr ? 0 : ParameterCount());
    }

    for (int i = 0; i < constraints->SubNodeCount(); ++i) {
        TDBInfoNode* child = constraints->SubNode(i);
        const bool fluorescence = IsFluorescenceConstraint(child);
        // A constraint of an analysis that is off would have no parameters
        // to resolve its settings against and no list that frees it: its
        // stored node is kept instead, for the next save.
        if (!(fluorescence ? FluorescenceAnalysis : AnisotropyAnalysis)) {
            if (HeldConstraints == nullptr) HeldConstraints = std::make_unique<TDBInfoNode>();
            CopyNode(*child, HeldConstraints->Add());
            continue;
        }
        // The constraint is created and linked through the loader before its stored settings are
        // applied.
        TBaseConstraint* constraint =
            fluorescence ? AddConstraint(child->Value("Type")) : AddAnisotropyConstraint(child->Value("Type"));
        constraint->LoadFromDataBase(child);
    }

    // The base object's load comes last, after every part of the model is in place.
    TBaseObject::LoadFromDataBase(node);
}
