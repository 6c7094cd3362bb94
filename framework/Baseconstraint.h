#pragma once
// The base class of parameter constraints. Constraint objects are created
// and destroyed only through the constraint loader of a model plug-in.

#include <string>
#include <vector>

#include "framework/Baseobject.h"

class TParameter;

class TBaseConstraint : public TBaseObject {
public:
    // The owning model's fluorescence or anisotropy parameter list (not
    // owned); the constraint resolves the parameter names of its settings
    // through it. Null while no model holds the constraint.
    std::vector<TParameter*>* Parameters = nullptr;

    // The constraint's type name: the constraint loader keys plug-ins by it
    // and a model stores it under "Type=".
    virtual std::string GetType() const = 0;
    // Clears the flag (indexed by optimisation index) of every parameter of
    // its settings that has an optimisation index when the proposed values
    // violate the constraint; never sets a flag. Every constraint says what
    // it holds: there is no constraint that holds nothing.
    virtual void Check(bool flags[], const double values[]) = 0;
    // Lets the user edit the constraint's settings in its own dialog, shown
    // modally; the result is how the dialog closed (rtl's mrOk or mrCancel).
    virtual int ExecuteConfigDlg() = 0;
    std::string GetName() const override { return GetType(); }

    // "Name=" on the node itself; the base object's part goes into sub-node
    // 0, where a constraint's own settings follow. The model creates that
    // sub-node beforehand; a caller that did not gets one made here.
    void SaveToDataBase(TDBInfoNode* node) override
    {
        node->Fields.Add("Name=" + Name);
        TDBInfoNode* settings = node->SubNode(0);
        if (settings == nullptr) settings = node->Add();
        TBaseObject::SaveToDataBase(settings);
    }
    // The name from the node, the base object's part from sub-node 0 (left
    // alone when the node has none).
    void LoadFromDataBase(TDBInfoNode* node) override
    {
        Name = node->Value("Name");
        if (TDBInfoNode* settings = node->SubNode(0)) TBaseObject::LoadFromDataBase(settings);
    }
};
