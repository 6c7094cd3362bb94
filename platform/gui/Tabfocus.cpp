/*
 * Installs one application-wide filter that, on a mouse press on an enabled, unfocused tab bar or
 * button flagged through ServeAsTab's property, hands it the focus before Qt handles the press.
 */
#include "gui/Tabfocus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTabBar>

#include "gui/Qtmessagebox.h"

namespace gui {

namespace {

const char* const TabProperty = "velkorServesAsTab";

class TTabFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
        auto* tab = static_cast<QWidget*>(watched);
        if (!IsTab(*tab) || !tab->isEnabled() || tab->hasFocus()) return false;
        const unsigned long long held = TPostedBoxes::HeldCount();
        tab->setFocus(Qt::MouseFocusReason);
        // A changed count means the focus change held a box; returning true swallows the press, so
        // the page stays.
        return TPostedBoxes::HeldCount() != held;
    }

private:
    static bool IsTab(const QWidget& widget)
    {
        return qobject_cast<const QTabBar*>(&widget) != nullptr || widget.property(TabProperty).toBool();
    }
};

}  // namespace

void InstallTabFocus()
{
    // QPointer goes null when the application deletes its child filter, so a later call installs
    // again.
    static QPointer<QObject> installed;
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || !installed.isNull()) return;
    installed = new TTabFocus(application);
    application->installEventFilter(installed);
}

void ServeAsTab(QAbstractButton* button)
{
    button->setProperty(TabProperty, true);
}

}  // namespace gui
