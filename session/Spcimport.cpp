/*
 * Imports measurement settings from an SPC setup file. ImportSetupFile opens the first name joined
 * to the first folder, decodes the fixed-size header and checks its mark and that both text blocks
 * lie inside the file. It then reads the identification block into a TSPCImport reader that uses
 * ':' as its separator. Once the revision matches the type's converter text, the same reader is
 * given the setup block, and the clock, bin time and channel count are read from it. Failures set
 * a result code, message, caption and icon, which ShowSetupImportMessage later displays.
 */
#include "session/Spcimport.h"

#include <exception>
#include <filesystem>
#include <fstream>

#include "SysLib/Conversions.h"
#include "session/Importtypes.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

TSPCImport::TSPCImport(const std::string& text) : TIOConfigFile(TConfigText{text}, ":") {}

std::string TSPCImport::ReadTypedValue(const std::string& key, const std::string& typeLetter)
{
    // Keeps what follows the type letter and comma and drops the last character, so "xF,12.5)"
    // with "F" gives "12.5"; without the marker the first character goes too, so "(12)" gives
    // "12".
    std::string value = GetString(key);
    const std::size_t marker = value.find(typeLetter + ",");
    if (marker != std::string::npos)
        value.erase(0, marker + typeLetter.size() + 1);
    else if (!value.empty())
        value.erase(0, 1);
    if (!value.empty()) value.pop_back();
    return value;
}

TSetupFileHeader DecodeSetupFileHeader(const unsigned char* bytes)
{
    // Little-endian: bytes 0x34 then 0x12 give 0x1234.
    auto u16 = [bytes](int at) { return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)); };
    auto u32 = [bytes](int at) {
        return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
               (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    TSetupFileHeader header;
    header.IdentificationOffset = u32(2);
    // Read as 16 bits and cast to signed, so a length above 32767 turns negative and BlockInside
    // refuses it.
    header.IdentificationLength = static_cast<std::int16_t>(u16(6));
    header.SetupOffset = u32(8);
    header.SetupLength = static_cast<std::int16_t>(u16(12));
    header.ValidMark = u16(32);
    return header;
}

namespace {

const char* ImportErrorCaption = "File Import Error";

// A block holds text: it must have at least one byte and lie inside the file.
bool BlockInside(std::uint32_t offset, std::int16_t length, std::uintmax_t fileSize)
{
    // The offset is checked first so that fileSize - offset cannot wrap: offset 100, length 50,
    // size 120 is refused because 50 > 20.
    return length >= 1 && offset <= fileSize && static_cast<std::uintmax_t>(length) <= fileSize - offset;
}

// Reads a block that BlockInside accepted; false when the file no longer
// holds it.
bool ReadBlock(std::ifstream& file, std::uint32_t offset, std::int16_t length, std::string& text)
{
    text.assign(static_cast<std::size_t>(length), '\0');
    // Clears the end-of-file and fail flags left by earlier reads, which would otherwise make the
    // seek and read do nothing.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(text.data(), length);
    return file.gcount() == length;
}

void Fail(TSetupFileImport& import, int result, const std::string& message, rtl::TMsgIcon icon)
{
    import.Result = result;
    import.Message = message;
    import.Caption = ImportErrorCaption;
    import.Icon = icon;
}

}  // namespace

TSetupFileImport ImportSetupFile(const std::vector<std::string>& folders, const std::vector<std::string>& names,
                                 const std::string& importTypeText, bool configurationMode)
{
    TSetupFileImport import;
    // With no name the result comes back untouched.
    if (names.empty()) return import;

    const std::string suffix = configurationMode ? " on the Parameters page." : " on the next page.";
    // Folder and name are joined as they are, so the folder text has to end with a separator.
    const std::string path = (folders.empty() ? std::string() : folders.front()) + names.front();

    std::error_code error;
    std::ifstream file;
    // The error_code overload does not throw; a missing path or a directory leaves the stream
    // closed.
    if (std::filesystem::is_regular_file(path, error)) file.open(path, std::ios::binary);
    if (!file.is_open()) {
        Fail(import, 1, "Could not import the setup parameters.\n\nYou can set the parameters manually" + suffix,
             rtl::TMsgIcon::None);
        return import;
    }

    // A short header, a wrong mark or a block outside the file all make a
    // file whose header cannot be trusted; nothing is read past a block's
    // length or the file's end.
    const std::uintmax_t fileSize = std::filesystem::file_size(path, error);
    unsigned char bytes[SetupHeaderSize] = {};
    file.read(reinterpret_cast<char*>(bytes), SetupHeaderSize);
    // A failed file_size also counts as an unreadable header.
    const bool headerRead = !error && file.gcount() == SetupHeaderSize;
    const TSetupFileHeader header = DecodeSetupFileHeader(bytes);
    std::string identification;
    if (!headerRead || header.ValidMark != SetupHeaderValidMark ||
        !BlockInside(header.IdentificationOffset, header.IdentificationLength, fileSize) ||
        !BlockInside(header.SetupOffset, header.SetupLength, fileSize) ||
        !ReadBlock(file, header.IdentificationOffset, header.IdentificationLength, identification)) {
        Fail(import, 1,
             "File header is not valid. Could not import the setup parameters.\n\nYou can set the parameters manually" +
                 suffix,
             rtl::TMsgIcon::None);
        return import;
    }

    TSPCImport reader(identification);
    const std::string revision = reader.GetString("Revision");
    const std::string expected = GetADCRevisionText(importTypeText);
    // An empty expected text, as for PicoQuant or an unknown list text, always counts as a
    // mismatch.
    if (expected.empty() || revision.find(expected) == std::string::npos) {
        Fail(import, 2,
             "Type of the setup file do not correspond to type " + GetImportTypeName(importTypeText) +
                 ".\nSelect correct set file or change the 'Import Type'.",
             rtl::TMsgIcon::Warning);
        return import;
    }

    try {
        import.MeasurementsDate = reader.GetString("Date");
        const std::string identificationText = rtl::Trim(identification);
        std::string setup;
        if (!ReadBlock(file, header.SetupOffset, header.SetupLength, setup))
            throw rtl::EFileError("Cannot read the setup block of '" + path + "'");
        // The identification text has been taken out already, so from here on the reader answers
        // from the setup block.
        reader.SetText(setup);
        import.MTClock = rtl::FloatToStr(PointTextToFloat(reader.ReadTypedValue("SP_TAC_R", "F")));
        import.ADCBinTime = rtl::FloatToStr(PointTextToFloat(reader.ReadTypedValue("SP_TAC_TC", "F")) * 1e9);
        const std::string channels = reader.ReadTypedValue("SP_ADC_RE", "I");
        // A missing count is no value: it fails like the missing numbers.
        if (channels.empty()) rtl::StrToInt(channels);
        import.ADCChannelsCount = PointToLocalDecimal(channels);
        import.Description = identificationText + rtl::Trim(setup);
    } catch (const std::exception& e) {
        // Conversion failures inside the block, and a failed setup read, end here as result 1 with
        // a warning icon.
        Fail(import, 1,
             std::string(e.what()) + "\n\nCould not import the setup parameters.\nYou can set the parameters manually" +
                 suffix,
             rtl::TMsgIcon::Warning);
    }
    return import;
}

void ShowSetupImportMessage(const TSetupFileImport& import)
{
    if (import.Message.empty()) return;
    rtl::MessageBox(import.Message, import.Caption, import.Icon, rtl::TMsgButtons::Ok);
}
