#pragma once
// The photon-file import types the wizard offers, in list order: the text
// shown in its list, the type name the import record stores, and the
// converter width named in the board's setup file.

#include <string>
#include <vector>

struct TImportType {
    std::string Text;
    std::string Name;
    // "12 bits ADC" or "8 bits ADC"; empty for types without setup files.
    std::string ADCRevision;
};

const std::vector<TImportType>& ImportTypes();

// The type name of a list text: the SPC texts by equality, any text
// containing "PicoQuant" gives "PicoQuant", anything else "".
std::string GetImportTypeName(const std::string& text);
// The converter text a setup file of that type names; "" when none.
std::string GetADCRevisionText(const std::string& text);
// Types whose text contains "SPC" come with board setup files.
bool UsesSetupFiles(const std::string& text);
