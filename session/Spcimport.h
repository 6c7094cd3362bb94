#pragma once
// Board setup files ("*.set") of the SPC counting boards: the 42-byte header
// with the places of two text blocks, the key/value reader of those blocks,
// and the import of the acquisition parameters for the wizard's Parameters
// page.
//
// Header (little-endian): offset of the identification block (uint32 at 2),
// its length (int16 at 6), offset of the setup block (uint32 at 8), its
// length (int16 at 12), and the header-valid mark 0x5555 (uint16 at 32).
// The identification block holds "key : value" lines ("Revision" names the
// converter width, "Date" the measurement date); the setup block holds
// parameter lines "... NAME,T,value]" with a one-letter type T.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SysLib/Ioconfig.h"
#include "rtl/Messagebox.h"

class TSPCImport : public TIOConfigFile {
public:
    // The lines of the text, separator ':'.
    explicit TSPCImport(const std::string& text);

    // The value of a setup parameter: the key's value text (a missing key
    // shows the reader's warning and gives ""), with everything up to and
    // including the first "<typeLetter>," and the closing character cut off.
    // Without that marker only the first and last characters are cut.
    std::string ReadTypedValue(const std::string& key, const std::string& typeLetter);
};

inline constexpr int SetupHeaderSize = 42;
inline constexpr std::uint16_t SetupHeaderValidMark = 0x5555;

struct TSetupFileHeader {
    std::uint32_t IdentificationOffset = 0;
    std::int16_t IdentificationLength = 0;
    std::uint32_t SetupOffset = 0;
    std::int16_t SetupLength = 0;
    std::uint16_t ValidMark = 0;
};

// Decodes the header fields from the first SetupHeaderSize bytes.
TSetupFileHeader DecodeSetupFileHeader(const unsigned char* bytes);

// The acquisition parameters a setup file gave, as the Parameters page
// shows them, and the message box the import ends with.
struct TSetupFileImport {
    // 0 imported; 1 not imported, the user may type the values; 2 the
    // setup file belongs to another board type.
    int Result = 0;
    // Texts for the page's edits, in the user's locale; set only for the
    // edits the import wrote (a failure half way keeps those written).
    std::optional<std::string> MeasurementsDate;
    std::optional<std::string> MTClock;
    std::optional<std::string> ADCBinTime;
    std::optional<std::string> ADCChannelsCount;
    std::optional<std::string> Description;
    // The box to show; empty text when there is none.
    std::string Message;
    std::string Caption;
    rtl::TMsgIcon Icon = rtl::TMsgIcon::None;
};

// Reads the first setup file of the wizard's setup list (path = folders[0]
// + names[0]) for the import type chosen on the Files page (its list text).
// An empty name list gives result 0 and nothing else. `configurationMode`
// picks the message's ending: " on the Parameters page." instead of
// " on the next page.". Warnings of the key reader (a missing key) are
// shown while it reads; the final box is returned, not shown.
TSetupFileImport ImportSetupFile(const std::vector<std::string>& folders, const std::vector<std::string>& names,
                                 const std::string& importTypeText, bool configurationMode);

// Shows the import's box, if any, through the message-box sink.
void ShowSetupImportMessage(const TSetupFileImport& import);
