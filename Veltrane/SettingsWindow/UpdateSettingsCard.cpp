/*
 * Lays out the updates card and keeps its changing parts in step with the update source and the
 * settings. The button only asks the source to check; what the card shows changes when the source
 * or the settings signal a change, and both signals lead to showState. That method rereads
 * everything instead of relying on signal arguments, so the order in which the signals arrive does
 * not matter. The text helpers are static and work from their arguments and the current language.
 */
#include "SettingsWindow/UpdateSettingsCard.h"

#include "Settings/AppSettings.h"
#include "SettingsWindow/SettingsRowDivider.h"
#include "SettingsWindow/SettingsToggleRow.h"
#include "Shell/Kit/BusySpinner.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SettingBinding.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/L10n/L10n.h"
#include "Update/Views/UpdateViewSource.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

// Both references are kept and read on later signals and clicks, so the settings and the source
// must outlive the card's use of them.
UpdateSettingsCard::UpdateSettingsCard(AppSettings& settings, UpdateViewSource& source, QWidget* parent)
    : SettingsCard(L10n::tr(QStringLiteral("settings.updates.title")),
                   L10n::tr(QStringLiteral("settings.updates.subtitle")), parent),
      m_settings(settings),
      m_source(source)
{
    const QString automaticTitle = L10n::tr(QStringLiteral("settings.updates.automatic"));
    m_automatic = new SettingsToggleRow(automaticTitle, L10n::tr(QStringLiteral("settings.updates.automatic.detail")),
                                        "arrow.triangle.2.circlepath"_sym, this);
    new ToggleBinding(m_automatic->toggle(), {&settings, "automaticUpdateChecks", automaticTitle});
    addRow(m_automatic);
    addRow(new SettingsRowDivider(this));

    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_version = KitText::label(
        L10n::tr(QStringLiteral("settings.updates.current %@ %@"), source.currentVersion(), source.currentBuild()),
        KitText::font(12, QFont::Medium), row);
    // Starts empty; the showState call at the end of the constructor fills it in.
    m_status = KitText::label(QString(), KitText::font(10), row);
    m_status->setObjectName(QStringLiteral("updateStatus"));
    m_status->setWordWrap(true);
    texts->addWidget(m_version);
    texts->addWidget(m_status);
    // The stretch gives the texts all the spare width, so a long status wraps there while the
    // spinner and the button keep their own size at the trailing edge.
    rowLayout->addLayout(texts, 1);
    m_spinner = new BusySpinner(16, row);
    rowLayout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_checkNow = new QPushButton(L10n::tr(QStringLiteral("settings.updates.check_now")), row);
    m_checkNow->setObjectName(QStringLiteral("checkNow"));
    m_checkNow->setDefault(false);
    rowLayout->addWidget(m_checkNow, 0, Qt::AlignVCenter);
    addRow(row);

    // Nothing is disabled here: the button stays enabled until the source reports the checking
    // state.
    connect(m_checkNow, &QPushButton::clicked, this, [this] { m_source.checkNow(); });
    connect(&source, &UpdateViewSource::stateChanged, this, &UpdateSettingsCard::showState);
    connect(&settings, &AppSettings::lastUpdateCheckChanged, this, &UpdateSettingsCard::showState);
    // The signals only tell of later changes, so the present state has to be shown once by hand.
    showState();
}

// Chooses between two date layouts by looking for a month directly before a day, joined by a
// slash, in the locale's short format. "M/d/yy" gives "Mar 5, 2024" and so would "yyyy/MM/dd",
// since it contains "M/d" too; "dd/MM/yyyy" gives "5 Mar 2024", as does any format without that
// sequence.
QString UpdateSettingsCard::lastCheckText(const QDateTime& moment)
{
    // Built from the app's language, not the system locale, so the month name and the time match
    // the text around them.
    const QLocale locale(L10n::currentLanguage());
    // Converted once, so that the date and the time come from the same local moment; near midnight
    // the local day can differ from the UTC one.
    const QDateTime local = moment.toLocalTime();
    // "MMM" is the abbreviated month in the locale's order of day, month and year.
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat).contains(QLatin1String("M/d"))
        ? QStringLiteral("MMM d, yyyy")
        : QStringLiteral("d MMM yyyy");
    return locale.toString(local.date(), dateFormat) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

QString UpdateSettingsCard::statusText(const UpdateCheckState& state, const std::optional<QDateTime>& lastCheck)
{
    using Kind = UpdateCheckState::Kind;
    switch (state.kind()) {
    case Kind::idle:
        if (!lastCheck)
            return L10n::tr(QStringLiteral("settings.updates.never_checked"));
        return L10n::tr(QStringLiteral("settings.updates.last_check %@"), lastCheckText(*lastCheck));
    case Kind::checking: return L10n::tr(QStringLiteral("settings.updates.checking"));
    case Kind::upToDate: return L10n::tr(QStringLiteral("settings.updates.up_to_date"));
    // A state without a manifest still gets its sentence, with an empty version in it.
    case Kind::available:
        return L10n::tr(QStringLiteral("settings.updates.available %@"),
                        state.manifest() ? state.manifest()->version : QString());
    case Kind::blockedBySystem:
        // Two things can be absent here, the manifest and its minimum system version; each falls
        // back to an empty text on its own.
        return L10n::tr(QStringLiteral("settings.updates.blocked_by_system %@ %@"),
                        state.manifest() ? state.manifest()->version : QString(),
                        state.manifest() ? state.manifest()->minimumSystemVersion.value_or(QString()) : QString());
    // The state's own message is shown as it is, without a translated sentence around it.
    case Kind::failed: return state.message();
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new kind; this return covers a value that matches no case.
    return {};
}

bool UpdateSettingsCard::showsFailure() const
{
    return m_source.state().kind() == UpdateCheckState::Kind::failed;
}

void UpdateSettingsCard::showState()
{
    // One copy serves the text, the spinner and the button, so the three agree with each other.
    const UpdateCheckState state = m_source.state();
    const bool checking = state.kind() == UpdateCheckState::Kind::checking;
    m_status->setText(statusText(state, m_settings.lastUpdateCheck()));
    m_spinner->setVisible(checking);
    m_checkNow->setEnabled(!checking);
    // The status colour depends on the state as well as on the theme, so it is set again on every
    // state change; otherwise the red of a failure would remain after the next check succeeds.
    environmentChanged();
}

void UpdateSettingsCard::environmentChanged()
{
    SettingsCard::environmentChanged();
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_version, environment.primary());
    KitText::setColor(m_status, showsFailure() ? KitStyle::red() : environment.secondary());
}
