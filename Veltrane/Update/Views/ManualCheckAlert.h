#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>


class QWidget;
class UpdateViewSource;

// The alert that reports a check the user asked for: up while the source holds a manual
// check report, window-modal on `window`, titled and worded by the report (its message as
// plain text), with one Close button. Closing it (the button, Escape) clears the report; a
// report cleared elsewhere closes it; a new report replaces the shown one in place.
class ManualCheckAlert : public QObject
{
    Q_OBJECT

public:
    ManualCheckAlert(UpdateViewSource& source, QWidget* window);
    ~ManualCheckAlert() override;

    // The alert on screen, or null.
    QMessageBox* box() const { return m_box; }

private:
    void sync();

    UpdateViewSource& m_source;
    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_box;
    bool m_closingByCode = false;
};
