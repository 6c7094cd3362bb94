#pragma once
// The typed plug-in loaders: models, criteria, constraints and methods, each
// a TObjectsLoader that records what its kind of plug-in offers.

#include <string>

#include "framework/Objectsloader.h"
#include "rtl/Stringlist.h"

class TTheoreticalModel;
class TBaseCriterion;
class TBaseConstraint;
class TBaseMethod;

// Models for the main program: records the analysis kinds each model serves
// and its model code beside its type name.
class TModelsLoader : public TObjectsLoader<TTheoreticalModel> {
public:
    TModelsLoader();

    rtl::TStringList FluorescenceModels;
    rtl::TStringList AnisotropyModels;
    rtl::TStringList AutocorrelationModels;
    rtl::TStringList IATDModels;
    rtl::TStringList FCSModels;
    // One decimal text per registered model, beside Names.
    rtl::TStringList ModelCodes;

    void Clear() override;

protected:
    bool Register(TTheoreticalModel* model) override;
};

class TCriterionsLoader : public TObjectsLoader<TBaseCriterion> {
public:
    TCriterionsLoader();

protected:
    bool Register(TBaseCriterion* criterion) override;
};

// Constraints, carried by every model plug-in.
class TConstraintsLoader : public TObjectsLoader<TBaseConstraint> {
public:
    TConstraintsLoader();

protected:
    bool Register(TBaseConstraint* constraint) override;
};

// The constraint loader of a model library, through which its models create
// and free their constraints: the model plug-in frame creates it when the
// library is attached and deletes it when it is detached. Every deliverable
// carries its own copy of this pointer; it stays null outside a model
// library.
extern TConstraintsLoader* GlobalConstraintsLoader;

// Methods, carried by the criterion plug-in: a method that does not serve
// CriterionId is declined.
class TMethodsLoader : public TObjectsLoader<TBaseMethod> {
public:
    TMethodsLoader();

    // The id of the owning criterion plug-in, set by it after construction.
    std::string CriterionId;
    // Scratch list the probed method fills with the criteria it serves.
    rtl::TStringList ServedCriterions;

protected:
    bool Register(TBaseMethod* method) override;
};
