// Boxes asked for while an edit ends wait until the event is over: then
// they are shown in the order they were asked for, however the scopes that
// held them nest; a box about a control only while the control's window is
// open, and the focus goes back where it was asked to. A click on a tab
// ends the edit it leaves, and a box that ending held answers the click.

#include "gui/Qtmessagebox.h"
#include "gui/Tabfocus.h"

#include "Messagerecorder.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using gui::TPostedBoxes;

namespace {

std::string Shown(const TMessageRecorder& recorder)
{
    std::string texts;
    for (const rtl::TMessageBoxRequest& box : recorder.Boxes) texts += box.Text;
    return texts;
}

// Plays a script in one event: '(' opens a scope, ')' ends the innermost,
// '?' asks a question, any other letter asks for an OK box with that text.
// The event loop runs after every step, as a question or a pass pumping
// messages runs it. Returns the texts the loop showed while a scope lived,
// and all texts shown once the loop has run after the script.
std::pair<std::string, std::string> Play(const std::string& script)
{
    TMessageRecorder recorder;
    std::string whileHeld;
    {
        std::vector<std::unique_ptr<TPostedBoxes>> scopes;
        for (const char step : script) {
            if (step == '(')
                scopes.push_back(std::make_unique<TPostedBoxes>());
            else if (step == ')')
                scopes.pop_back();
            else
                rtl::MessageBox(std::string(1, step), "Caption", rtl::TMsgIcon::Warning,
                                step == '?' ? rtl::TMsgButtons::YesNo : rtl::TMsgButtons::Ok);
            const std::string before = Shown(recorder);
            QApplication::processEvents();
            if (!scopes.empty()) whileHeld += Shown(recorder).substr(before.size());
        }
    }
    QApplication::processEvents();
    return {whileHeld, Shown(recorder)};
}

}  // namespace

TEST(PostedBoxes, ShowsTheBoxesInTheOrderTheyWereAskedForHoweverTheScopesNest)
{
    const struct {
        const char* script;
        const char* shown;
    } cases[] = {
        // The outer scope asked first: its box comes first.
        {"(A(B)C)", "ABC"},
        {"((B)A)", "BA"},
        {"((B)(C)A(D))", "BCAD"},
        // Two scopes one after the other in the same event.
        {"(A)(B)", "AB"},
        // A question is answered at once; the held boxes still wait.
        {"(A?B)", "?AB"},
        // Outside a scope a box is shown at once.
        {"A(B)C", "ABC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const auto [whileHeld, shown] = Play(c.script);
        // Nothing held is shown before the outermost scope has ended.
        EXPECT_EQ(whileHeld, "");
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(PostedBoxes, ABoxAboutAControlIsShownOnlyWhileItsWindowIsOpenThenGivesTheFocusBack)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const auto refuse = [&](const char* text) {
        const TPostedBoxes posted(edit);
        rtl::MessageBox(text, "Convert Error", rtl::TMsgIcon::Warning);
        TPostedBoxes::FocusAfterBox(edit);
    };
    {
        TMessageRecorder recorder;
        other->setFocus();
        refuse("refused");
        EXPECT_TRUE(TPostedBoxes::Pending(edit));
        EXPECT_TRUE(TPostedBoxes::Pending(&window));
        EXPECT_FALSE(TPostedBoxes::Pending(other));
        // The focus moves on until the box has been shown.
        EXPECT_EQ(QApplication::focusWidget(), other);
        QApplication::processEvents();
        EXPECT_EQ(Shown(recorder), "refused");
        EXPECT_EQ(QApplication::focusWidget(), edit);
        EXPECT_FALSE(TPostedBoxes::Pending(edit));
    }
    {
        // Withdrawn by a box that says the same at once.
        TMessageRecorder recorder;
        refuse("withdrawn");
        TPostedBoxes::Withdraw(&window);
        EXPECT_FALSE(TPostedBoxes::Pending(edit));
        QApplication::processEvents();
        EXPECT_EQ(Shown(recorder), "");
    }
    {
        // Outside a scope the focus moves at once.
        other->setFocus();
        TPostedBoxes::FocusAfterBox(edit);
        EXPECT_EQ(QApplication::focusWidget(), edit);
    }
    {
        // The window closed before the event was over: no box, no focus.
        TMessageRecorder recorder;
        refuse("closed");
        window.close();
        QApplication::processEvents();
        EXPECT_EQ(Shown(recorder), "");
        EXPECT_FALSE(TPostedBoxes::Pending(edit));
    }
}

namespace {

// An edit that takes its text when it is left within its window, as the
// program's bin-time edits do: a text that is no "1" is refused with a box
// that waits until the leaving is over, and the focus comes back.
class TExitHandler : public QObject {
public:
    explicit TExitHandler(QLineEdit* edit) : Edit(edit) { edit->installEventFilter(this); }
    int Exits = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == Edit && event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
            ++Exits;
            if (Edit->text() != "1") {
                const TPostedBoxes posted(Edit);
                rtl::MessageBox("'" + Edit->text().toStdString() + "' is not a valid floating point value",
                                "Convert Error", rtl::TMsgIcon::Warning);
                TPostedBoxes::FocusAfterBox(Edit);
            }
        }
        return false;
    }

private:
    QLineEdit* Edit;
};

}  // namespace

