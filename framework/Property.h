#pragma once
// Named values of an analysis object that the property grid reads and edits
// as text. A property reaches its value through closures bound to the owning
// object; bounded kinds test every new value against a lower and an upper
// bound that may follow the owner's variables or be computed on each check.

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "rtl/Exceptions.h"
#include "rtl/Stringlist.h"

// How the grid edits a property's value.
enum TPropertyEditorKind : std::uint8_t {
    pekText = 0,          // free text
    pekEditableList = 1,  // editable combo box over ValueList
    pekFixedList = 2,     // choice from ValueList only
    pekAdvanced = 3,      // a button that runs the advanced editor
};

class TProperty {
public:
    TProperty();
    virtual ~TProperty() = default;
    // Closures capture the property itself: a copy would read the original.
    TProperty(const TProperty&) = delete;
    TProperty& operator=(const TProperty&) = delete;

    // Change tracking: each "...Needed"/Changed flag is raised by an accepted
    // change when its "...OnChange"/TrackChange switch is set, and never
    // cleared afterwards.
    bool TrackChange = false;
    bool Changed = false;
    // The grid re-reads every property of the object (bounds may follow
    // other properties).
    bool RefreshOnChange = false;
    bool RefreshNeeded = false;
    // The object's structure changed (a model's switches): the view reattaches
    // its container so the new parameters show.
    bool RecalculateOnChange = false;
    bool RecalculateNeeded = false;

    // Called after a new value has been stored.
    std::function<void()> OnChange;
    // Answers whether the value may be typed; by default reads *ReadOnlySource.
    std::function<bool()> ReadOnlyFunction;
    // Texts offered by the list editors.
    rtl::TStringList ValueList;
    std::uint8_t EditorKind = pekText;
    std::function<int()> AfterEditFunction;
    std::string OwnName = "Unknown";
    // The text shown as the name: OwnName, or a text of the owner.
    const std::string* NameSource = &OwnName;
    bool OwnReadOnly = false;
    const bool* ReadOnlySource = &OwnReadOnly;
    std::function<int()> AdvancedEditorFunction;

    // The current value as text.
    virtual std::string GetValue() = 0;
    // Takes a typed text; false when it was refused (the value stays).
    // The base only reports the change.
    virtual bool SetValue(const std::string& text);

    const std::string& Name() const { return *NameSource; }
    bool ReadOnly() const { return ReadOnlyFunction ? ReadOnlyFunction() : false; }

    void SetName(const std::string& name);
    // The property shows the owner's text, following its later changes.
    void SetName(const std::string* source);
    void SetReadOnly(bool readOnly);
    void SetReadOnly(const bool* source);
    template <typename F>
    requires std::is_invocable_r_v<bool, F&> &&(!std::convertible_to<F, const bool*>)&&(
        !std::same_as<std::remove_cvref_t<F>, bool>)void SetReadOnly(F&& function)
    {
        ReadOnlyFunction = std::function<bool()>(std::forward<F>(function));
        ReadOnlySource = nullptr;
    }
    bool DefaultReadOnlyFunction() const { return ReadOnlySource != nullptr && *ReadOnlySource; }

    void SetRunAdvancedEditorFunction(std::function<int()> function) { AdvancedEditorFunction = std::move(function); }
    // Runs the advanced editor. When it answers 1 and an after-edit function
    // is set, that function's result; otherwise the editor's answer minus 1.
    int RunAdvancedEditor();

protected:
    // Raises the flags whose switches are set; the tail of every accepted change.
    void MarkChanged();
};

// The application's standard display of an exception caught at the grid:
// its message in an error box captioned with the application's title.
void ShowPropertyException(const std::exception& error);
// The warning for a value outside [lower, upper].
void ShowPropertyRangeWarning(const std::string& lower, const std::string& upper);

template <typename T>
class TPropertyTemplate : public TProperty {
public:
    std::function<T()> Getter;
    std::function<void(T)> Setter;
    // The variable the getter installed by SetValuePointer reads; null otherwise.
    const T* ValueSource = nullptr;

    std::string GetValue() override { return ToText(Getter()); }

    // An unchanged value is accepted without calling the setter. A text that
    // does not convert raises rtl::EConvertError to the caller; an
    // rtl::Exception from the setter or OnChange is shown and gives false.
    bool SetValue(const std::string& text) override
    {
        const T value = FromText(text);
        if (value == Getter()) return true;
        return Store(value, text);
    }

