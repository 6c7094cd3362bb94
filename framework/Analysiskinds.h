#pragma once
// The seven analysis kinds every data unit, descriptor, model list and export
// belongs to, a container with one value per kind, and the translation
// between kinds and the numbers and names the outside world stores.
//
// Header-only: the plug-in loaders below the flow layer use it too.
//
// Inside the program a kind is always an AnalysisKind; "no kind" is an empty
// std::optional. Numbers and names appear only where a kind crosses a
// boundary (files, settings, plug-ins, text shown to the user), and they come
// in through AnalysisKindFromNumber or AnalysisTypeFromName, which refuse
// anything that is not a kind.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "rtl/Stringlist.h"

// The numbers are what experiment files, settings and plug-ins store.
enum class AnalysisKind : unsigned char {
    Fluorescence = 1,
    Anisotropy = 2,
    Autocorrelation = 3,
    FCS = 4,
    IATD = 5,
    Crosscorrelation = 6,
    FCCS = 7,
};

inline constexpr std::size_t AnalysisKindCount = 7;

// Every kind in numeric order.
inline constexpr std::array<AnalysisKind, AnalysisKindCount> AllAnalysisKinds = {
    AnalysisKind::Fluorescence, AnalysisKind::Anisotropy, AnalysisKind::Autocorrelation,
    AnalysisKind::FCS,          AnalysisKind::IATD,       AnalysisKind::Crosscorrelation,
    AnalysisKind::FCCS,
};

// The order lists shown to the user follow; it differs from the numeric order.
inline constexpr std::array<AnalysisKind, AnalysisKindCount> AnalysisKindDisplayOrder = {
    AnalysisKind::Fluorescence,
    AnalysisKind::Anisotropy,
    AnalysisKind::Autocorrelation,
    AnalysisKind::Crosscorrelation,
    AnalysisKind::FCS,
    AnalysisKind::FCCS,
    AnalysisKind::IATD,
};

// The number a file, a setting or a plug-in stores for the kind.
constexpr int AnalysisKindNumber(AnalysisKind kind)
{
    return static_cast<int>(kind);
}

// The kind a stored number stands for; nothing for any number without a kind.
constexpr std::optional<AnalysisKind> AnalysisKindFromNumber(int number)
{
    if (number < 1 || number > static_cast<int>(AnalysisKindCount)) return std::nullopt;
    return static_cast<AnalysisKind>(number);
}

namespace analysis_kinds_detail {

constexpr std::size_t IndexOf(AnalysisKind kind)
{
    return static_cast<std::size_t>(kind) - 1;
}

// Indexed by IndexOf.
inline constexpr std::array<const char*, AnalysisKindCount> Names = {
    "Fluorescence", "Anisotropy", "Autocorrelation", "FCS", "IATD", "Crosscorrelation", "FCCS",
};

}  // namespace analysis_kinds_detail

// The kind's name as files, settings and windows show it.
inline std::string AnalysisTypeName(AnalysisKind kind)
{
    return analysis_kinds_detail::Names[analysis_kinds_detail::IndexOf(kind)];
}

// The name of a kind in `kind`; empty for none.
inline std::string AnalysisTypeName(std::optional<AnalysisKind> kind)
{
    return kind ? AnalysisTypeName(*kind) : std::string();
}

// The kind whose name equals `name` exactly (letter case matters); nothing for
// any other text.
inline std::optional<AnalysisKind> AnalysisTypeFromName(const std::string& name)
{
    for (AnalysisKind kind : AllAnalysisKinds)
        if (name == analysis_kinds_detail::Names[analysis_kinds_detail::IndexOf(kind)]) return kind;
    return std::nullopt;
}

// Replaces the lines of `strings` with the names in display order.
inline void FillAnalysisTypeNames(rtl::TStringList& strings)
{
    strings.Clear();
    for (AnalysisKind kind : AnalysisKindDisplayOrder) strings.Add(AnalysisTypeName(kind));
}

// One value of T for every kind, indexed by the kind. Iterating visits the
// kinds in numeric order: `for (auto [kind, value] : perKind)` gives each
// kind with a reference to its value.
template <class T>
class PerKind {
public:
    PerKind() = default;
    // Every kind starts with `value`.
    explicit PerKind(const T& value) { Values.fill(value); }

    T& operator[](AnalysisKind kind) { return Values[analysis_kinds_detail::IndexOf(kind)]; }
    const T& operator[](AnalysisKind kind) const { return Values[analysis_kinds_detail::IndexOf(kind)]; }

    void Fill(const T& value) { Values.fill(value); }

    template <class Value>
    class Iterator {
    public:
        Iterator(Value* values, std::size_t index) : Values(values), Index(index) {}
        std::pair<AnalysisKind, Value&> operator*() const { return {AllAnalysisKinds[Index], Values[Index]}; }
        Iterator& operator++()
        {
            ++Index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return Index == other.Index; }

    private:
        Value* Values;
        std::size_t Index;
    };

    Iterator<T> begin() { return {Values.data(), 0}; }
    Iterator<T> end() { return {Values.data(), AnalysisKindCount}; }
    Iterator<const T> begin() const { return {Values.data(), 0}; }
    Iterator<const T> end() const { return {Values.data(), AnalysisKindCount}; }

    bool operator==(const PerKind&) const = default;

private:
    std::array<T, AnalysisKindCount> Values{};
};
