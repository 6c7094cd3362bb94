#pragma once
// The program's own message boxes on a real display, closed as a user closes
// them: while it lives, every box goes to the program's Qt sink and is shown
// modally, and a timer clicks the OK button of the box that is open. It
// counts the boxes and keeps their texts, and one picture of the screen
// while the first box is up. Given the X screen (Xscreen.h), the click goes
// through the X server to where the button is seen, as a user's does, and
// the window manager sees the box close as it sees a user close it.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <string>
#include <vector>

#include "Xscreen.h"
#include "gui/Qtmessagebox.h"
#include "rtl/Messagebox.h"

class TRealBoxes {
public:
    explicit TRealBoxes(const TXScreen* screen = nullptr) : screen_(screen)
    {
        saved_ = rtl::SetMessageBoxSink([this](const rtl::TMessageBoxRequest& request) {
            Texts.push_back(request.Text);
            return gui::ShowQtMessageBox(request);
        });
        closer_.setInterval(50);
        QObject::connect(&closer_, &QTimer::timeout, [this] { CloseOpenBox(); });
        closer_.start();
    }
    ~TRealBoxes() { rtl::SetMessageBoxSink(saved_); }
    TRealBoxes(const TRealBoxes&) = delete;
    TRealBoxes& operator=(const TRealBoxes&) = delete;

    // Lets the event loop run until no box is open and none is waiting to
    // be shown (a box posted to the loop opens a little later).
    void Settle(int milliseconds = 600)
    {
        for (int waited = 0; waited < milliseconds || BoxOpen(); waited += 20) {
            QTest::qWait(20);
            if (waited > 20000) break;
        }
    }
    static bool BoxOpen() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }

    std::vector<std::string> Texts;
    // The screen while the first box was open (null before).
    QImage FirstBoxScreen;

private:
    void CloseOpenBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box->windowHandle() == nullptr || !box->windowHandle()->isExposed())
            return;
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        if (ok == nullptr) ok = box->defaultButton();
        if (ok == nullptr) return;
        if (FirstBoxScreen.isNull()) FirstBoxScreen = box->screen()->grabWindow(0).toImage();
        if (screen_ == nullptr || !screen_->Available()) {
            QTest::mouseClick(ok, Qt::LeftButton);
            return;
        }
        // One click per box: the box closes a moment after the server took
        // the click, and a second one would land on the window under it. A
        // click that went nowhere is repeated after a while.
        if (clicked_ == box && sinceClick_.elapsed() < 2000) return;
        clicked_ = box;
        sinceClick_.start();
        screen_->Click(ok->mapToGlobal(ok->rect().center()));
    }

    const TXScreen* screen_;
    QPointer<QMessageBox> clicked_;
    QElapsedTimer sinceClick_;
    rtl::TMessageBoxSink saved_;
    QTimer closer_;
};
