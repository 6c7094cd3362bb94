/*
 * Holds the fixed table of import types and answers lookups on it by the wizard's list text. Only
 * the entries carrying a converter text, which are the SPC ones, are found by exact text for names
 * and converter texts. Router counts match any entry.
 */
#include "session/Importtypes.h"

#include <algorithm>

#include "flow/Flowcharacteristic.h"

const std::vector<TImportType>& ImportTypes()
{
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program's run.
    static const std::vector<TImportType> types = {
        {"SPC 830 (*.spc)", "SPC 830", "12 bits ADC", 16},
        {"SPC 6x0/256ch (*.spc)", "SPC 6x0/256ch", "8 bits ADC", 8},
        {"SPC 6x0/4096ch (*.spc)", "SPC 6x0/4096ch", "12 bits ADC", 256},
        {"SPC 402/432 (*.spc)", "SPC 402/432", "8 bits ADC", 8},
        {"SPC 401/431 (*.spc)", "SPC 401/431", "12 bits ADC", 256},
        {"PicoQuant (*.ptu;*.pt2;*.pt3;*.t3r)", "PicoQuant", "", 64},
    };
    return types;
}

namespace {

const TImportType* FindSpcType(const std::string& text)
{
    for (const TImportType& type : ImportTypes())
        if (!type.ADCRevision.empty() && type.Text == text) return &type;
    return nullptr;
}

}  // namespace

std::string GetImportTypeName(const std::string& text)
{
    if (const TImportType* type = FindSpcType(text)) return type->Name;
    if (text.find("PicoQuant") != std::string::npos) return "PicoQuant";
    return std::string();
}

std::string GetADCRevisionText(const std::string& text)
{
    const TImportType* type = FindSpcType(text);
    return type != nullptr ? type->ADCRevision : std::string();
}

int RouterCountOf(const std::string& text)
{
    for (const TImportType& type : ImportTypes())
        if (type.Text == text) return std::min(type.RoutingChannels, TFlowCharacteristic::kMaxChannels);
    return 8;
}

bool UsesSetupFiles(const std::string& text)
{
    return text.find("SPC") != std::string::npos;
}
