/*
 * Holds the non-template parts of the grid properties: the default read-only binding, the name and
 * read-only sources, how an advanced editor's answer is mapped, the change flags, the two message
 * boxes, and the text conversions of the int, double and boolean kinds.
 */
#include "framework/Property.h"

#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

TProperty::TProperty()
{
    // Until SetReadOnly is called this reads OwnReadOnly, which starts false.
    ReadOnlyFunction = [this] { return DefaultReadOnlyFunction(); };
}

bool TProperty::SetValue(const std::string&)
{
    if (OnChange) OnChange();
    return true;
}

void TProperty::SetName(const std::string& name)
{
    OwnName = name;
    NameSource = &OwnName;
}

void TProperty::SetName(const std::string* source)
{
    NameSource = source;
}

void TProperty::SetReadOnly(bool readOnly)
{
    OwnReadOnly = readOnly;
    // Going through the pointer overload also reinstalls the default function, replacing a closure
    // set by the template SetReadOnly.
    SetReadOnly(&OwnReadOnly);
}

void TProperty::SetReadOnly(const bool* source)
{
    ReadOnlySource = source;
    ReadOnlyFunction = [this] { return DefaultReadOnlyFunction(); };
}

int TProperty::RunAdvancedEditor()
{
    const int result = AdvancedEditorFunction ? AdvancedEditorFunction() : 0;
    // The after-edit result is returned as is, not reduced by 1.
    if (result == 1 && AfterEditFunction) return AfterEditFunction();
    // With no editor set the answer is 0, giving -1; an answer of 2 gives 1.
    return result - 1;
}

void TProperty::MarkChanged()
{
    if (TrackChange) Changed = true;
    if (RecalculateOnChange) RecalculateNeeded = true;
    if (RefreshOnChange) RefreshNeeded = true;
}

void ShowPropertyException(const std::exception& error)
{
    rtl::MessageBox(error.what(), rtl::ApplicationTitle(), rtl::TMsgIcon::Error);
}

void ShowPropertyRangeWarning(const std::string& lower, const std::string& upper)
{
    rtl::MessageBox("The value is invalid!\nIt should be between " + lower + " and " + upper, rtl::ApplicationTitle(),
                    rtl::TMsgIcon::Warning, rtl::TMsgButtons::Ok);
}

TIntProperty::TIntProperty()
{
    OwnMin = DefaultMin;
    OwnMax = DefaultMax;
}

std::string TIntProperty::ToText(const int& value) const
{
    return rtl::IntToStr(value);
}

int TIntProperty::FromText(const std::string& text) const
{
    return rtl::StrToInt(text);
}

TDoubleProperty::TDoubleProperty()
{
    OwnMin = DefaultMin;
    OwnMax = DefaultMax;
}

std::string TDoubleProperty::ToText(const double& value) const
{
    return rtl::FloatToStr(value);
}

double TDoubleProperty::FromText(const std::string& text) const
{
    return rtl::StrToFloat(text);
}

TBooleanProperty::TBooleanProperty()
{
    ValueList.Add("false");
    ValueList.Add("true");
}

std::string TBooleanProperty::ToText(const bool& value) const
{
    return value ? "true" : "false";
}

bool TBooleanProperty::FromText(const std::string& text) const
{
    // Any other text, such as "True" or "1", gives false, so this never raises.
    return text == "true";
}
