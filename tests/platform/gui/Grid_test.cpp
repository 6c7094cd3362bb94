#include "gui/Moxstringgrid.h"

#include "Guitestmain.h"
#include "rtl/Messagebox.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace gui;

namespace {

// A grid of parameters: header row, names in column 0, values in column 1,
// a fit flag (check box) in column 2 and a kind chosen from a list in column 3.
class ParameterGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.resize(420, 180);
        grid.SetColCount(4);
        grid.ColumnHeaders = {"Parameter", "Value", "Fit", "Kind"};
        grid.ReviewRows(3);
        const char* names[] = {"tau1", "tau2", "bg"};
        for (int row = 1; row <= 3; ++row) {
            grid.SetCells(0, row, names[row - 1]);
            grid.SetFloats(1, row, row * 1.5);
            grid.AddCheckBox(2, row, row != 3);
            grid.SetCells(3, row, "free");
        }
        grid.SetColumnEditor(3, TEditorType::ComboList, {"free", "fixed", "linked"});
        grid.SetColumnEditor(0, TEditorType::None);
        // Values must be numbers between 0 and 100.
        grid.OnCellValidate = [this](TAdvStringGrid*, int col, int row, QString& value, bool& valid) {
            ++validations;
            bool ok = false;
            const double v = value.toDouble(&ok);
            valid = col != 1 || (ok && v >= 0 && v <= 100);
            if (col == 3) valid = value != "linked";
        };
        grid.show();
    }
    bool Edit(int col, int row, const QString& text)
    {
        grid.SetCurrentCell(col, row);
        if (!grid.ShowEditor()) return false;
        grid.SetEditorText(text);
        return true;
    }

    TMoxStringGrid grid;
    int validations = 0;
};

}  // namespace

TEST_F(ParameterGrid, RowZeroIsTheHeaderAndOnlyDataCellsEdit)
{
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.Cells(0, 0), "Parameter");
    EXPECT_EQ(grid.Cells(3, 0), "Kind");
    EXPECT_EQ(grid.Cells(0, 2), "tau2");
    EXPECT_DOUBLE_EQ(grid.Floats(1, 2), 3.0);
    EXPECT_TRUE(grid.isEnabled());
    grid.SetCurrentCell(1, 0);
    EXPECT_FALSE(grid.ShowEditor());
    grid.SetCurrentCell(0, 1);
    EXPECT_FALSE(grid.ShowEditor());
    EXPECT_TRUE(Edit(1, 1, "42"));
    grid.HideEditor();
    EXPECT_EQ(grid.Cells(1, 1), "42");
    EXPECT_FALSE(grid.EditorVisible());
}

// A column sized to its texts is too narrow for a list's arrow besides
// them: the list opened on a cell is as wide as it needs to show its
// choices whole (it used to show "fr" and the arrow), and never narrower
// than its cell.
TEST_F(ParameterGrid, AListOpenedOnANarrowCellShowsItsChoicesWhole)
{
    grid.AutoSizeColumns();
    for (const int col : {3, 1}) {
        SCOPED_TRACE(col);
        const QRect cell = grid.visualItemRect(grid.item(1, col));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
        QWidget* editor = grid.EditorWidget();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->geometry().left(), cell.left());
        EXPECT_GE(editor->width(), cell.width());
        if (auto* list = qobject_cast<QComboBox*>(editor)) {
            EXPECT_LT(cell.width(), list->sizeHint().width());
            EXPECT_GE(editor->width(), list->sizeHint().width());
        } else
            EXPECT_EQ(editor->width(), cell.width());
        grid.HideEditor();
    }
}

