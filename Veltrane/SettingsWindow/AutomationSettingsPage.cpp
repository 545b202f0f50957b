/*
 * Builds the automation page's cards once, then keeps them in step with the settings object. The
 * constructor runs the build methods, connects the settings' change signals to sync, and syncs
 * once, so every widget sync touches must exist by then. Input travels the other way: a handler
 * writes the settings, and the sync methods then read the stored values back into the widgets.
 * Signal blockers and m_writingTime keep those two directions from feeding each other. The two
 * clear buttons go through confirmThen, which may put a box in between and consults the load gate.
 */
#include "SettingsWindow/AutomationSettingsPage.h"

#include "Model/PlainStringOrder.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "SettingsWindow/SettingsCard.h"
#include "SettingsWindow/SettingsCardTitles.h"
#include "SettingsWindow/SettingsRowParts.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "SettingsWindow/SettingsToggleRow.h"
#include "SettingsWindow/WeekdayChip.h"
#include "Shell/Kit/AdaptiveButtonRow.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/Kit/BusySpinner.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SettingBinding.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/L10n/L10n.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace SettingsRowParts;

namespace {

QString automationText(const char* key)
{
    return L10n::tr(QString::fromLatin1(key));
}

// One count of the last run: the number in its tint over its name, on a faint fill.
class AutomationReportTile : public QWidget, public KitThemed
{
public:
    AutomationReportTile(const QString& name, std::optional<QColor> tint, QWidget* parent)
        : QWidget(parent), m_tint(std::move(tint))
    {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(11, 11, 11, 11);
        stack->setSpacing(3);
        m_value = KitText::label(QString(), KitText::font(17, QFont::DemiBold), this);
        stack->addWidget(m_value);
        m_name = KitText::label(name, KitText::font(10), this);
        m_name->setWordWrap(true);
        stack->addWidget(m_name);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Both labels must exist before this call, which gives them their first colours. Inside a
        // constructor the virtual call resolves to this class's own version.
        environmentChanged();
    }

    QLabel* value() const { return m_value; }

