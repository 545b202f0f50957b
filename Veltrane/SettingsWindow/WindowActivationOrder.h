#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The application's top-level windows, the most recently activated first. Qt keeps no
// front-to-back list of windows; activation order is the nearest it can tell. It watches
// every activation from the moment it is made, so it is made at start.
class WindowActivationOrder : public QObject
{
    Q_OBJECT

public:
    explicit WindowActivationOrder(QObject* parent = nullptr);
    ~WindowActivationOrder() override;

    // The windows once activated, latest first, then the other top-level windows in the
    // order Qt lists them. Windows that are gone are left out.
    QList<QWidget*> frontToBack() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>> m_activated;
};