TEST_F(ParameterGrid, ARefusedEditRestoresTheTextFromWhenTheCellWasSelected)
{
    ASSERT_TRUE(Edit(1, 2, "7"));
    grid.HideEditor();
    EXPECT_EQ(grid.Cells(1, 2), "7");
    // Still the same selection: the refused text goes back to the selection's text.
    ASSERT_TRUE(grid.ShowEditor());
    grid.SetEditorText("1e9");
    grid.HideEditor();
    EXPECT_EQ(grid.Cells(1, 2), "3");

    // The view's own commit (Enter in the editor, handled at the next event
    // loop pass) validates the same way.
    ASSERT_TRUE(Edit(1, 1, "abc"));
    QTest::keyClick(grid.EditorWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid.Cells(1, 1), "1.5");
    EXPECT_FALSE(grid.EditorVisible());
    ASSERT_TRUE(Edit(1, 1, "99"));
    QTest::keyClick(grid.EditorWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid.Cells(1, 1), "99");

    // A refused list choice keeps the cell and shows its item again.
    ASSERT_TRUE(Edit(3, 1, "linked"));
    EXPECT_FALSE(grid.ValidateEditorInfo());
    EXPECT_EQ(qobject_cast<QComboBox*>(grid.EditorWidget())->currentText(), "free");
    grid.SetEditorText("fixed");
    grid.HideEditor();
    EXPECT_EQ(grid.Cells(3, 1), "fixed");
    EXPECT_GE(validations, 5);
}

TEST_F(ParameterGrid, CheckBoxCellsAndColumnHelpers)
{
    EXPECT_TRUE(grid.HasCheckBox(2, 1));
    EXPECT_TRUE(grid.GetCheckBoxState(2, 1));
    EXPECT_FALSE(grid.GetCheckBoxState(2, 3));
    EXPECT_FALSE(grid.HasCheckBox(1, 1));
    const QRect cell = grid.visualRect(grid.model()->index(3, 2));
    // A click on the box toggles it.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.left() + 10, cell.center().y()));
    EXPECT_TRUE(grid.GetCheckBoxState(2, 3));
    grid.SetCheckBoxState(2, 1, false);
    EXPECT_FALSE(grid.GetCheckBoxState(2, 1));

    grid.SetFloats(1, 1, 20);
    grid.SetFloats(1, 2, 2.5);
    grid.SetFloats(1, 3, 10);
    grid.SortByColumn(1);
    EXPECT_EQ(grid.Cells(0, 1), "tau2");
    EXPECT_EQ(grid.Cells(0, 2), "bg");
    EXPECT_EQ(grid.Cells(0, 3), "tau1");
    EXPECT_EQ(grid.Cells(0, 0), "Parameter");
    grid.AutoNumberCol(3);
    EXPECT_EQ(grid.Cells(3, 3), "3");

    grid.HideColumn(3);
    EXPECT_TRUE(grid.IsHiddenColumn(3));
    grid.UnHideColumn(3);
    EXPECT_FALSE(grid.IsHiddenColumn(3));
}

TEST_F(ParameterGrid, EmptyStateAndBack)
{
    grid.SetCurrentCell(1, 3);
    grid.ReviewRows(0);
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.FixedRows(), 0);
    EXPECT_EQ(grid.Cells(0, 0), "View is disabled.");
    for (int col = 1; col < 4; ++col) EXPECT_TRUE(grid.IsHiddenColumn(col)) << col;
    EXPECT_FALSE(grid.isEnabled());
    EXPECT_EQ(validations, 0);
    QImage image = grid.grab().toImage();
    guitest::SavePicture(image, "grid-disabled.png");

    grid.ReviewRows(3);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.Cells(0, 0), "Parameter");
    EXPECT_FALSE(grid.IsHiddenColumn(3));
    EXPECT_TRUE(grid.isEnabled());
    grid.ReviewRows(-2);
    EXPECT_EQ(grid.RowCount(), 1);
}

TEST_F(ParameterGrid, SelectionShowsStronglyOnlyWithTheFocus)
{
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&grid, &in);
    EXPECT_EQ(grid.SelectionColor(), QApplication::palette().color(QPalette::Highlight));
    ASSERT_TRUE(Edit(1, 1, "55"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&grid, &out);
    EXPECT_EQ(grid.SelectionColor(), buttonFace);
    EXPECT_EQ(grid.SelectionTextColor(), QApplication::palette().color(QPalette::WindowText));
    // Leaving the grid ends the edit through validation.
    EXPECT_FALSE(grid.EditorVisible());
    EXPECT_EQ(grid.Cells(1, 1), "55");

    grid.SetCurrentCell(0, 2);
    const QImage image = grid.grab().toImage();
    guitest::SavePicture(image, "grid.png");
    EXPECT_EQ(image.size(), grid.size());
    // The header row is drawn in the button face colour.
    const QRect header = grid.visualRect(grid.model()->index(0, 1));
    EXPECT_EQ(image.pixelColor(header.left() + 3, header.top() + 2), buttonFace);
}

