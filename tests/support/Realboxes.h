#pragma once
// The program's own message boxes on a real display, closed as a user closes
// them: while it lives, every box goes to the program's Qt sink and is shown
// modally, and a timer clicks the OK button of the box that is open. It
// counts the boxes and keeps their texts, and one picture of the screen
// while the first box is up.

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <string>
#include <vector>

#include "gui/Qtmessagebox.h"
#include "rtl/Messagebox.h"

class TRealBoxes {
public:
    TRealBoxes()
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
        QTest::mouseClick(ok, Qt::LeftButton);
    }

    rtl::TMessageBoxSink saved_;
    QTimer closer_;
};
