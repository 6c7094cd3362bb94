#pragma once
// Types a text into a cell of a string grid as a user does: the cell made
// current, its editor opened, the text typed and Return pressed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "gui/Moxstringgrid.h"

inline void TypeIntoCell(gui::TMoxStringGrid* grid, int col, int row, const QString& text)
{
    grid->setFocus();
    grid->SetCurrentCell(col, row);
    ASSERT_TRUE(grid->ShowEditor()) << "cell " << col << "," << row << " cannot be edited";
    QWidget* editor = grid->EditorWidget();
    ASSERT_NE(editor, nullptr);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    } else {
        grid->SetEditorText(text);
        grid->HideEditor();
    }
    // The view commits a Return once the editor has taken the key, and a
    // box about a refused text comes once the commit is over.
    QApplication::processEvents();
    if (grid->EditorVisible()) grid->HideEditor();
    QApplication::processEvents();
}
