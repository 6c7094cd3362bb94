#include "gui/Qtmessagebox.h"

#include <QApplication>

#include <utility>

namespace gui {

QMessageBox::Icon QtIcon(rtl::TMsgIcon icon)
{
    switch (icon) {
    case rtl::TMsgIcon::Error: return QMessageBox::Critical;
    case rtl::TMsgIcon::Warning: return QMessageBox::Warning;
    case rtl::TMsgIcon::Information: return QMessageBox::Information;
    case rtl::TMsgIcon::Question: return QMessageBox::Question;
    case rtl::TMsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons QtButtons(rtl::TMsgButtons buttons)
{
    switch (buttons) {
    case rtl::TMsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case rtl::TMsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case rtl::TMsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case rtl::TMsgButtons::Ok: break;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton QtDefaultButton(rtl::TMsgButtons buttons)
{
    return buttons == rtl::TMsgButtons::YesNo || buttons == rtl::TMsgButtons::YesNoCancel ? QMessageBox::Yes
                                                                                          : QMessageBox::Ok;
}

int MsgResultOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return rtl::mrOk;
    case QMessageBox::Cancel: return rtl::mrCancel;
    case QMessageBox::Yes: return rtl::mrYes;
    case QMessageBox::No: return rtl::mrNo;
    default: break;
    }
    // A box closed with Escape or the window's close button.
    return rtl::mrCancel;
}

int ShowQtMessageBox(const rtl::TMessageBoxRequest& request)
{
    QMessageBox box(QtIcon(request.Icon), QString::fromStdString(request.Caption), QString::fromStdString(request.Text),
                    QtButtons(request.Buttons), QApplication::activeWindow());
    box.setDefaultButton(QtDefaultButton(request.Buttons));
    // The box comes to the front even when another window holds the focus.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return MsgResultOf(static_cast<QMessageBox::StandardButton>(box.exec()));
}

void InstallQtMessageSinks()
{
    rtl::SetMessageBoxSink(&ShowQtMessageBox);
    rtl::SetBeepSink([] { QApplication::beep(); });
}

TPostedBoxes::TPostedBoxes()
{
    Saved = rtl::SetMessageBoxSink([this](const rtl::TMessageBoxRequest& request) {
        if (request.Buttons != rtl::TMsgButtons::Ok) {
            // A question goes to the sink this scope replaced (the default
            // one when that was empty), and the scope goes on holding.
            rtl::TMessageBoxSink holding = rtl::SetMessageBoxSink(Saved);
            const int answer = rtl::MessageBox(request.Text, request.Caption, request.Icon, request.Buttons);
            rtl::SetMessageBoxSink(std::move(holding));
            return answer;
        }
        Held.push_back(request);
        return static_cast<int>(rtl::mrOk);
    });
}

TPostedBoxes::~TPostedBoxes()
{
    rtl::SetMessageBoxSink(Saved);
    if (Held.empty()) return;
    auto show = [held = std::move(Held)] {
        for (const rtl::TMessageBoxRequest& request : held)
            rtl::MessageBox(request.Text, request.Caption, request.Icon, request.Buttons);
    };
    if (QCoreApplication::instance() == nullptr)
        show();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(show), Qt::QueuedConnection);
}

}  // namespace gui