TEST_F(ParameterGrid, EditorTypeEventAndTheEllipsisEditor)
{
    // Row 1 of the value column edits through a text with an ellipsis
    // button, row 2 through an editable list; the event decides per call.
    grid.OnGetEditorType = [](TAdvStringGrid*, int col, int row, TEditorType& type, QStringList& items) {
        if (col == 1 && row == 1) type = TEditorType::EditButton;
        if (col == 1 && row == 2) {
            type = TEditorType::ComboEdit;
            items = {"1", "2"};
        }
    };
    int ellipsis = 0;
    grid.OnEditButtonClick = [&](TAdvStringGrid*, int col, int row) {
        EXPECT_EQ(col, 1);
        EXPECT_EQ(row, 1);
        ++ellipsis;
    };
    ASSERT_TRUE(Edit(1, 1, "500"));
    auto* line = qobject_cast<QLineEdit*>(grid.EditorWidget());
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->actions().size(), 1);
    line->actions().front()->trigger();
    EXPECT_EQ(ellipsis, 1);
    // Refused: the editor shows the cell's text again; the cell is unchanged.
    EXPECT_FALSE(grid.ValidateEditorInfo());
    EXPECT_EQ(grid.EditorText(), "1.5");
    grid.HideEditor();
    EXPECT_EQ(grid.Cells(1, 1), "1.5");

    ASSERT_TRUE(Edit(1, 2, "12.25"));
    ASSERT_NE(qobject_cast<QComboBox*>(grid.EditorWidget()), nullptr);
    grid.HideEditor();
    EXPECT_EQ(grid.Cells(1, 2), "12.25");
}

TEST_F(ParameterGrid, AClickElsewhereValidatesAndAHandlerMayShowABox)
{
    ASSERT_TRUE(Edit(1, 1, "abc"));
    const QRect other = grid.visualRect(grid.model()->index(3, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, other.center());
    QApplication::processEvents();
    EXPECT_FALSE(grid.EditorVisible());
    EXPECT_EQ(grid.Cells(1, 1), "1.5");
    EXPECT_EQ(validations, 1);

    // A handler that reports the refusal in a modal box validates once.
    grid.activateWindow();
    auto check = grid.OnCellValidate;
    grid.OnCellValidate = [&](TAdvStringGrid* sender, int col, int row, QString& value, bool& valid) {
        check(sender, col, row, value, valid);
        if (!valid) {
            QTimer::singleShot(0, [] {
                if (QWidget* box = QApplication::activeModalWidget()) box->close();
            });
            QMessageBox::warning(&grid, "Velkor", "Value must lie between 0 and 100");
        }
    };
    ASSERT_TRUE(Edit(1, 2, "-1"));
    grid.EditorWidget()->setFocus();
    grid.HideEditor();
    QApplication::processEvents();
    EXPECT_FALSE(grid.EditorVisible());
    EXPECT_EQ(grid.Cells(1, 2), "3");
    EXPECT_EQ(validations, 2);
}

// The box a validation handler shows about a refused text waits for the
// event loop: it comes once the edit has ended, with the editor closed and
// the cell restored. A question the handler asks is answered at once, and
// once validation is over boxes are shown at once again.
TEST_F(ParameterGrid, ABoxAboutARefusalComesOnceTheEditHasEnded)
{
    struct TShown {
        std::string Text;
        bool EditorOpen;
        QString Cell;
    };
    std::vector<TShown> shown;
    const rtl::TMessageBoxSink saved = rtl::SetMessageBoxSink([&](const rtl::TMessageBoxRequest& request) {
        shown.push_back({request.Text, grid.EditorVisible(), grid.Cells(1, 1)});
        return static_cast<int>(request.Buttons == rtl::TMsgButtons::YesNo ? rtl::mrNo : rtl::mrOk);
    });
    auto check = grid.OnCellValidate;
    int answer = 0;
    grid.OnCellValidate = [&](TAdvStringGrid* sender, int col, int row, QString& value, bool& valid) {
        check(sender, col, row, value, valid);
        if (valid) return;
        answer = rtl::MessageBox("Look it up?", "Velkor", rtl::TMsgIcon::Question, rtl::TMsgButtons::YesNo);
        EXPECT_EQ(rtl::MessageBox("Value must lie between 0 and 100", "Velkor", rtl::TMsgIcon::Error), rtl::mrOk);
    };
    ASSERT_TRUE(Edit(1, 1, "abc"));
    grid.HideEditor();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text, "Look it up?");
    EXPECT_TRUE(shown[0].EditorOpen);
    EXPECT_EQ(answer, rtl::mrNo);
    rtl::MessageBox("Not held", "Velkor", rtl::TMsgIcon::Information);
    ASSERT_EQ(shown.size(), 2u);
    QApplication::processEvents();
    rtl::SetMessageBoxSink(saved);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].Text, "Value must lie between 0 and 100");
    EXPECT_FALSE(shown[2].EditorOpen);
    EXPECT_EQ(shown[2].Cell, "1.5");
}

