#pragma once
// Help > About: the product name and the program's version.

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

// "version <major>.<minor> (build <release>)"; the fourth part of a version
// is never shown.
std::string AboutVersionText(int major, int minor, int release);

class TAboutDBForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutDBForm(QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Reads the version of the running program (-1 each when it has none).
    void FormShow();

    QLabel* ProductName = nullptr;
    QLabel* VersionLabel = nullptr;
    QPushButton* OkBtn = nullptr;
};
