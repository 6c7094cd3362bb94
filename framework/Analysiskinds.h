#pragma once
// The seven analysis kinds every data unit, descriptor, model list and export
// belongs to, and the translation between their numbers and names.
//
// Header-only: the plug-in loaders below the flow layer use it too.

#include <array>
#include <cstddef>
#include <string>

#include "rtl/Stringlist.h"

enum : unsigned char {
    atNone = 0,
    atFluorescence = 1,
    atAnisotropy = 2,
    atAutocorrelation = 3,
    atFCS = 4,
    atIATD = 5,
    atCrosscorrelation = 6,
    atFCCS = 7,
};

namespace analysis_kinds_detail {

// Indexed by kind number.
inline constexpr std::array<const char*, 8> Names = {
    "", "Fluorescence", "Anisotropy", "Autocorrelation", "FCS", "IATD", "Crosscorrelation", "FCCS",
};

}  // namespace analysis_kinds_detail

// The kind's name; empty for 0 and every number without a kind.
inline std::string AnalysisTypeName(int type)
{
    const auto& names = analysis_kinds_detail::Names;
    if (type < 1 || type >= static_cast<int>(names.size())) return {};
    return names[static_cast<std::size_t>(type)];
}

// The kind whose name equals `name` exactly (letter case matters); 0 for none.
inline int AnalysisTypeFromName(const std::string& name)
{
    const auto& names = analysis_kinds_detail::Names;
    for (std::size_t i = 1; i < names.size(); ++i)
        if (name == names[i]) return static_cast<int>(i);
    return atNone;
}

// Replaces the lines of `strings` with the names in display order, which
// differs from the numeric order.
inline void FillAnalysisTypeNames(rtl::TStringList& strings)
{
    strings.Clear();
    for (int type : {atFluorescence, atAnisotropy, atAutocorrelation, atCrosscorrelation, atFCS, atFCCS, atIATD})
        strings.Add(AnalysisTypeName(type));
}
