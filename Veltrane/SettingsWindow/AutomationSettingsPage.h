#pragma once

#include "Settings/Weekday.h"
#include "SettingsWindow/SettingsPage.h"

#include <QList>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTime>

#include <functional>

class AdaptiveButtonRow;
class AppNotificationCenter;
class AppSettings;
class BusySpinner;
class QLabel;

class QPushButton;
class QTimeEdit;
class SettingsStatusBanner;
class SettingsToggleRow;
class ToggleSwitch;
class WeekdayChip;
class WorkspaceLoadGate;

// The automation page: the unattended run's schedule (switch, time, days, the launch
// agent's state and the next run), the watched devices, the wake before a run, the last
// run's report and a run started at once. Every control writes the settings object at
// once; the launch agent and the wake follow through the settings' scheduling operations,
// which run one after another on their own worker, and whose results the page shows as
// they arrive. While one runs the schedule controls, the wake buttons and run-now are
// disabled.
//
// The two clears ask first (a window-modal box with a destructive button) while the
// settings ask for confirmation of destructive actions; a catalogue load closes an open
// box, and a box confirmed while a load runs clears nothing.
class AutomationSettingsPage : public SettingsPage
{
    Q_OBJECT

public:
    AutomationSettingsPage(AppSettings& settings, WorkspaceLoadGate& loadGate, AppNotificationCenter& notifications,
                           QWidget* parent = nullptr);

    // The seven days in the order a week starts in a locale whose first day is
    // `firstDayOfWeek` (Qt's numbering, Monday = 1).
    static QList<Weekday> weekdayOrder(Qt::DayOfWeek firstDayOfWeek);
    // The time field's format: "HH:mm", or "h:mm AP" where the locale writes 12-hour times.
    static QString timeFormat(const QLocale& locale);

    ToggleSwitch* scheduleSwitch() const;
    QWidget* scheduleEditor() const { return m_editor; }
    QTimeEdit* timeEdit() const { return m_time; }
    ToggleSwitch* everyDaySwitch() const { return m_everyDay; }
    const QList<WeekdayChip*>& chips() const { return m_chips; }
    SettingsStatusBanner* scheduleBanner() const { return m_scheduleBanner; }
    QLabel* watchedEmptyLabel() const { return m_watchedEmpty; }
    QLabel* watchedListLabel() const { return m_watchedList; }
    QPushButton* clearWatchedButton() const { return m_clearWatched; }
    SettingsStatusBanner* wakeBanner() const { return m_wakeBanner; }
    QPushButton* wakeEnableButton() const { return m_wakeEnable; }
    QPushButton* wakeDisableButton() const { return m_wakeDisable; }
    QWidget* reportEmpty() const { return m_reportEmpty; }
    SettingsStatusBanner* reportBanner() const { return m_reportBanner; }
    QPushButton* clearReportButton() const { return m_clearReport; }
    QPushButton* runNowButton() const { return m_runNow; }
    BusySpinner* runNowSpinner() const { return m_spinner; }
    // The confirmation on screen, or none.
    QMessageBox* confirmation() const { return m_confirmation; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildSchedule();
    void buildWatched();
    void buildWake();
    void buildReport();
    void buildRunNow();

    void sync();
    void syncSchedule();
    void syncWatched();
    void syncWake();
    void syncReport();
    void writeTime(QTime time);
    void toggleDay(Weekday day);
    void moveChipFocus(WeekdayChip* from, int step);
    // Clears at once, or asks first while destructive actions are confirmed.
    void confirmThen(const QString& keyStem, std::function<void()> clear);

    AppSettings& m_settings;
    WorkspaceLoadGate& m_loadGate;
    AppNotificationCenter& m_notifications;
    bool m_writingTime = false;

    SettingsToggleRow* m_scheduleRow = nullptr;
    QWidget* m_editorDivider = nullptr;
    QWidget* m_editor = nullptr;
    QTimeEdit* m_time = nullptr;
    ToggleSwitch* m_everyDay = nullptr;
    QList<WeekdayChip*> m_chips;
    SettingsStatusBanner* m_scheduleBanner = nullptr;

    QLabel* m_watchedEmpty = nullptr;
    QWidget* m_watchedContent = nullptr;
    QLabel* m_watchedCount = nullptr;
    QLabel* m_watchedList = nullptr;
    QPushButton* m_clearWatched = nullptr;

    SettingsStatusBanner* m_wakeBanner = nullptr;
    QPushButton* m_wakeEnable = nullptr;
    QPushButton* m_wakeDisable = nullptr;
    AdaptiveButtonRow* m_wakeButtons = nullptr;

    QWidget* m_reportEmpty = nullptr;
    QWidget* m_reportContent = nullptr;
    SettingsStatusBanner* m_reportBanner = nullptr;
    QList<QLabel*> m_reportValues;
    QPushButton* m_clearReport = nullptr;

    QPushButton* m_runNow = nullptr;
    BusySpinner* m_spinner = nullptr;

    QPointer<QMessageBox> m_confirmation;
};