    virtual std::string ToText(const T& value) const = 0;
    virtual T FromText(const std::string& text) const = 0;

    void SetAccessors(std::function<T()> getter, std::function<void(T)> setter)
    {
        ValueSource = nullptr;
        Getter = std::move(getter);
        Setter = std::move(setter);
    }
    // Reads the value straight from the owner's variable; the owner's setter
    // still decides how it changes.
    void SetValuePointer(const T* source, std::function<void(T)> setter)
    {
        ValueSource = source;
        Getter = [this] { return *ValueSource; };
        Setter = std::move(setter);
    }

protected:
    bool Store(const T& value, const std::string& text)
    {
        try {
            if (Setter) Setter(value);
            TProperty::SetValue(text);
            MarkChanged();
            return true;
        } catch (const rtl::Exception& error) {
            ShowPropertyException(error);
            return false;
        }
    }
};

template <typename T>
class TBoundedPropertyTemplate : public TPropertyTemplate<T> {
public:
    TBoundedPropertyTemplate()
    {
        MinGetter = [this] { return *MinSource; };
        MaxGetter = [this] { return *MaxSource; };
    }

    // Both bounds are read anew on every check.
    std::function<T()> MinGetter;
    std::function<T()> MaxGetter;
    T OwnMin{};
    T OwnMax{};
    const T* MinSource = &OwnMin;
    const T* MaxSource = &OwnMax;

    // Every failure is shown here and answered with false: a text that does
    // not convert, a value outside the bounds (not stored), an exception of
    // the owner's setter or OnChange.
    bool SetValue(const std::string& text) override
    {
        try {
            const T value = this->FromText(text);
            if (value == this->Getter()) return true;
            const T lower = MinGetter();
            const T upper = MaxGetter();
            if (!(lower <= value && value <= upper)) {
                ShowPropertyRangeWarning(this->ToText(lower), this->ToText(upper));
                return false;
            }
            return this->Store(value, text);
        } catch (const rtl::Exception& error) {
            ShowPropertyException(error);
            return false;
        }
    }

    virtual void ResetMin() = 0;
    virtual void ResetMax() = 0;

    void SetMin(T value)
    {
        OwnMin = value;
        SetMinPointer(&OwnMin);
    }
    void SetMax(T value)
    {
        OwnMax = value;
        SetMaxPointer(&OwnMax);
    }
    // The bound follows the owner's variable.
    void SetMinPointer(const T* source)
    {
        MinSource = source;
        MinGetter = [this] { return *MinSource; };
    }
    void SetMaxPointer(const T* source)
    {
        MaxSource = source;
        MaxGetter = [this] { return *MaxSource; };
    }
    // The owner computes the upper bound on every check.
    void SetMaxFunction(std::function<T()> function) { MaxGetter = std::move(function); }
};

// Integers; the default bounds leave out the smallest int so that the range
// is symmetric.
class TIntProperty : public TBoundedPropertyTemplate<int> {
public:
    static constexpr int DefaultMin = -2147483647;
    static constexpr int DefaultMax = 2147483647;

    TIntProperty();
    std::string ToText(const int& value) const override;
    // rtl::EConvertError for a text that is no integer.
    int FromText(const std::string& text) const override;
    void ResetMin() override { SetMin(DefaultMin); }
    void ResetMax() override { SetMax(DefaultMax); }
};

// Doubles in the user's locale (general float text). The default bounds are
// +-1.7e308, the same value as a fit parameter's default right margin.
class TDoubleProperty : public TBoundedPropertyTemplate<double> {
public:
    static constexpr double DefaultMin = -1.7e308;
    static constexpr double DefaultMax = 1.7e308;

    TDoubleProperty();
    std::string ToText(const double& value) const override;
    // rtl::EConvertError for a text that is no number in the user's locale.
    double FromText(const std::string& text) const override;
    void ResetMin() override { SetMin(DefaultMin); }
    void ResetMax() override { SetMax(DefaultMax); }
};

// A switch: "true" and "false"; only the exact text "true" gives true.
class TBooleanProperty : public TPropertyTemplate<bool> {
public:
    TBooleanProperty();
    std::string ToText(const bool& value) const override;
    bool FromText(const std::string& text) const override;
};

// A text, usually a choice from ValueList filled by the owner.
class TAnsiStringProperty : public TPropertyTemplate<std::string> {
public:
    std::string ToText(const std::string& value) const override { return value; }
    std::string FromText(const std::string& text) const override { return text; }
};