TEST(TabFocus, AClickOnATabEndsTheEditItLeavesAndARefusalKeepsThePage)
{
    gui::InstallTabFocus();
    QWidget window;
    auto* pages = new QTabWidget(&window);
    auto* firstPage = new QWidget;
    auto* edit = new QLineEdit(firstPage);
    (new QVBoxLayout(firstPage))->addWidget(edit);
    pages->addTab(firstPage, QStringLiteral("First"));
    pages->addTab(new QWidget, QStringLiteral("Second"));
    // A page control drawn with buttons, and a plain tool button.
    auto* buttonTab = new QToolButton(&window);
    buttonTab->setText(QStringLiteral("Tab"));
    gui::ServeAsTab(buttonTab);
    auto* tool = new QToolButton(&window);
    tool->setText(QStringLiteral("Tool"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(buttonTab);
    layout->addWidget(tool);
    layout->addWidget(pages);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TExitHandler handler(edit);
    int buttonTabClicks = 0;
    QObject::connect(buttonTab, &QToolButton::clicked, [&] { ++buttonTabClicks; });

    enum class TTarget { TabBar, ButtonTab, ToolButton };
    const struct {
        const char* name;
        TTarget target;
        const char* text;
        bool ends;     // the edit's exit handler ran
        bool refused;  // its box came, the click did nothing else
    } cases[] = {
        {"tab bar, a valid text", TTarget::TabBar, "1", true, false},
        {"tab bar, a refused text", TTarget::TabBar, "abc", true, true},
        {"a button serving as a tab, a valid text", TTarget::ButtonTab, "1", true, false},
        {"a button serving as a tab, a refused text", TTarget::ButtonTab, "abc", true, true},
        // A tool button takes no focus: the edit goes on.
        {"a tool button", TTarget::ToolButton, "abc", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageRecorder recorder;
        pages->setCurrentIndex(0);
        edit->setFocus();
        edit->setText(QString::fromLatin1(c.text));
        const int exits = handler.Exits;
        const int clicks = buttonTabClicks;
        QWidget* target = c.target == TTarget::TabBar      ? static_cast<QWidget*>(pages->tabBar())
                          : c.target == TTarget::ButtonTab ? buttonTab
                                                           : tool;
        const QPoint at = c.target == TTarget::TabBar ? pages->tabBar()->tabRect(1).center() : target->rect().center();
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
        EXPECT_EQ(handler.Exits - exits, c.ends ? 1 : 0);
        EXPECT_EQ(recorder.Boxes.size(), c.refused ? 1u : 0u);
        if (!c.ends || c.refused) {
            EXPECT_EQ(QApplication::focusWidget(), edit);
            EXPECT_EQ(pages->currentIndex(), 0);
            EXPECT_EQ(buttonTabClicks, clicks);
        } else {
            EXPECT_EQ(QApplication::focusWidget(), target);
            EXPECT_EQ(c.target == TTarget::TabBar ? pages->currentIndex() : buttonTabClicks - clicks, 1);
        }
    }
}