    void environmentChanged() override
    {
        const KitEnvironment environment = KitEnvironment::of(this);
        // Without a tint the number takes the secondary colour, read again on each call, so it
        // follows the environment; a tinted number keeps its colour.
        KitText::setColor(m_value, m_tint.value_or(environment.secondary()));
        KitText::setColor(m_name, environment.secondary());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(shape, withOpacity(KitEnvironment::of(this).primary(), 0.025));
    }

private:
    // Empty means the number is drawn in the environment's secondary colour.
    std::optional<QColor> m_tint;
    QLabel* m_value;
    QLabel* m_name;
};

// A column of blocks with no margins.
QVBoxLayout* automationStack(QWidget* owner, int spacing)
{
    auto* stack = new QVBoxLayout(owner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return stack;
}

// The finish time of a report as the banner shows it: the locale's short date and time.
QString automationReportTime(const Date& finishedAt)
{
    // The conversion comes before the split into date and time because the zone can change both:
    // 23:30 UTC is 01:30 on the next day at UTC+2.
    const QDateTime local = finishedAt.toDateTime().toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace

AutomationSettingsPage::AutomationSettingsPage(AppSettings& settings, WorkspaceLoadGate& loadGate,
                                               AppNotificationCenter& notifications, QWidget* parent)
    : SettingsPage(SettingsDestination::automation, parent),
      m_settings(settings),
      m_loadGate(loadGate),
      m_notifications(notifications)
{
    // The call order is the order in which the cards are handed to the page, since each build
    // method ends by adding its own card.
    buildSchedule();
    buildWatched();
    buildWake();
    buildReport();
    buildRunNow();
    addBlock(new SettingsStatusBanner(automationText("prefs.automation.session.title"),
                                      automationText("prefs.automation.session.detail"),
                                      "person.crop.circle.badge.clock"_sym, QColor()));

    // The signals share one loop, so their member pointers must have the same type. Each leads to
    // the full sync, which means that a handler writing two settings can set off a sync between
    // its two writes; writeTime guards against that with m_writingTime.
    for (auto signal : {&AppSettings::autoLaunchEnabledChanged, &AppSettings::autoLaunchHourChanged,
                        &AppSettings::autoLaunchMinuteChanged, &AppSettings::autoLaunchDaysChanged,
                        &AppSettings::wakeScheduleActiveChanged, &AppSettings::wakeScheduleErrorChanged,
                        &AppSettings::launchAgentInstalledChanged, &AppSettings::launchAgentLoadedChanged,
                        &AppSettings::launchAgentErrorChanged, &AppSettings::isSchedulingOperationInProgressChanged,
                        &AppSettings::lastAutoLaunchReportChanged, &AppSettings::watchedDeviceIdentifiersChanged,
                        &AppSettings::selectedThemeChanged})
        connect(&m_settings, signal, this, &AutomationSettingsPage::sync);
    // A load closes an open confirmation (its clear would be refused anyway).
    connect(&m_loadGate, &WorkspaceLoadGate::loadingChanged, this, [this](bool loading) {
        // Rejecting never runs the clear, because that hangs on the destructive button's click
        // alone. The end of a load needs no action here.
        if (loading && m_confirmation)
            m_confirmation->reject();
    });
    // The banners and several labels were built with empty texts, and this first sync fills them.
    sync();
}

QList<Weekday> AutomationSettingsPage::weekdayOrder(Qt::DayOfWeek firstDayOfWeek)
{
    // Qt counts Monday as 1 and Sunday as 7; the schedule counts Sunday as 1.
    const int first = int(firstDayOfWeek) % 7 + 1;
    QList<Weekday> days = Weekdays::allCases();
    // Sorts by the distance from the first day, wrapped into 0 to 6. For a Monday start, first is
    // 1 % 7 + 1 = 2, so Monday (2) gets 0 and Sunday (1) gets (1 - 2 + 7) % 7 = 6 and comes last.
    // For a Sunday start, first is 7 % 7 + 1 = 1 and the order begins with Sunday.
    std::stable_sort(days.begin(), days.end(), [first](Weekday a, Weekday b) {
        return (Weekdays::rawValue(a) - first + 7) % 7 < (Weekdays::rawValue(b) - first + 7) % 7;
    });
    return days;
}

QString AutomationSettingsPage::timeFormat(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    // Qt marks am/pm in a format with AP, ap, A or a, so looking for the letter in either case
    // finds each form. Only the choice between 12 and 24 hours is taken from the locale; its
    // separators and padding are not.
    const bool twelveHours = format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
    return twelveHours ? QStringLiteral("h:mm AP") : QStringLiteral("HH:mm");
}

ToggleSwitch* AutomationSettingsPage::scheduleSwitch() const
{
    return m_scheduleRow->toggle();
}

// MARK: - Building

void AutomationSettingsPage::buildSchedule()
{
    auto* card = new SettingsCard(automationText(SettingsCardTitle::schedule),
                                  automationText("prefs.automation.schedule.subtitle"));
    const QString switchTitle = automationText("prefs.automation.schedule.toggle");
    m_scheduleRow = new SettingsToggleRow(switchTitle, automationText("prefs.automation.schedule.toggle.detail"),
                                          "calendar.badge.clock"_sym);
    // This binding, made by property name, is what ties the switch to the setting. syncSchedule
    // only enables or disables the switch and does not set its state.
    new ToggleBinding(m_scheduleRow->toggle(), {&m_settings, "autoLaunchEnabled", switchTitle});
    card->addRow(m_scheduleRow);
    // Kept in a member so that syncSchedule can hide it together with the editor; otherwise a
    // divider would be left under the switch with nothing below it.
    m_editorDivider = new RowDivider();
    card->addRow(m_editorDivider);

    m_editor = new QWidget();
    QVBoxLayout* editor = automationStack(m_editor, 18);

    auto* timeRow = new QHBoxLayout();
    timeRow->setSpacing(12);
    const QString timeTitle = automationText("redesign.settings.schedule.time");
    timeRow->addWidget(new SymbolCaption("clock"_sym, timeTitle, 13, false, false));
    timeRow->addStretch(1);
    m_time = new QTimeEdit();
    m_time->setDisplayFormat(timeFormat(QLocale()));
    m_time->setFixedWidth(130);
    m_time->setAccessibleName(timeTitle);
    // A typed time is written once it is complete (Return or leaving the field), not at
    // each digit: every write reinstalls the launch agent. The arrows write at once.
    m_time->setKeyboardTracking(false);
    // timeChanged also fires for a time set from code, which is why syncSchedule blocks the
    // field's signals before it fills it.
    connect(m_time, &QTimeEdit::timeChanged, this, &AutomationSettingsPage::writeTime);
    timeRow->addWidget(m_time);
    editor->addLayout(timeRow);
    editor->addWidget(new RowDivider());

    auto* everyDayRow = new QHBoxLayout();
    everyDayRow->setSpacing(10);
    const QString everyDayTitle = automationText("redesign.settings.schedule.every_day");
    m_everyDay = new ToggleSwitch();
    m_everyDay->setAccessibleTexts(everyDayTitle, QString());
    connect(m_everyDay, &ToggleSwitch::clicked, this, [this](bool on) {
        // The empty set stands for every day. Switching that off needs a set with something in it,
        // so the days 2 to 6, Monday to Friday, are put in place as a start.
        m_settings.setAutoLaunchDays(on ? QSet<int>() : QSet<int>{2, 3, 4, 5, 6});
        // Reads the stored days back, so that the switch and the chips show what the settings now
        // hold.
        syncSchedule();
    });
    everyDayRow->addWidget(m_everyDay);
    auto* everyDayLabel = new SymbolCaption("calendar"_sym, everyDayTitle, 12, false, true);
    everyDayRow->addWidget(everyDayLabel, 1);
    editor->addLayout(everyDayRow);

    auto* chipRow = new QHBoxLayout();
    chipRow->setSpacing(6);
    for (Weekday day : weekdayOrder(QLocale().firstDayOfWeek())) {
        auto* chip = new WeekdayChip(day, Weekdays::shortSymbol(day));
        // The chip's own checked state is not consulted: toggleDay works from the stored set.
        connect(chip, &WeekdayChip::clicked, this, [this, day] { toggleDay(day); });
        connect(chip, &WeekdayChip::moveRequested, this, [this, chip](int step) { moveChipFocus(chip, step); });
        chipRow->addWidget(chip, 1);
        // The list keeps the order on screen, which moveChipFocus relies on when it steps to a
        // neighbour.
        m_chips.append(chip);
    }
    editor->addLayout(chipRow);

    m_scheduleBanner = new SettingsStatusBanner(QString(), QString(), "clock"_sym, QColor());
    editor->addWidget(m_scheduleBanner);
    card->addRow(m_editor);
    addCard(card);
}

void AutomationSettingsPage::buildWatched()
{
    auto* card = new SettingsCard(automationText(SettingsCardTitle::watchedDevices),
                                  automationText("prefs.automation.watched.subtitle"));
    // The empty notice and the content below are two rows of the same card, and syncWatched shows
    // exactly one of them.
    m_watchedEmpty = KitText::label(automationText("prefs.automation.watched.empty"), KitText::font(11));
    m_watchedEmpty->setWordWrap(true);
    card->addRow(m_watchedEmpty);

    m_watchedContent = new QWidget();
    QVBoxLayout* content = automationStack(m_watchedContent, 16);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(6);
    m_watchedCount = KitText::label(QString(), KitText::font(13, QFont::Medium));
    lines->addWidget(m_watchedCount);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    m_watchedList = KitText::label(QString(), mono);
    m_watchedList->setWordWrap(true);
    // Selectable text lets the user copy an identifier out of the list.
    m_watchedList->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(m_watchedList);
    content->addLayout(lines);
    content->addWidget(new RowDivider());
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    m_clearWatched = new SymbolButton(automationText("settings.watched.clear"), "trash"_sym);
    connect(m_clearWatched, &QPushButton::clicked, this, [this] {
        // The clear is passed as a function because it may run at once or only after the box is
        // confirmed. The card then changes over through watchedDeviceIdentifiersChanged.
        confirmThen(QStringLiteral("confirm.clear_watched"), [this] { m_settings.setWatchedDeviceIdentifiers({}); });
    });
    buttons->addWidget(m_clearWatched);
    buttons->addStretch(1);
    content->addLayout(buttons);
    card->addRow(m_watchedContent);
    addCard(card);
}

void AutomationSettingsPage::buildWake()
{
    auto* card =
        new SettingsCard(automationText(SettingsCardTitle::wake), automationText("prefs.automation.wake.subtitle"));
    m_wakeBanner = new SettingsStatusBanner(QString(), QString(), "bolt.slash.circle"_sym, QColor());
    card->addRow(m_wakeBanner);
    m_wakeButtons = new AdaptiveButtonRow(8);
    m_wakeEnable = new SymbolButton(automationText("prefs.automation.wake.configure"), "bolt.circle.fill"_sym, true);
    connect(m_wakeEnable, &QPushButton::clicked, this, [this] { m_settings.enableWakeSchedule(); });
    m_wakeButtons->addWidget(m_wakeEnable);
    m_wakeDisable = new SymbolButton(automationText("prefs.automation.wake.disable"), "bolt.slash.circle"_sym);
    // Cancels the wake with the current configuration and the agent's error text.
    connect(m_wakeDisable, &QPushButton::clicked, this, [this] { m_settings.disableWakeSchedule(); });
    m_wakeButtons->addWidget(m_wakeDisable);
    card->addRow(m_wakeButtons);
    addCard(card);
}

void AutomationSettingsPage::buildReport()
{
    auto* card = new SettingsCard(automationText(SettingsCardTitle::lastRun));
    m_reportEmpty = new SymbolCaption("clock.arrow.circlepath"_sym, automationText("redesign.settings.report.empty"),
                                      12, true, true);
    card->addRow(m_reportEmpty);

    m_reportContent = new QWidget();
    QVBoxLayout* content = automationStack(m_reportContent, 16);
    m_reportBanner = new SettingsStatusBanner(QString(), QString(), "checkmark.circle.fill"_sym, KitStyle::green());
    content->addWidget(m_reportBanner);
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(8);
    // The order of these rows is a contract with syncReport, which fills the tiles by position:
    // checked, downloaded, skipped, failed. A row added or moved here needs the same change in its
    // counts array and loop bound.
    const std::pair<const char*, std::optional<QColor>> tileRows[] = {
        {"settings.schedule.report.checked", KitStyle::blue()},
        {"settings.schedule.report.downloaded", KitStyle::green()},
        {"settings.schedule.report.skipped", std::nullopt},
        {"settings.schedule.report.failed", KitStyle::orange()},
    };
    for (const auto& [key, tint] : tileRows) {
        auto* tile = new AutomationReportTile(automationText(key), tint, m_reportContent);
        tiles->addWidget(tile, 1);
        // Only the number's label is remembered; the tile itself belongs to m_reportContent, its
        // parent.
        m_reportValues.append(tile->value());
    }
    content->addLayout(tiles);
    auto* buttons = new QHBoxLayout();
    m_clearReport = new SymbolButton(automationText("settings.schedule.report.clear"), "trash"_sym);
    connect(m_clearReport, &QPushButton::clicked, this, [this] {
        // Storing no report makes syncReport swap the content for the empty notice.
        confirmThen(QStringLiteral("confirm.clear_report"),
                    [this] { m_settings.setLastAutoLaunchReport(std::nullopt); });
    });
    buttons->addWidget(m_clearReport);
    buttons->addStretch(1);
    content->addLayout(buttons);
    card->addRow(m_reportContent);
    addCard(card);
}

void AutomationSettingsPage::buildRunNow()
{
    auto* card =
        new SettingsCard(automationText(SettingsCardTitle::testRun), automationText("prefs.automation.test.subtitle"));
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_runNow = new SymbolButton(automationText("settings.automation.run_now"), "play.circle"_sym, true);
    // The shell brings the window forward and reloads the catalogue, unless a load runs.
    connect(m_runNow, &QPushButton::clicked, this,
            [this] { m_notifications.post(AppNotifications::runScheduledCheckNow); });
    layout->addWidget(m_runNow);
    // Shown only while a scheduling operation runs; sync sets its visibility together with the
    // button's enabled state.
    m_spinner = new BusySpinner(16);
    layout->addWidget(m_spinner);
    layout->addStretch(1);
    card->addRow(row);
    addCard(card);
}

// MARK: - Showing the settings

void AutomationSettingsPage::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    // The next run is relative to now: a page shown again later says it afresh.
    sync();
}

// Reads everything afresh from the settings and may run as often as signals arrive. It must not
// write a setting, since the change signals lead back here.
void AutomationSettingsPage::sync()
{
    syncSchedule();
    syncWatched();
    syncWake();
    syncReport();
    const bool busy = m_settings.isSchedulingOperationInProgress();
    m_runNow->setEnabled(!busy);
    m_spinner->setVisible(busy);
}

void AutomationSettingsPage::syncSchedule()
{
    const bool enabled = m_settings.autoLaunchEnabled();
    const bool busy = m_settings.isSchedulingOperationInProgress();
    m_scheduleRow->setSwitchDisabled(busy);
    m_editorDivider->setVisible(enabled);
    // Switched off, the editor disappears; during a scheduling operation it stays visible but
    // cannot be used, so the page does not jump while work runs.
    m_editor->setVisible(enabled);
    m_editor->setEnabled(!busy);

    // While writeTime stores the hour and then the minute, the settings briefly hold a mixture.
    // Going from 08:59 to 09:30, a sync after the first write would put 09:59 into the field.
    if (!m_writingTime) {
        const QTime stored(int(m_settings.autoLaunchHour()), int(m_settings.autoLaunchMinute()));
        // Setting the field only when it differs leaves it undisturbed by syncs that were caused
        // by other settings.
        if (m_time->time() != stored) {
            const QSignalBlocker blocker(m_time);
            m_time->setTime(stored.isValid() ? stored : QTime::currentTime());
        }
    }

    const QSet<int>& days = m_settings.autoLaunchDays();
    {
        const QSignalBlocker blocker(m_everyDay);
        m_everyDay->setChecked(days.isEmpty());
    }
    // The accent is read on each sync, which is why selectedThemeChanged is among the connected
    // signals.
    const QColor accent = ThemePalette::accentRGB(m_settings.selectedTheme()).toColor();
    for (WeekdayChip* chip : std::as_const(m_chips)) {
        const int raw = Weekdays::rawValue(chip->day());
        // With the days {2, 4} two chips are checked and all can be pressed. With {2} that one
        // chip is checked but locked while the others can be added. With the empty set all are
        // checked and locked.
        const bool selected = days.isEmpty() || days.contains(raw);
        chip->setChecked(selected);
        // The set is never emptied by the chips: every day is the switch's business.
        chip->setEnabled(!days.isEmpty() && !(selected && days.size() == 1));
        chip->setAccent(accent);
    }

    const std::optional<QString> next = m_settings.nextRunDescription();
    const bool loaded = m_settings.launchAgentLoaded();
    // The title is the next run when the settings can name one, else the summary of the schedule.
    // The symbol and the green tint depend on the agent being loaded, not on the switch.
    m_scheduleBanner->setContent(next.value_or(m_settings.scheduleSummary()), m_settings.launchAgentStatusText(),
                                 loaded ? "checkmark.circle"_sym : "clock"_sym, loaded ? KitStyle::green() : QColor());
}

void AutomationSettingsPage::syncWatched()
{
    const QSet<QString>& identifiers = m_settings.watchedDeviceIdentifiers();
    m_watchedEmpty->setVisible(identifiers.isEmpty());
    m_watchedContent->setVisible(!identifiers.isEmpty());
    QStringList sorted(identifiers.begin(), identifiers.end());
    // A QSet has no dependable order, so without the sort the same identifiers could change places
    // from one sync to the next.
    std::sort(sorted.begin(), sorted.end(), PlainStringOrder::Less());
    m_watchedCount->setText(L10n::tr(QStringLiteral("settings.watched.count %lld"), qint64(sorted.size())));
    m_watchedList->setText(sorted.join(QStringLiteral(", ")));
}

void AutomationSettingsPage::syncWake()
{
    const bool active = m_settings.wakeScheduleActive();
    const bool busy = m_settings.isSchedulingOperationInProgress();
    // An error takes the place of the detail text in both states, while title and symbol go on
    // telling whether the wake is active. A wake can thus be shown as on with an error beneath it.
    const std::optional<QString>& error = m_settings.wakeScheduleError();
    if (active)
        m_wakeBanner->setContent(automationText("prefs.automation.wake.on"),
                                 error.value_or(automationText("prefs.automation.wake.on.detail")),
                                 "bolt.circle.fill"_sym, KitStyle::green());
    else
        m_wakeBanner->setContent(automationText("prefs.automation.wake.off"),
                                 error.value_or(automationText("prefs.automation.wake.off.detail")),
                                 "bolt.slash.circle"_sym, QColor());
    // One button serves both cases: the same click sets up the wake or, when it is already active,
    // updates it.
    m_wakeEnable->setText(automationText(active ? "prefs.automation.wake.update" : "prefs.automation.wake.configure"));
    // With the schedule off no wake can be set up here, but the disable button stays visible, so a
    // wake that is still active can be cancelled.
    m_wakeEnable->setVisible(m_settings.autoLaunchEnabled());
    m_wakeEnable->setEnabled(!busy);
    m_wakeDisable->setEnabled(active && !busy);
    // The first button's text and visibility may just have changed, so the row is arranged anew
    // after both are set.
    m_wakeButtons->rearrange();
}

void AutomationSettingsPage::syncReport()
{
    const std::optional<AutoLaunchReport>& report = m_settings.lastAutoLaunchReport();
    const std::optional<QString> summary = m_settings.lastAutoLaunchReportSummary();
    // Both values are needed, because the code below dereferences each of them.
    const bool shown = report && summary;
    m_reportEmpty->setVisible(!shown);
    m_reportContent->setVisible(shown);
    // The banner and tiles keep their old texts here, which does no harm while their container is
    // hidden.
    if (!shown)
        return;
    // A single failure is enough to turn the banner orange, however many devices were checked.
    const bool failed = report->failedCount > 0;
    m_reportBanner->setContent(
        *summary,
        L10n::tr(QStringLiteral("settings.schedule.report.last_run %@"), automationReportTime(report->finishedAt)),
        failed ? "exclamationmark.triangle.fill"_sym : "checkmark.circle.fill"_sym,
        failed ? KitStyle::orange() : KitStyle::green());
    // Same order as tileRows in buildReport, since the labels are matched by index alone.
    const qint64 counts[] = {report->checkedCount, report->downloadedCount, report->skippedCount, report->failedCount};
    for (int i = 0; i < 4; ++i)
        m_reportValues[i]->setText(QString::number(counts[i]));
}

// MARK: - Actions

void AutomationSettingsPage::writeTime(QTime time)
{
    // An invalid time would report -1 for its hour and minute, so it is dropped before anything is
    // written.
    if (!time.isValid())
        return;
    // Hour first, then minute, each only when it changed: a new minute alone starts one
    // scheduling operation, not two.
    m_writingTime = true;
    // From 08:59 to 08:30 only the minute is written; from 08:59 to 09:30 both are. The time
    // arrives by value, so changes to the field in between cannot alter it.
    if (time.hour() != m_settings.autoLaunchHour())
        m_settings.setAutoLaunchHour(time.hour());
    if (time.minute() != m_settings.autoLaunchMinute())
        m_settings.setAutoLaunchMinute(time.minute());
    // Must be cleared before the sync below, or that sync would skip the time field.
    m_writingTime = false;
    syncSchedule();
}

void AutomationSettingsPage::toggleDay(Weekday day)
{
    // Works on a copy, so the settings receive one finished set and can compare it with the stored
    // one.
    QSet<int> days = m_settings.autoLaunchDays();
    const int raw = Weekdays::rawValue(day);
    if (days.isEmpty())
        return; // every day: the chips are disabled
    if (days.contains(raw)) {
        // Removing the last day would do the opposite of what was asked: {4} without 4 is the
        // empty set, which means every day.
        if (days.size() == 1)
            return;
        days.remove(raw);
    } else {
        days.insert(raw);
    }
    m_settings.setAutoLaunchDays(days);
    // A press may have changed how the chip looks even when the settings did not, so all chips are
    // set again from the stored days.
    syncSchedule();
}

void AutomationSettingsPage::moveChipFocus(WeekdayChip* from, int step)
{
    const qsizetype count = m_chips.size();
    qsizetype index = m_chips.indexOf(from);
    // Tries every other chip once, wrapping at both ends, and skips the disabled ones. With seven
    // chips, a step of -1 from index 0 gives (0 - 1 + 7) % 7 = 6. Adding count keeps the sum from
    // going negative as long as the step is not below -count. If no other chip is enabled, the
    // focus stays where it is.
    for (qsizetype tried = 1; tried < count; ++tried) {
        index = (index + step + count) % count;
        if (m_chips[index]->isEnabled()) {
            m_chips[index]->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void AutomationSettingsPage::confirmThen(const QString& keyStem, std::function<void()> clear)
{
    if (!m_settings.confirmDestructiveActions()) {
        clear();
        return;
    }
    // While a box is open a further press is ignored, so there is at most one confirmation.
    if (m_loadGate.isLoading() || m_confirmation)
        return;
    // The stem is completed with .title, .message and .action, so each stem needs those three
    // texts: confirm.clear_report leads to confirm.clear_report.title and so on.
    const QString title = L10n::tr(keyStem + QStringLiteral(".title"));
    auto* box = new QMessageBox(this);
    // The box deletes itself once closed, and the QPointer in m_confirmation then becomes null,
    // which lets the next confirmation open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(L10n::tr(keyStem + QStringLiteral(".message")));
    QPushButton* action = box->addButton(L10n::tr(keyStem + QStringLiteral(".action")), QMessageBox::DestructiveRole);
    // Cancel is the default button, so Return does not clear anything. As the only button with the
    // reject role it also answers Escape.
    box->setDefaultButton(box->addButton(L10n::tr(QStringLiteral("download.cancel")), QMessageBox::RejectRole));
    // Tied to the button's click and not to the box closing, so Cancel, Escape and a reject from
    // the load handler leave the data alone. The lambda takes over the function, which must
    // outlive this call.
    connect(action, &QPushButton::clicked, this, [this, clear = std::move(clear)] {
        // A load that started while the box was open refuses the clear.
        if (!m_loadGate.isLoading())
            clear();
    });
    // Stored before the box opens, so that the load handler in the constructor can reach it.
    // open() returns at once and the answer arrives later through the click.
    m_confirmation = box;
    box->open();
}
