#pragma once

#include "Downloads/FullDiskAccessStatus.h"
#include "Shell/Kit/KitThemed.h"

#include <QWidget>

#include <functional>

class AppSettings;
class QLabel;
class QPushButton;
class QTimer;

// Shown in place of the main window's content when the application may neither read the
// default firmware folders nor write to a folder of the user's: it explains why, shows the
// live access status (re-checked every two seconds, and by the re-check button) and offers
// quit, the setup flow, a folder of the user's, or another check. Every status it reads is
// written to status(); the window leaves the gate when it turns granted.
class FullDiskAccessGateView : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    struct Actions
    {
        // A fresh probe of the access.
        std::function<FullDiskAccessStatus()> probe;
        std::function<void()> openSetup;
        std::function<void()> quit;
    };

    static constexpr int recheckIntervalMs = 2000;

    FullDiskAccessGateView(FullDiskAccessStatus status, AppSettings& settings, Actions actions,
                           QWidget* parent = nullptr);

    FullDiskAccessStatus status() const { return m_status; }
    // Buttons in order: quit, setup, choose a folder, re-check.
    QList<QPushButton*> buttons() const;
    QLabel* statusLabel() const { return m_statusText; }

    QSize minimumSizeHint() const override;
    void environmentChanged() override;

    // The status banner's own re-check (the timer's work).
    void recheck();

Q_SIGNALS:
    void statusChanged(FullDiskAccessStatus status);

private:
    void setStatus(FullDiskAccessStatus status);

    AppSettings& m_settings;
    Actions m_actions;
    FullDiskAccessStatus m_status;
    QTimer* m_timer;
    QLabel* m_title;
    QLabel* m_body;
    QLabel* m_statusTitle;
    QLabel* m_statusText;
    QLabel* m_alternativeTitle;
    QLabel* m_alternativeText;
    QPushButton* m_quit;
    QPushButton* m_setup;
    QPushButton* m_choose;
    QPushButton* m_recheck;
};
