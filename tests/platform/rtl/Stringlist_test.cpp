/*
 * Tests TStringList's name=value lookup, the objects that travel with lines, its index checks and
 * their message, the splitting and joining of text, comma text quoting, and saving and loading a
 * file. Each test builds its own list, and the file test works in a temporary folder that is
 * removed when the test ends.
 */
#include "rtl/Exceptions.h"
#include "rtl/Filepaths.h"
#include "rtl/Stringlist.h"

#include "Tempfolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace rtl;

// Names compare without regard to case, and a line's name is the text before its first '='. A line
// with no '=' has no name, so even the empty name only finds "=nameless".
TEST(StringList, NameValueLookup)
{
    TStringList list;
    list.Add("plain line");
    list.Add("Width=10");
    list.Add("width=20");
    list.Add("Title=a=b");
    list.Add("=nameless");

    EXPECT_EQ(list.IndexOfName("WIDTH"), 1);  // first match, any case
    EXPECT_EQ(list.Values("width"), "10");
    EXPECT_EQ(list.Values("Title"), "a=b");  // split at the first '='
    EXPECT_EQ(list.Names(3), "Title");
    EXPECT_EQ(list.ValueFromIndex(3), "a=b");
    EXPECT_EQ(list.Names(0), "");
    EXPECT_EQ(list.ValueFromIndex(0), "");
    EXPECT_EQ(list.IndexOfName("plain line"), -1);  // a line without '=' has no name
    EXPECT_EQ(list.IndexOfName(""), 4);
    EXPECT_EQ(list.Values("Missing"), "");
    EXPECT_EQ(list.IndexOf("PLAIN LINE"), 0);
    EXPECT_EQ(list.IndexOf("plain"), -1);

    list.SetValues("WIDTH", "30");  // replaces the first line named so
    EXPECT_EQ(list.Strings(1), "WIDTH=30");
    EXPECT_EQ(list.Strings(2), "width=20");
    list.SetValues("Height", "5");  // appends
    EXPECT_EQ(list.Strings(list.Count() - 1), "Height=5");
    list.SetValues("width", "");  // an empty value deletes the first line named so
    // The first width line, now "WIDTH=30", is gone, so the lookup reaches the lower-case line
    // after it.
    EXPECT_EQ(list.Values("width"), "20");
    const int count = list.Count();
    // An empty value for a name no line has neither appends a line nor raises.
    list.SetValues("absent", "");
    EXPECT_EQ(list.Count(), count);
}

// Each object stays paired with its string through Insert, Move, Exchange and Delete.
TEST(StringList, ObjectsFollowTheirLines)
{
    int a = 0, b = 0, c = 0;
    TStringList list;
    list.AddObject("a", &a);
    list.AddObject("b", &b);
    list.Insert(0, "c", &c);
    EXPECT_EQ(list.IndexOfObject(&a), 1);
    list.Move(0, 2);  // c a b -> a b c
    EXPECT_EQ(list.Strings(2), "c");
    EXPECT_EQ(list.Objects(2), &c);
    list.Exchange(0, 1);
    EXPECT_EQ(list.Strings(0), "b");
    EXPECT_EQ(list.Objects(0), &b);
    list.Delete(0);
    EXPECT_EQ(list.IndexOfObject(&b), -1);
    // Every line left carries an object, so a null pointer matches none.
    EXPECT_EQ(list.IndexOfObject(nullptr), -1);
}

// Any index outside 0 to Count - 1 raises EListError, whose message carries the index.
TEST(StringList, IndexErrors)
{
    TStringList list;
    list.Add("x");
    for (int index : {-1, 1, 5}) {
        try {
            list.Strings(index);
            FAIL() << index;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
    EXPECT_THROW(list.Delete(1), EListError);
    EXPECT_THROW(list.Insert(2, "y"), EListError);
    EXPECT_THROW(list.SetObjects(-1, nullptr), EListError);
    // Move does not accept Count as an index, unlike Insert: with one line, index 1 is out of
    // bounds.
    EXPECT_THROW(list.Move(0, 1), EListError);
    list.Insert(1, "y");  // index == Count appends
    EXPECT_EQ(list.Strings(1), "y");
}

// CRLF, LF and a lone CR each end a line, and Text writes CRLF after every line, the last one
// included.
TEST(StringList, TextRoundTrip)
{
    TStringList list;
    list.SetText("one\r\ntwo\nthree\rfour\r\n\r\nsix");
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Strings(3), "four");
    EXPECT_EQ(list.Strings(4), "");
    EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n\r\nsix\r\n");

    TStringList copy;
    copy.SetText(list.Text());  // the final line break adds no empty line
    EXPECT_EQ(copy.Text(), list.Text());

    list.SetText("");
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Text(), "");
    // A lone line break gives one empty line, not two.
    list.SetText("\n");
    EXPECT_EQ(list.Count(), 1);
}

// An item with a space, comma or quote is quoted, with its inner quotes doubled; an empty item is
// written as "".
TEST(StringList, CommaText)
{
    TStringList list;
    list.SetText("a\nb c\nd,e\nsay \"hi\"");
    EXPECT_EQ(list.CommaText(), "a,\"b c\",\"d,e\",\"say \"\"hi\"\"\"");
    list.SetText("\n");
    EXPECT_EQ(list.CommaText(), "\"\"");
}

// The saved bytes are those of Text, and loading replaces whatever the list held.
TEST(StringList, FileRoundTripAndErrors)
{
    TTempFolder folder;
    const std::string path = folder.File("list.txt");
    TStringList list;
    list.Add("Name=Value");
    list.Add("second line");
    list.SaveToFile(path);
    EXPECT_EQ(ReadWholeFile(path), "Name=Value\r\nsecond line\r\n");

    TStringList loaded;
    loaded.Add("replaced");
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Text(), list.Text());

    const std::string missing = folder.File("missing.txt");
    try {
        loaded.LoadFromFile(missing);
        FAIL() << "no exception";
    } catch (const EFileError& e) {
        // The message names the path in quotes, followed by the system's cause.
        EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    EXPECT_EQ(loaded.Count(), 2);  // a failed load keeps the lines

    // A folder that does not exist makes the save fail with EFileError.
    EXPECT_THROW(list.SaveToFile(folder.File("no/such/folder/list.txt")), EFileError);
}
