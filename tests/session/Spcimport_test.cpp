// Board setup files: the key/value reader of their text blocks and the
// import of the acquisition parameters, on files built byte by byte, on
// broken ones and on a real setup file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/Importtypes.h"
#include "Messagerecorder.h"
#include "session/Spcimport.h"
#include "Tempfolder.h"
#include "rtl/Numbertext.h"
#include "Testdata.h"

namespace {

const std::string Identification12 =
    "*IDENTIFICATION\r\n  ID        : SPC Setup Script File\r\n  Revision  : 12 bits ADC\r\n"
    "  Date      : 2016-09-05\r\n*END\r\n\r\n";
const std::string Setup4096 =
    "*SETUP\r\n  #SP [SP_TAC_G,I,5]\r\n  #SP [SP_TAC_R,F,5.0033574e-08]\r\n  #SP [SP_TAC_TC,F,2.5e-12]\r\n"
    "  #SP [SP_ADC_RE,I,4096]\r\n*END\r\n";

// A setup file: the 42-byte header, then the two blocks. Fields of the
// header may be overridden to build broken files.
struct TSetupFile {
    std::string identification = Identification12;
    std::string setup = Setup4096;
    std::uint16_t mark = 0x5555;
    // Overrides; negative means "as laid out".
    std::int64_t identificationOffset = -1;
    // Only the exact value -100000 leaves a length as laid out. Any other value, negative ones
    // too, is cast to 16 bits and written, so -5 goes into the file as 65531 and -1 as 65535.
    std::int32_t identificationLength = -100000;
    std::int32_t setupLength = -100000;
    std::size_t truncateTo = std::string::npos;

    // The header is 42 bytes, all little-endian: a 32-bit identification offset at byte 2, a
    // 16-bit identification length at 6, a 32-bit setup offset at 8, a 16-bit setup length at 12
    // and the 16-bit mark at 32. The identification block and then the setup block follow the
    // header.
    std::string Bytes() const
    {
        std::string bytes(42, '\0');
        auto put16 = [&bytes](int at, std::uint16_t v) {
            bytes[at] = static_cast<char>(v & 0xFF);
            bytes[at + 1] = static_cast<char>(v >> 8);
        };
        auto put32 = [&bytes](int at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        // A negative identificationOffset places the identification block right after the header.
        // Any other value is written as given, even one far past the end of the file.
        const std::uint32_t idOffset =
            identificationOffset >= 0 ? static_cast<std::uint32_t>(identificationOffset) : 42u;
        put32(2, idOffset);
        put16(6, static_cast<std::uint16_t>(identificationLength != -100000 ? identificationLength
                                                                            : static_cast<int>(identification.size())));
        // The setup offset is always derived from the real identification size. An override of
        // identificationOffset or identificationLength does not move it.
        put32(8, static_cast<std::uint32_t>(42 + identification.size()));
        put16(12, static_cast<std::uint16_t>(setupLength != -100000 ? setupLength : static_cast<int>(setup.size())));
        put16(32, mark);
        bytes += identification + setup;
        // Truncation runs after the blocks are appended, so it can cut into the header or into
        // either block.
        if (truncateTo != std::string::npos) bytes.resize(truncateTo);
        return bytes;
    }
};

class SetupImport : public ::testing::Test {
protected:
    // Only the name is returned, because Import adds the folder itself. The stream is closed when
    // it goes out of scope on return, so the bytes are on disk before the file is imported.
    std::string Write(const TSetupFile& file, const std::string& name = "m.set")
    {
        std::ofstream out(folder_.File(name), std::ios::binary);
        const std::string bytes = file.Bytes();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return name;
    }
    // The folder is passed with a trailing "/" as a one-entry folder list beside a one-entry name
    // list. configuration picks the ending of the failure text: "next page" when false,
    // "Parameters page" when true.
    TSetupFileImport Import(const std::string& name, const std::string& type = "SPC 830 (*.spc)",
                            bool configuration = false)
    {
        return ImportSetupFile({folder_.Path() + "/"}, {name}, type, configuration);
    }

