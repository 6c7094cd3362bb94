#pragma once
// A page control whose tabs wrap onto several rows, so that all seven
// data-unit pages stay visible in the narrow left panel (Qt's tab bar only
// scrolls).

#include <QWidget>

#include <vector>

class QButtonGroup;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class TPageRows : public QWidget {
    Q_OBJECT
public:
    explicit TPageRows(QWidget* parent = nullptr);

    // Appends a page; its tab joins the last row while that row fits in
    // `rowWidth` pixels, else it starts a new row.
    int AddPage(QWidget* page, const QString& caption, int rowWidth);
    int Count() const { return static_cast<int>(Tabs.size()); }
    int CurrentIndex() const;
    // Changing the page in code does not emit CurrentChanged: a command that
    // shows the page it fills must not run the page-change handler midway.
    void SetCurrentIndex(int index);
    QWidget* Page(int index) const;
    QToolButton* Tab(int index) const { return Tabs.at(static_cast<size_t>(index)); }
    QString Caption(int index) const;

signals:
    // The user chose another page.
    void CurrentChanged(int index);

private:
    QButtonGroup* Group;
    QStackedWidget* Stack;
    QVBoxLayout* Rows;
    std::vector<QToolButton*> Tabs;
    int LastRowWidth = 0;
    class QHBoxLayout* LastRow = nullptr;
};