// With the automatic drag mode a left press picks the cell under the mouse
// (and says so through the click-cell event), then moving the mouse by the
// drag distance starts a drag of the grid that carries that cell's text.
TEST_F(ParameterGrid, AnAutomaticDragPicksTheCellUnderTheMouseAndCarriesIt)
{
    grid.DragMode = TDragMode::Automatic;
    std::vector<std::pair<int, int>> clicks;  // (row, col)
    grid.OnClickCell = [&clicks](TAdvStringGrid*, int row, int col) { clicks.emplace_back(row, col); };
    std::vector<QString> drags;  // the text each drag carried
    grid.OnStartDrag = [&drags](TAdvStringGrid* sender, QMimeData* data) {
        EXPECT_TRUE(data->hasFormat(TAdvStringGrid::DragMimeType));
        drags.push_back(data->text());
        EXPECT_FALSE(sender->EditorVisible());
    };
    grid.SetCurrentCell(1, 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QWidget* viewport = grid.viewport();
    const auto at = [this](int col, int row) { return grid.visualRect(grid.model()->index(row, col)).center(); };

    // Outside every row and column: nothing changes, nothing fires.
    const QPoint outside(viewport->width() - 2, viewport->height() - 2);
    ASSERT_EQ(grid.rowAt(outside.y()), -1);
    ASSERT_EQ(grid.columnAt(outside.x()), -1);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, outside);
    EXPECT_EQ(std::make_pair(grid.Row(), grid.Col()), std::make_pair(1, 1));
    EXPECT_TRUE(clicks.empty());
    // The header row is fixed: a press there moves to its column only.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at(3, 0));
    EXPECT_EQ(std::make_pair(grid.Row(), grid.Col()), std::make_pair(1, 3));
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{1, 3}}));

    // "tau2": row and column change, one click event, and the cell is the
    // one whose text an edit would fall back to.
    const QPoint from = at(0, 2);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    EXPECT_EQ(std::make_pair(grid.Row(), grid.Col()), std::make_pair(2, 0));
    EXPECT_EQ(clicks.back(), std::make_pair(2, 0));
    EXPECT_EQ(grid.OldCellText, "tau2");
    EXPECT_TRUE(grid.DragPending());
    // A move shorter than the drag distance starts nothing.
    QTest::mouseMove(viewport, from + QPoint(1, 0));
    EXPECT_TRUE(drags.empty());
    QTest::mouseMove(viewport, from + QPoint(QApplication::startDragDistance() + 4, 0));
    EXPECT_EQ(drags, std::vector<QString>{"tau2"});
    EXPECT_FALSE(grid.DragPending());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(QApplication::startDragDistance() + 4, 0));
    // The press neither opened an editor nor changed a cell or the selection's cell.
    EXPECT_FALSE(grid.EditorVisible());
    EXPECT_EQ(grid.Cells(0, 2), "tau2");
    EXPECT_EQ(std::make_pair(grid.Row(), grid.Col()), std::make_pair(2, 0));
    EXPECT_EQ(clicks.size(), 2u);

    // The current cell again: no event. A press and release without moving:
    // no drag. Another row of the same column: the row changes only.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, from);
    EXPECT_EQ(clicks.size(), 2u);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at(0, 3));
    EXPECT_EQ(clicks.back(), std::make_pair(3, 0));
    EXPECT_EQ(drags.size(), 1u);
    EXPECT_FALSE(grid.DragPending());

    // A double click in this mode is two presses, never an editor.
    grid.SetColumnEditor(0, TEditorType::Normal);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at(0, 1));
    EXPECT_FALSE(grid.EditorVisible());
    EXPECT_EQ(clicks.back(), std::make_pair(1, 0));
}
