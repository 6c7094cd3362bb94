#pragma once
// Answers the next save dialog as a user does: when it shows, puts the file
// name in its name field and saves (or cancels when the name is empty).
// Records the folder and name the dialog offered.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <memory>
#include <string>

class TSaveDialogAnswer {
public:
    struct TState {
        std::string Path;
        QString OfferedFolder;
        QString OfferedName;
        bool Answered = false;
        bool Alive = true;
        bool Refused = false;
    };

    // Answers the next file dialog that opens with `path` (empty: Cancel).
    explicit TSaveDialogAnswer(std::string path) : state_(std::make_shared<TState>())
    {
        state_->Path = std::move(path);
        Arm(state_, 0);
    }
    ~TSaveDialogAnswer() { state_->Alive = false; }
    TSaveDialogAnswer(const TSaveDialogAnswer&) = delete;
    TSaveDialogAnswer& operator=(const TSaveDialogAnswer&) = delete;

    // True once the dialog took the answer (a name it refused counts as not).
    bool Answered() const { return state_->Answered && !state_->Refused; }
    QString OfferedFolder() const { return state_->OfferedFolder; }
    QString OfferedName() const { return state_->OfferedName; }

private:
    static void Arm(std::shared_ptr<TState> state, int tries)
    {
        QTimer::singleShot(10, [state, tries] {
            if (!state->Alive || state->Answered) return;
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                if (tries < 500) Arm(state, tries + 1);  // not shown yet
                return;
            }
            state->Answered = true;
            state->OfferedFolder = dialog->directory().absolutePath();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name != nullptr) state->OfferedName = name->text();
            if (state->Path.empty() || name == nullptr) {
                dialog->reject();
                return;
            }
            // Typed whole: the completer of the name field would otherwise
            // extend the name while it is typed.
            name->setText(QString::fromStdString(state->Path));
            // What the Save button does (its click is not delivered to the
            // dialog on the offscreen platform).
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
            // A dialog that did not take the name must not hang the test.
            if (dialog->isVisible()) {
                state->Refused = true;
                dialog->reject();
            }
        });
    }
    std::shared_ptr<TState> state_;
};
