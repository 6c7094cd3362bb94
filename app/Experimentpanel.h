#pragma once
// The left side of the main window, of a fixed width: the data-unit lists
// above the progress list, behind a splitter.

#include <QWidget>

class QListWidget;
class TUnitLists;

class TExperimentPanel : public QWidget {
    Q_OBJECT
public:
    explicit TExperimentPanel(QWidget* parent);

    TUnitLists* Lists() const { return UnitLists; }
    QListWidget* ProgressList() const { return ProgressListBox; }

private:
    TUnitLists* UnitLists = nullptr;
    QListWidget* ProgressListBox = nullptr;
};
