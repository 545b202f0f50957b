/*
 * An application-wide event filter moves a window to the front of a list whenever it is activated,
 * and frontToBack reads that list and appends the top-level windows it lacks.
 */
#include "SettingsWindow/WindowActivationOrder.h"

#include <QApplication>
#include <QEvent>

WindowActivationOrder::WindowActivationOrder(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

WindowActivationOrder::~WindowActivationOrder()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QList<QWidget*> WindowActivationOrder::frontToBack() const
{
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& window : m_activated) {
        if (window)
            windows.append(window.data());
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!windows.contains(window))
            windows.append(window);
    }
    return windows;
}

bool WindowActivationOrder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) {
            // Dropping the old entry before the prepend keeps each window in the list once;
            // entries of destroyed windows are swept out in the same pass.
            m_activated.removeIf([widget](const QPointer<QWidget>& seen) { return !seen || seen == widget; });
            m_activated.prepend(widget);
        }
    }
    return QObject::eventFilter(watched, event);
}
