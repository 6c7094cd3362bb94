/*
 * Tests the support pieces around the message layer. They cover mapping between rtl message-box
 * enums and QMessageBox, the nesting hourglass cursor, and the colour combo box. They also cover
 * typed settings reads and writes, the Qt message sink shown end to end, and DisplayText's cleanup
 * of read bytes. The sink test swaps in the Qt sinks and restores the saved ones before its
 * checks.
 */
#include "gui/Colorcombo.h"
#include "gui/Displaytext.h"
#include "gui/Hourglass.h"
#include "gui/Qtmessagebox.h"
#include "gui/Settings.h"

#include "Configfolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace gui;

TEST(QtMessageSink, MapsIconsButtonsAndAnswers)
{
    EXPECT_EQ(QtIcon(rtl::TMsgIcon::Error), QMessageBox::Critical);
    EXPECT_EQ(QtIcon(rtl::TMsgIcon::Warning), QMessageBox::Warning);
    EXPECT_EQ(QtIcon(rtl::TMsgIcon::Information), QMessageBox::Information);
    EXPECT_EQ(QtIcon(rtl::TMsgIcon::Question), QMessageBox::Question);
    EXPECT_EQ(QtIcon(rtl::TMsgIcon::None), QMessageBox::NoIcon);
    EXPECT_EQ(QtButtons(rtl::TMsgButtons::Ok), QMessageBox::Ok);
    EXPECT_EQ(QtButtons(rtl::TMsgButtons::YesNoCancel), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // YesNo defaults to Yes unless a result is given. A box closed with no button maps to
    // mrCancel.
    EXPECT_EQ(QtDefaultButton(rtl::TMsgButtons::YesNo), QMessageBox::Yes);
    EXPECT_EQ(QtDefaultButton(rtl::TMsgButtons::YesNo, rtl::mrNo), QMessageBox::No);
    EXPECT_EQ(QtDefaultButton(rtl::TMsgButtons::Ok), QMessageBox::Ok);
    EXPECT_EQ(MsgResultOf(QMessageBox::Ok), rtl::mrOk);
    EXPECT_EQ(MsgResultOf(QMessageBox::Yes), rtl::mrYes);
    EXPECT_EQ(MsgResultOf(QMessageBox::No), rtl::mrNo);
    EXPECT_EQ(MsgResultOf(QMessageBox::NoButton), rtl::mrCancel);
}

TEST(HourglassCursor, NestsWithoutRestoringTooEarly)
{
    EXPECT_FALSE(THourglassCursor::IsHourglass());
    {
        THourglassCursor outer;
        EXPECT_TRUE(THourglassCursor::IsHourglass());
        {
            // Ending the inner cursor must not restore the normal cursor while the outer one still
            // lives.
            THourglassCursor inner;
        }
        EXPECT_TRUE(THourglassCursor::IsHourglass());
    }
    EXPECT_FALSE(THourglassCursor::IsHourglass());
}

TEST(ColorComboBox, KnownAndCustomColours)
{
    TColorComboBox box;
    // A colour in the list shows its name. The colour after it is not in the list, so it is added
    // as one new entry and read back.
    box.SetColorValue(QColor(0x00FF00));
    EXPECT_EQ(box.currentText(), "Lime");
    const int known = box.count();
    box.SetColorValue(QColor(0x123456));
    EXPECT_EQ(box.ColorValue(), QColor(0x123456));
    EXPECT_EQ(box.count(), known + 1);
}

namespace {

class RegistryIniFile : public ::testing::Test {
protected:
    // Each test gets its own TConfigFolder, built before the test body and destroyed after it.
    TConfigFolder folder_;
};

}  // namespace

TEST_F(RegistryIniFile, TypedValuesWithDefaultsAndSections)
{
    TRegistryIniFile settings("Software\\Orvo\\Tesk Data Analyser");
    const std::string section = "FluorLifeTimeDependenceChart settings";
    EXPECT_FALSE(settings.SectionExists(section));
    // An absent key reads as the default given.
    EXPECT_EQ(settings.ReadInteger(section, "BgColor", 42), 42);
    std::string error;
    // A failed write returns false and fills error. ASSERT stops the test there, since the reads
    // below would be meaningless.
    ASSERT_TRUE(settings.WriteInteger(section, "BgColor", 0x808080, error)) << error;
    ASSERT_TRUE(settings.WriteBool(section, "XAxisAutomatic", false, error)) << error;
    ASSERT_TRUE(settings.WriteString(section, "XAxisCaption", "Time, s", error)) << error;
    EXPECT_TRUE(settings.SectionExists(section));
    EXPECT_EQ(settings.ReadInteger(section, "BgColor", 0), 0x808080);
    EXPECT_FALSE(settings.ReadBool(section, "XAxisAutomatic", true));
    EXPECT_TRUE(settings.ReadBool(section, "YAxisAutomatic", true));
    EXPECT_EQ(settings.ReadString(section, "XAxisCaption", ""), "Time, s");
    // A value of another type reads as the default.
    EXPECT_EQ(settings.ReadInteger(section, "XAxisCaption", -1), -1);
    EXPECT_EQ(settings.ReadString(section, "BgColor", "none"), "none");
    EXPECT_TRUE(settings.EraseSection(section));
    EXPECT_FALSE(settings.SectionExists(section));
    // Erasing a section that is gone returns false.
    EXPECT_FALSE(settings.EraseSection(section));
}

TEST(QtMessageSink, ShowsTheBoxAndReturnsTheButtonPressed)
{
    // The current sinks are saved and cleared before the Qt ones are installed. They are put back
    // below so later tests keep their recorders.
    const rtl::TMessageBoxSink savedBox = rtl::SetMessageBoxSink(nullptr);
    const rtl::TBeepSink savedBeep = rtl::SetBeepSink(nullptr);
    InstallQtMessageSinks();
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // MessageBox blocks in the box's own event loop, so this zero-delay timer fires while the box
    // is open. It then reads the box and presses No.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        caption = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::No)->click();
    });
    const int result =
        rtl::MessageBox("Delete the interval?", "Velkor", rtl::TMsgIcon::Question, rtl::TMsgButtons::YesNo);
    // Goes through the Qt beep sink. Only its running is exercised.
    rtl::MessageBeep();
    rtl::SetMessageBoxSink(savedBox);
    rtl::SetBeepSink(savedBeep);
    EXPECT_EQ(result, rtl::mrNo);
    EXPECT_EQ(text, "Delete the interval?");
    EXPECT_EQ(caption, "Velkor");
    EXPECT_EQ(icon, QMessageBox::Question);
}

TEST(DisplayText, DropsControlCharactersAndKeepsLines)
{
    const struct {
        std::string Read;
        QString Shown;
    } cases[] = {
        // A setup file's identification block marks its title with 0x04.
        {"  ID : \x04SPC Setup Script File\x04\r\n  Title : x", "  ID : SPC Setup Script File\n  Title : x"},
        {std::string("a\0b\x1a", 4) + "\rc\n\td", "ab\nc\n\td"},
        {"\xb5s", QString::fromUtf8("\xc2\xb5s")},  // Latin-1 header text
        {"\xc2\xb5s", QString::fromUtf8("\xc2\xb5s")},
        {"", ""},
    };
    // CR LF and a lone CR both become LF. NUL and byte 0x1a are dropped, and the tab is kept. A
    // high byte that is not valid UTF-8 reads as Latin-1, so it matches its UTF-8 form.
    for (const auto& c : cases) EXPECT_EQ(gui::DisplayText(c.Read), c.Shown) << c.Read;
}
