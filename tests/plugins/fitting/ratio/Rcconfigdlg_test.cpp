// The configuration dialog on real widgets (offscreen platform): what it
// shows, the drag rules of its list boxes, OK and Cancel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "experiment/fitcore/Pluginloaders.h"
#include "framework/Baseconstraint.h"
#include "framework/Dbinfonode.h"
#include "Messagerecorder.h"
#include "plugins/fitting/Ratioconstraint.h"
#include "Ratiofixture.h"
#include "plugins/fitting/Rcconfigdlg.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"

namespace {

// One application for the process, made by the first test that needs a
// window (the tests that need none run without it) and deleted after the
// last test, so that Qt's shutdown releases what it holds.
QApplication* Application = nullptr;

void EnsureApplication()
{
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_fitting_ratio";
    static char* argv[] = {name, nullptr};
    Application = new QApplication(argc, argv);
}

class TApplicationCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete Application;
        Application = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment* const Cleanup = ::testing::AddGlobalTestEnvironment(new TApplicationCleanup);

using TNames = std::vector<std::string>;

TNames Items(const QListWidget* box)
{
    TNames names;
    for (int i = 0; i < box->count(); ++i) names.push_back(box->item(i)->text().toStdString());
    return names;
}

TNames NamesOf(const TRatioParameterList& list)
{
    TNames names;
    for (const TParameter* parameter : list) names.push_back(parameter->Name);
    return names;
}

// The model the constraint invalidates.
class TModelStandIn : public TBaseObject {
public:
    std::string GetName() const override { return "model"; }
};

class RatioDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        constraint_.Parameters = &parameters_.List;
        constraint_.List1 = {parameters_["F2"], parameters_["F3"]};
        constraint_.List3 = {parameters_["F1"]};
        constraint_.RightSideValue = 0.5;
        constraint_.AddInvalidateLink(&model_);
        constraint_.Update();
        model_.Update();
        form_ = std::make_unique<TRCConfigDlgForm>();
        form_->SetConstraint(&constraint_);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    // Selects the named item of a box with a real click.
    void Select(TRCListBox* box, const QString& name)
    {
        const QList<QListWidgetItem*> found = box->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(found.front()).center());
        ASSERT_EQ(box->currentItem(), found.front());
    }

    // Delivers a drag from `source` and its drop onto `target` as the drag
    // manager would; true when the target accepted the drop.
    bool Drop(TRCListBox* target, const QMimeData* data)
    {
        const QPoint at = target->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(target->viewport(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(target->viewport(), &drop);
        return drop.isAccepted();
    }

    bool Drag(TRCListBox* source, TRCListBox* target)
    {
        std::unique_ptr<QMimeData> data(source->DragData());
        return Drop(target, data.get());
    }

    void ExpectConstraintUnchanged()
    {
        EXPECT_EQ(NamesOf(constraint_.List1), (TNames{"F2", "F3"}));
        EXPECT_TRUE(constraint_.List2.empty());
        EXPECT_EQ(NamesOf(constraint_.List3), TNames{"F1"});
        EXPECT_TRUE(constraint_.List4.empty());
        EXPECT_FALSE(constraint_.Operation);
        EXPECT_EQ(constraint_.RightSideValue, 0.5);
        EXPECT_FALSE(constraint_.Modified);
        EXPECT_FALSE(model_.Modified);
    }

    TMessageRecorder messages_;
    TRatioParameters parameters_;
    TModelStandIn model_;
    TRatioConstraint constraint_;
    std::unique_ptr<TRCConfigDlgForm> form_;
};

TEST_F(RatioDialogTest, ShowsTheListsTheUnusedParametersTheComparisonAndTheBound)
{
    EXPECT_EQ(form_->windowTitle(), "Ratio constraint configuration ");
    EXPECT_EQ(form_->size(), QSize(508, 304));
    EXPECT_EQ(Items(form_->List1ListBox), (TNames{"F2", "F3"}));
    EXPECT_TRUE(Items(form_->List2ListBox).empty());
    EXPECT_EQ(Items(form_->List3ListBox), TNames{"F1"});
    EXPECT_TRUE(Items(form_->List4ListBox).empty());
    EXPECT_EQ(Items(form_->ParametersListBox), (TNames{"a_n2", "X"}));  // model order
    EXPECT_EQ(form_->OperationComboBox->currentText(), "<");
    EXPECT_EQ(form_->NumberEdit->text(), "0.5");
    EXPECT_EQ(form_->OkBtn->text(), "Ok");
    EXPECT_EQ(form_->CancelButton->text(), "Cancel");

    // The bound in the user's decimal form, the comparison of MoreThan.
    rtl::TDecimalSeparatorScope comma(',');
    constraint_.Operation = true;
    constraint_.RightSideValue = -1.25;
    form_->SetConstraint(&constraint_);
    EXPECT_EQ(form_->OperationComboBox->currentText(), ">");
    EXPECT_EQ(form_->NumberEdit->text(), "-1,25");

    // The picture a user sees: every control lies wholly inside the fixed
    // client area, and the formula is drawn.
    const QString folder = QStringLiteral(VELKOR_BUILD_DIR) + "/tests/pictures";
    QDir().mkpath(folder);
    const QImage picture = form_->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(508, 304));
    EXPECT_TRUE(picture.save(folder + "/Rcconfigdlg.png"));
    auto* formula = form_->findChild<QWidget*>("FormulaImage");
    ASSERT_NE(formula, nullptr);
    const QWidget* controls[] = {
        form_->ParametersListBox, form_->List1ListBox, form_->List2ListBox, form_->List3ListBox, form_->List4ListBox,
        form_->OperationComboBox, form_->NumberEdit,   form_->OkBtn,        form_->CancelButton, formula};
    for (const QWidget* control : controls) {
        const QRect area(control->mapTo(form_.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(form_->rect().contains(area)) << control->objectName().toStdString();
    }
    EXPECT_GE(form_->List1ListBox->width(), 100);
    EXPECT_GE(form_->List1ListBox->height(), 60);
    for (const QWidget* box : {form_->List1ListBox, form_->List2ListBox, form_->List3ListBox, form_->List4ListBox}) {
        EXPECT_EQ(box->size(), QSize(113, 73)) << box->objectName().toStdString();
        // Nothing around it cuts it off.
        EXPECT_EQ(box->visibleRegion().boundingRect(), box->rect()) << box->objectName().toStdString();
    }
    // The four sums in two rows of two: List1 and List2 side by side, List3 and List4 under them.
    const auto at = [this](const QWidget* box) { return box->mapTo(form_.get(), QPoint(0, 0)); };
    EXPECT_EQ(at(form_->List1ListBox).y(), at(form_->List2ListBox).y());
    EXPECT_LT(at(form_->List1ListBox).x(), at(form_->List2ListBox).x());
    EXPECT_EQ(at(form_->List1ListBox).x(), at(form_->List3ListBox).x());
    EXPECT_GE(at(form_->List3ListBox).y(), at(form_->List1ListBox).y() + 73);
    EXPECT_EQ(at(form_->List3ListBox).y(), at(form_->List4ListBox).y());
    const QRect formulaArea(formula->mapTo(form_.get(), QPoint(0, 0)), formula->size());
    const QColor text = form_->palette().color(QPalette::WindowText);
    int inked = 0;
    for (int y = formulaArea.top(); y <= formulaArea.bottom(); ++y)
        for (int x = formulaArea.left(); x <= formulaArea.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            inked += std::abs(c.lightness() - text.lightness()) < 60;
        }
    // Two lines of text and the fraction bar: several hundred pixels.
    EXPECT_GT(inked, 300);
}

TEST_F(RatioDialogTest, DraggingMovesTheSelectedNameToTheEndOfAnotherBox)
{
    Select(form_->ParametersListBox, "a_n2");
    EXPECT_TRUE(Drag(form_->ParametersListBox, form_->List1ListBox));
    EXPECT_EQ(Items(form_->List1ListBox), (TNames{"F2", "F3", "a_n2"}));
    EXPECT_EQ(Items(form_->ParametersListBox), TNames{"X"});

    // Back onto its own box: refused, nothing moves.
    Select(form_->List1ListBox, "F2");
    EXPECT_FALSE(Drag(form_->List1ListBox, form_->List1ListBox));
    EXPECT_EQ(Items(form_->List1ListBox), (TNames{"F2", "F3", "a_n2"}));

    // A drag that names another form's box (or nothing of ours) is refused.
    TRCConfigDlgForm other;
    std::unique_ptr<QMimeData> foreign(other.List1ListBox->DragData());
    EXPECT_FALSE(Drop(form_->List2ListBox, foreign.get()));
    QMimeData text;
    text.setText("F2");
    EXPECT_FALSE(Drop(form_->List2ListBox, &text));

    // A box without a selected item has nothing to move.
    form_->List3ListBox->clearSelection();
    Drag(form_->List3ListBox, form_->List4ListBox);
    EXPECT_EQ(Items(form_->List3ListBox), TNames{"F1"});
    EXPECT_TRUE(Items(form_->List4ListBox).empty());

    // Nothing reaches the constraint before OK.
    ExpectConstraintUnchanged();
}

TEST_F(RatioDialogTest, ALeftPressArmsADragOnlyOnABoxWithItems)
{
    TRCListBox* full = form_->List1ListBox;
    TRCListBox* empty = form_->List2ListBox;
    const QPoint onItem = full->visualItemRect(full->item(0)).center();
    QTest::mousePress(full->viewport(), Qt::RightButton, {}, onItem);
    EXPECT_FALSE(full->DragPending());
    QTest::mouseRelease(full->viewport(), Qt::RightButton, {}, onItem);
    QTest::mousePress(empty->viewport(), Qt::LeftButton, {}, empty->viewport()->rect().center());
    EXPECT_FALSE(empty->DragPending());
    QTest::mouseRelease(empty->viewport(), Qt::LeftButton, {}, empty->viewport()->rect().center());
    QTest::mousePress(full->viewport(), Qt::LeftButton, {}, onItem);
    EXPECT_TRUE(full->DragPending());
    // Released without moving: no drag.
    QTest::mouseRelease(full->viewport(), Qt::LeftButton, {}, onItem);
    EXPECT_FALSE(full->DragPending());

    // One pixel with the button held starts it (the offscreen platform ends
    // every drag at once, dropping nothing).
    QTest::mousePress(full->viewport(), Qt::LeftButton, {}, onItem);
    const QPoint moved = onItem + QPoint(1, 0);
    QMouseEvent move(QEvent::MouseMove, moved, full->viewport()->mapToGlobal(moved), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(full->viewport(), &move);
    EXPECT_FALSE(full->DragPending());
    QTest::mouseRelease(full->viewport(), Qt::LeftButton, {}, moved);
    EXPECT_EQ(Items(full), (TNames{"F2", "F3"}));
}

TEST_F(RatioDialogTest, OkRefusesABoundThatIsNoNumberAndChangesNothing)
{
    // Edits in every part of the dialog, then a bound that is no number.
    Select(form_->ParametersListBox, "X");
    ASSERT_TRUE(Drag(form_->ParametersListBox, form_->List4ListBox));
    form_->OperationComboBox->setCurrentIndex(1);
    for (const char* text : {"abc", "", "1.5.2", "2,5"}) {
        form_->NumberEdit->selectAll();
        QTest::keyClick(form_->NumberEdit, Qt::Key_Backspace);
        QTest::keyClicks(form_->NumberEdit, text);
        messages_.Boxes.clear();
        QTest::mouseClick(form_->OkBtn, Qt::LeftButton);

        ASSERT_EQ(messages_.Boxes.size(), 1u) << text;
        EXPECT_EQ(messages_.Boxes[0].Text, "'" + std::string(text) + "' is not a valid floating point value");
        EXPECT_EQ(messages_.Boxes[0].Icon, rtl::TMsgIcon::Error);
        EXPECT_EQ(messages_.Boxes[0].Caption, rtl::ApplicationTitle());
        EXPECT_TRUE(form_->isVisible()) << text;
        EXPECT_EQ(form_->result(), 0) << text;
        ExpectConstraintUnchanged();
    }
    EXPECT_EQ(Items(form_->List4ListBox), TNames{"X"});  // the edits are still there to correct
}

TEST_F(RatioDialogTest, OkTakesOverEverythingAndInvalidatesTheModel)
{
    rtl::TDecimalSeparatorScope comma(',');
    Select(form_->List1ListBox, "F2");
    ASSERT_TRUE(Drag(form_->List1ListBox, form_->List2ListBox));
    Select(form_->ParametersListBox, "X");
    ASSERT_TRUE(Drag(form_->ParametersListBox, form_->List4ListBox));
    Select(form_->List3ListBox, "F1");
    ASSERT_TRUE(Drag(form_->List3ListBox, form_->ParametersListBox));
    QTest::keyClick(form_->OperationComboBox, Qt::Key_Down);
    form_->NumberEdit->selectAll();
    QTest::keyClicks(form_->NumberEdit, "-0,75");
    QTest::mouseClick(form_->OkBtn, Qt::LeftButton);

    EXPECT_TRUE(messages_.Boxes.empty());
    EXPECT_EQ(form_->result(), QDialog::Accepted);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(NamesOf(constraint_.List1), TNames{"F3"});
    EXPECT_EQ(NamesOf(constraint_.List2), TNames{"F2"});
    EXPECT_TRUE(constraint_.List3.empty());
    EXPECT_EQ(NamesOf(constraint_.List4), TNames{"X"});
    EXPECT_TRUE(constraint_.Operation);
    EXPECT_EQ(constraint_.RightSideValue, -0.75);
    EXPECT_TRUE(constraint_.Modified);
    EXPECT_TRUE(model_.Modified);
}

TEST_F(RatioDialogTest, CancelLeavesTheConstraintAsItWas)
{
    Select(form_->List1ListBox, "F3");
    ASSERT_TRUE(Drag(form_->List1ListBox, form_->ParametersListBox));
    form_->OperationComboBox->setCurrentIndex(1);
    form_->NumberEdit->selectAll();
    QTest::keyClicks(form_->NumberEdit, "7");
    QTest::mouseClick(form_->CancelButton, Qt::LeftButton);
    EXPECT_EQ(form_->result(), QDialog::Rejected);
    EXPECT_FALSE(form_->isVisible());
    ExpectConstraintUnchanged();

    // Escape is Cancel too.
    form_->SetConstraint(&constraint_);
    form_->show();
    form_->NumberEdit->selectAll();
    QTest::keyClicks(form_->NumberEdit, "abc");
    QTest::keyClick(form_->NumberEdit, Qt::Key_Escape);
    EXPECT_EQ(form_->result(), QDialog::Rejected);
    ExpectConstraintUnchanged();
    EXPECT_TRUE(messages_.Boxes.empty());
}

// The constraint's own entry: the dialog runs modally and reports how it closed.
TEST_F(RatioDialogTest, ExecuteConfigDlgReturnsTheModalResult)
{
    form_.reset();
    auto answer = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto* dialog = dynamic_cast<TRCConfigDlgForm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (ok) {
                dialog->NumberEdit->setText("2");
                QTest::mouseClick(dialog->OkBtn, Qt::LeftButton);
            } else {
                QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
            }
        });
    };
    answer(false);
    EXPECT_EQ(constraint_.ExecuteConfigDlg(), rtl::mrCancel);
    ExpectConstraintUnchanged();
    answer(true);
    EXPECT_EQ(constraint_.ExecuteConfigDlg(), rtl::mrOk);
    EXPECT_EQ(constraint_.RightSideValue, 2.0);
    EXPECT_EQ(NamesOf(constraint_.List1), (TNames{"F2", "F3"}));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
}