    TTempFolder folder_;
    TMessageRecorder messages_;
};

const std::string ManualSuffixNext = "\n\nYou can set the parameters manually on the next page.";
const std::string BadHeader = "File header is not valid. Could not import the setup parameters." + ManualSuffixNext;

}  // namespace

TEST(SetupReader, TypedValueIsTheTextAfterTheTypeMarker)
{
    TMessageRecorder messages;
    // The reader gets five lines. One carries the "#SP [key,type,value]" form, and the others use
    // "key:" with a bracketed, half-bracketed, empty or one-character value.
    TSPCImport reader("  #SP [SP_TAC_R,F,5.0e-08]\r\nplain: [x]\r\nshort: ]\r\nempty:\r\nsolo: Q");
    const struct {
        const char* key;
        const char* type;
        const char* value;
    } cases[] = {
        {"SP_TAC_R", "F", "5.0e-08"},
        // No marker: only the first and the last character go.
        {"SP_TAC_R", "I", "SP [SP_TAC_R,F,5.0e-08"},
        {"plain", "F", "x"},
        {"short", "F", ""},
        {"empty", "F", ""},
        {"solo", "F", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(reader.ReadTypedValue(c.key, c.type), c.value) << c.key << " " << c.type;
    EXPECT_TRUE(messages.Boxes.empty());

    // A missing key: the reader's warning and an empty value, nothing read
    // out of range.
    EXPECT_EQ(reader.ReadTypedValue("SP_ADC_RE", "I"), "");
    // ASSERT stops the test here so that Boxes[0] is never read when no box was shown.
    ASSERT_EQ(messages.Boxes.size(), 1u);
    EXPECT_EQ(messages.Boxes[0].Text, "Could not find the parameter 'SP_ADC_RE'");
    EXPECT_EQ(messages.Boxes[0].Caption, "Import Error");
}

TEST(SetupReader, ImportTypesMapTextsToNamesAndConverters)
{
    const struct {
        const char* text;
        const char* name;
        const char* revision;
        bool setupFiles;
    } cases[] = {
        {"SPC 830 (*.spc)", "SPC 830", "12 bits ADC", true},
        {"SPC 6x0/256ch (*.spc)", "SPC 6x0/256ch", "8 bits ADC", true},
        {"SPC 6x0/4096ch (*.spc)", "SPC 6x0/4096ch", "12 bits ADC", true},
        {"SPC 402/432 (*.spc)", "SPC 402/432", "8 bits ADC", true},
        {"SPC 401/431 (*.spc)", "SPC 401/431", "12 bits ADC", true},
        {"PicoQuant (*.ptu;*.pt2;*.pt3;*.t3r)", "PicoQuant", "", false},
        {"Other PicoQuant", "PicoQuant", "", false},
        {"SPC 830", "", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetImportTypeName(c.text), c.name) << c.text;
        EXPECT_EQ(GetADCRevisionText(c.text), c.revision) << c.text;
        EXPECT_EQ(UsesSetupFiles(c.text), c.setupFiles) << c.text;
    }
    // The list of import types has six entries, and the SPC 830 type comes first.
    EXPECT_EQ(ImportTypes().size(), 6u);
    EXPECT_EQ(ImportTypes().front().Text, "SPC 830 (*.spc)");
}

TEST_F(SetupImport, TwelveBitFileOfTheChosenTypeFillsThePage)
{
    const TSetupFileImport result = Import(Write(TSetupFile{}));
    EXPECT_EQ(result.Result, 0);
    EXPECT_TRUE(result.Message.empty());
    EXPECT_EQ(result.MeasurementsDate, "2016-09-05");
    // The clock comes back in E notation with a one-digit exponent, not in the "e-08" form of the
    // file.
    EXPECT_EQ(result.MTClock, "5.0033574E-8");
    // Seconds shown as nanoseconds.
    EXPECT_EQ(result.ADCBinTime, "0.0025");
    EXPECT_EQ(result.ADCChannelsCount, "4096");
    // The description is the trimmed identification block joined directly to the trimmed setup
    // block, with no separator between them.
    EXPECT_EQ(result.Description, rtl::Trim(Identification12) + rtl::Trim(Setup4096));
    EXPECT_TRUE(messages_.Boxes.empty());
}

TEST_F(SetupImport, NumbersAreShownInTheUsersLocale)
{
    // While comma lives, numbers are written with ',' as the decimal separator. MTClock and
    // ADCBinTime follow it below.
    rtl::TDecimalSeparatorScope comma(',');
    const TSetupFileImport result = Import(Write(TSetupFile{}), "SPC 6x0/4096ch (*.spc)");
    EXPECT_EQ(result.Result, 0);
    EXPECT_EQ(result.MTClock, "5,0033574E-8");
    EXPECT_EQ(result.ADCBinTime, "0,0025");
}

TEST_F(SetupImport, FileOfTheOtherConverterWidthBelongsToAnotherBoard)
{
    TSetupFile file;
    // The identification is cut down to just an 8-bit Revision line and a Date line.
    file.identification = "  Revision  : 8 bits ADC\r\n  Date : x\r\n";
    const struct {
        const char* type;
        int result;
        const char* name;
    } cases[] = {
        {"SPC 830 (*.spc)", 2, "SPC 830"},
        {"SPC 401/431 (*.spc)", 2, "SPC 401/431"},
        {"SPC 6x0/256ch (*.spc)", 0, ""},
        {"SPC 402/432 (*.spc)", 0, ""},
        // A type without setup files never matches.
        {"PicoQuant (*.ptu;*.pt2;*.pt3;*.t3r)", 2, "PicoQuant"},
    };
    const std::string name = Write(file);
    for (const auto& c : cases) {
        const TSetupFileImport result = Import(name, c.type);
        EXPECT_EQ(result.Result, c.result) << c.type;
        // Only a mismatch (result 2) has a message to check, since the 8-bit types accept this
        // file.
        if (c.result != 2) continue;
        EXPECT_EQ(result.Message, std::string("Type of the setup file do not correspond to type ") + c.name +
                                      ".\nSelect correct set file or change the 'Import Type'.");
        EXPECT_EQ(result.Caption, "File Import Error");
        EXPECT_EQ(result.Icon, rtl::TMsgIcon::Warning);
        EXPECT_FALSE(result.MTClock.has_value());
    }
}

TEST_F(SetupImport, BrokenHeadersFailAsBadHeaders)
{
    // The size of a complete, untouched file: 42 header bytes plus both blocks.
    const std::size_t fullSize = TSetupFile{}.Bytes().size();
    const struct {
        const char* what;
        TSetupFile file;
    } cases[] = {
        {"wrong mark",
         [] {
             TSetupFile f;
             f.mark = 0x5554;
             return f;
         }()},
        {"empty file",
         [] {
             TSetupFile f;
             f.truncateTo = 0;
             return f;
         }()},
        {"short header",
         [] {
             TSetupFile f;
             f.truncateTo = 41;
             return f;
         }()},
        {"negative identification length",
         [] {
             TSetupFile f;
             f.identificationLength = -5;
             return f;
         }()},
        {"empty identification block",
         [] {
             TSetupFile f;
             f.identificationLength = 0;
             return f;
         }()},
        {"identification past the end",
         [] {
             TSetupFile f;
             // This offset lies far beyond the end of any file built here.
             f.identificationOffset = 0xFFFFFFF0;
             return f;
         }()},
        {"negative setup length",
         [] {
             TSetupFile f;
             f.setupLength = -1;
             return f;
         }()},
        {"setup block one byte too long",
         [] {
             TSetupFile f;
             // The declared setup block reaches one byte past the last byte of the file.
             f.setupLength = static_cast<int>(f.setup.size()) + 1;
             return f;
         }()},
        {"file cut inside the setup block",
         [fullSize] {
             TSetupFile f;
             // Cutting the last 10 bytes leaves the header and the identification block whole and
             // shortens only the setup block.
             f.truncateTo = fullSize - 10;
             return f;
         }()},
    };
    for (const auto& c : cases) {
        const TSetupFileImport result = Import(Write(c.file));
        EXPECT_EQ(result.Result, 1) << c.what;
        EXPECT_EQ(result.Message, BadHeader) << c.what;
        // A bad header carries no icon, while a type mismatch carries a warning icon.
        EXPECT_EQ(result.Icon, rtl::TMsgIcon::None) << c.what;
        EXPECT_FALSE(result.MTClock.has_value()) << c.what;
    }
    // Import only fills in the result; the box appears only when ShowSetupImportMessage is called.
    EXPECT_TRUE(messages_.Boxes.empty());
}

TEST_F(SetupImport, GarbageFilesNeverReadOutOfRange)
{
    // Every byte pattern of a small file, read under the sanitizers.
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // File sizes run from 64 to 95 bytes, depending on seed % 32.
        std::string bytes(64 + seed % 32, '\0');
        unsigned state = seed * 2654435761u;
        for (char& byte : bytes) {
            // A linear congruential step. Unsigned overflow wraps modulo 2^32, and the top byte of
            // the state becomes each file byte.
            state = state * 1103515245u + 12345u;
            byte = static_cast<char>(state >> 24);
        }
        // Half of them carry a valid mark so that the blocks are looked at.
        if (seed % 2 == 0) bytes[32] = bytes[33] = 0x55;
        {
            std::ofstream out(folder_.File("g.set"), std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        const TSetupFileImport result = Import("g.set");
        // The test requires that none of the 200 generated files imports successfully.
        EXPECT_NE(result.Result, 0) << seed;
    }
}

TEST_F(SetupImport, MissingFileCannotBeImported)
{
    const std::string text = "Could not import the setup parameters." + ManualSuffixNext;
    TSetupFileImport result = Import("absent.set");
    EXPECT_EQ(result.Result, 1);
    EXPECT_EQ(result.Message, text);
    EXPECT_EQ(result.Caption, "File Import Error");
    EXPECT_EQ(result.Icon, rtl::TMsgIcon::None);
    // A folder is no file either.
    std::filesystem::create_directory(folder_.File("dir.set"));
    EXPECT_EQ(Import("dir.set").Message, text);

    // With configuration set, the text points to the Parameters page instead of the next page.
    result = Import("absent.set", "SPC 830 (*.spc)", true);
    EXPECT_EQ(result.Message,
              "Could not import the setup parameters.\n\nYou can set the parameters manually on the Parameters page.");
}

TEST_F(SetupImport, UnreadableValueKeepsWhatWasWritten)
{
    TSetupFile file;
    // The clock value "fast" cannot be read as a number. This setup text also has no *SETUP and
    // *END lines around its entries.
    file.setup = "  #SP [SP_TAC_R,F,fast]\r\n  #SP [SP_TAC_TC,F,2.5e-12]\r\n  #SP [SP_ADC_RE,I,4096]\r\n";
    const TSetupFileImport result = Import(Write(file), "SPC 830 (*.spc)", true);
    EXPECT_EQ(result.Result, 1);
    EXPECT_EQ(result.Message,
              "'fast' is not a valid floating point value\n\nCould not import the setup parameters."
              "\nYou can set the parameters manually on the Parameters page.");
    EXPECT_EQ(result.Icon, rtl::TMsgIcon::Warning);
    // The date from the identification block is still returned, but the clock and the description
    // are not.
    EXPECT_EQ(result.MeasurementsDate, "2016-09-05");
    EXPECT_FALSE(result.MTClock.has_value());
    EXPECT_FALSE(result.Description.has_value());
}

// A missing Revision gives result 2: the empty revision matches no type. A missing clock or
// channel count gives result 1. Every case first shows the reader's warning box.
TEST_F(SetupImport, MissingKeysWarnFirstThenFail)
{
    const struct {
        const char* what;
        std::string identification;
        std::string setup;
        int result;
        const char* warning;
    } cases[] = {
        {"no Revision", "  Date : 1\r\n", Setup4096, 2, "Could not find the parameter 'Revision'"},
        {"no clock", Identification12, "  #SP [SP_TAC_TC,F,2.5e-12]\r\n  #SP [SP_ADC_RE,I,4096]\r\n", 1,
         "Could not find the parameter 'SP_TAC_R'"},
        {"no channel count", Identification12, "  #SP [SP_TAC_R,F,5e-8]\r\n  #SP [SP_TAC_TC,F,2.5e-12]\r\n", 1,
         "Could not find the parameter 'SP_ADC_RE'"},
    };
    for (const auto& c : cases) {
        // Clearing the boxes makes Boxes[0] the first warning of this case, not one left over from
        // an earlier case.
        messages_.Boxes.clear();
        TSetupFile file;
        file.identification = c.identification;
        file.setup = c.setup;
        const TSetupFileImport result = Import(Write(file));
        EXPECT_EQ(result.Result, c.result) << c.what;
        ASSERT_FALSE(messages_.Boxes.empty()) << c.what;
        EXPECT_EQ(messages_.Boxes[0].Text, c.warning) << c.what;
        EXPECT_FALSE(result.ADCChannelsCount.has_value()) << c.what;
    }
}

TEST_F(SetupImport, EmptySetupListDoesNothing)
{
    // No folders and no names: nothing is read, the result is 0 and every field stays empty.
    const TSetupFileImport result = ImportSetupFile({}, {}, "SPC 830 (*.spc)", false);
    EXPECT_EQ(result.Result, 0);
    EXPECT_TRUE(result.Message.empty());
    EXPECT_FALSE(result.MTClock.has_value());
    EXPECT_FALSE(result.MeasurementsDate.has_value());
    // Showing a result that has no message must show no box.
    ShowSetupImportMessage(result);
    EXPECT_TRUE(messages_.Boxes.empty());
}

TEST_F(SetupImport, ShowingTheResultUsesItsBox)
{
    TSetupFile file;
    // A zero mark fails the header check, so the result carries the bad-header text that is shown
    // below.
    file.mark = 0;
    ShowSetupImportMessage(Import(Write(file)));
    ASSERT_EQ(messages_.Boxes.size(), 1u);
    EXPECT_EQ(messages_.Boxes[0].Text, BadHeader);
    EXPECT_EQ(messages_.Boxes[0].Caption, "File Import Error");
    EXPECT_EQ(messages_.Boxes[0].Buttons, rtl::TMsgButtons::Ok);
}

TEST(SetupImportRealFile, BoardSetupFileOfARealMeasurement)
{
    const std::string folder = testdata::Path("spc/");
    SKIP_WITHOUT_TESTDATA(folder + "test_noise.set");
    TMessageRecorder messages;
    const TSetupFileImport result = ImportSetupFile({folder}, {"test_noise.set"}, "SPC 830 (*.spc)", false);
    EXPECT_EQ(result.Result, 0) << result.Message;
    EXPECT_EQ(result.MeasurementsDate, "2016-09-05");
    EXPECT_EQ(result.MTClock, "5.0033574E-8");
    // 2.4430455e-12 s in ns, compared as a number: the product of two
    // doubles need not print as the decimal digits of the file.
    ASSERT_TRUE(result.ADCBinTime.has_value());
    // 2.4430455e-12 s is 2.4430455e-3 ns.
    EXPECT_NEAR(std::stod(*result.ADCBinTime), 2.4430455e-3, 1e-15);
    EXPECT_EQ(result.ADCChannelsCount, "4096");
    ASSERT_TRUE(result.Description.has_value());
    // rfind with start position 0 returns 0 only when the description begins with
    // "*IDENTIFICATION".
    EXPECT_EQ(result.Description->rfind("*IDENTIFICATION", 0), 0u);
    // The end of the identification block runs straight into the start of the setup block, with no
    // separator.
    EXPECT_NE(result.Description->find("with module SPC-150 (Ser.No. 3F0022)\r\n*END*SETUP"), std::string::npos);
    EXPECT_TRUE(messages.Boxes.empty());

    // The same file for an 8-bit type belongs to another board.
    EXPECT_EQ(ImportSetupFile({folder}, {"test_noise.set"}, "SPC 402/432 (*.spc)", false).Result, 2);
}
