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
    // Routing channels the type's photon records can name: 3 router bits of
    // the 32-bit SPC 402/432 and 6x0/256ch records, 4 of the SPC 830
    // records, a whole byte of the 6-byte SPC 401/431 and 6x0/4096ch
    // records; PicoQuant files carry up to 64 inputs (the tagged HydraHarp
    // records: 6 channel bits, counted from 1).
    int RoutingChannels = 8;
};

const std::vector<TImportType>& ImportTypes();

// The type name of a list text: the SPC texts by equality, any text
// containing "PicoQuant" gives "PicoQuant", anything else "".
std::string GetImportTypeName(const std::string& text);
// The converter text a setup file of that type names; "" when none.
std::string GetADCRevisionText(const std::string& text);
// The routers a list of the wizard offers for the type of that text: 0 to
// the type's routing-channel count less one, but no router a
// characteristic cannot select (TFlowCharacteristic::kMaxChannels); an
// unknown text offers 0-7.
int RouterCountOf(const std::string& text);
// Types whose text contains "SPC" come with board setup files.
bool UsesSetupFiles(const std::string& text);