// A model holds its constraints as the base class and reaches both the check
// and the dialog through it: here the constraint comes from the built
// Ratio.so through the constraint loader, and the dialog is the library's.
TEST(RatioThroughTheBaseClassTest, TheLoadedConstraintShowsItsDialogAndChecksWhatItTookOver)
{
    EnsureApplication();
    TMessageRecorder messages;
    TLoadedRatio ratio(std::string(VELKOR_BUILD_DIR) + "/Lib/Constraints/");
    TConstraintsLoader& loader = ratio.Loader;
    TBaseConstraint* constraint = ratio.Constraint;
    ASSERT_NE(constraint, nullptr);
    TDBInfoNode& node = ratio.Node;
    node.SubNode(0)->SetValue("RightSideValue", "1");
    node.SubNode(0)->SetValue("List1", "F2\r\nF3\r\n");
    constraint->LoadFromDataBase(&node);

    // F2 + F3 = 0.75: below the bound of 1, not below the 0.75 set in the dialog.
    const double values[4] = {1, 0.25, 0.5, -0.5};
    bool flags[4] = {true, true, true, true};
    constraint->Check(flags, values);
    EXPECT_TRUE(flags[0] && flags[1] && flags[2] && flags[3]);

    std::vector<QSize> sizes;
    QTimer::singleShot(0, [&sizes] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        for (const char* name : {"List1ListBox", "List2ListBox", "List3ListBox", "List4ListBox"}) {
            auto* box = dialog->findChild<QListWidget*>(name);
            sizes.push_back(box != nullptr ? box->size() : QSize());
        }
        auto* bound = dialog->findChild<QLineEdit*>("NumberEdit");
        auto* ok = dialog->findChild<QPushButton*>("OkBtn");
        if (bound == nullptr || ok == nullptr) {
            dialog->close();
            FAIL() << "no bound edit or Ok button";
        }
        bound->setText("0.75");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(constraint->ExecuteConfigDlg(), rtl::mrOk);
    EXPECT_EQ(sizes, std::vector<QSize>(4, QSize(113, 73)));
    constraint->Check(flags, values);
    EXPECT_TRUE(flags[0]);
    EXPECT_FALSE(flags[1]);
    EXPECT_FALSE(flags[2]);
    EXPECT_TRUE(flags[3]);
    EXPECT_TRUE(messages.Boxes.empty());

    constraint->Parameters = nullptr;
    loader.FreeObject(constraint);
}

}  // namespace

// Without an application no window can exist: the constraint says Cancel
// and changes nothing. (Only meaningful in a process that made none yet,
// which is how ctest runs every test.)
TEST(RatioHeadlessTest, ExecuteConfigDlgWithoutAnApplicationIsCancel)
{
    if (QApplication::instance() != nullptr) GTEST_SKIP() << "an application exists in this process";
    TRatioConstraint constraint;
    constraint.RightSideValue = 3;
    EXPECT_EQ(constraint.ExecuteConfigDlg(), rtl::mrCancel);
    EXPECT_EQ(constraint.RightSideValue, 3);
}
