#include "App/AppComposition.h"

#include "App/AppServices.h"
#include "App/ScheduledRunStart.h"
#include "Shell/RootView.h"
#include "Support/Async/Spawn.h"
#include "Support/L10n/L10n.h"
#include "ViewModel/IPSWViewModel.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

// The language override is read once at start; a change applies at the next start.
QStringList preferredLanguages(const UserDefaults& defaults)
{
    QStringList languages;
    for (const QVariant& entry : defaults.arrayValue(QStringLiteral("AppleLanguages")).value_or(QVariantList{}))
        if (entry.typeId() == QMetaType::QString)
            languages.append(entry.toString());
    return languages;
}

} // namespace

AppComposition::AppComposition(AppServices& services, ScheduledRunStart& scheduledRun, Options options)
    : m_services(services), m_scheduledRun(scheduledRun), m_options(std::move(options))
{
    L10n::setPreferredLanguages(preferredLanguages(services.userDefaults()));
    m_scheduledRun.setModel(services.scheduledRunHooks());
}

AppComposition::~AppComposition()
{
    if (m_options.reportFirstFrame)
        qApp->removeEventFilter(this);
    // The requests of later launches no longer reach the windows.
    m_scheduledRun.setOpenRequestHandler({});
}

AppWindows& AppComposition::showWindows()
{
    if (!m_windows) {
        // The window stays reachable from the status item and from a later launch.
        QApplication::setQuitOnLastWindowClosed(false);
        m_windows = std::make_unique<AppWindows>(m_services, m_options.systemPalette);
        if (m_options.reportFirstFrame)
            qApp->installEventFilter(this);
        Q_EMIT windowsMade();
    }
    m_windows->show();
    return *m_windows;
}

void AppComposition::start()
{
    // A later launch hands its link (or only the wish for the window) to this one; in a
    // scheduled run that makes the windows, and the run goes on behind them.
    m_scheduledRun.setOpenRequestHandler([self = QPointer(this)](const std::optional<QUrl>& url) {
        if (self)
            self->showWindows().handleOpenRequest(url);
    });
    if (!m_options.autoLaunch) {
        AppWindows& windows = showWindows();
        if (const std::optional<QUrl> url = m_options.launchURL)
            QTimer::singleShot(0, &windows.root(), [&windows, url = *url] { windows.root().handleIncomingURL(url); });
    }
    Async::spawn([self = QPointer(this)]() -> QCoro::Task<void> {
        if (self)
            co_await self->runStart();
    });
}

QCoro::Task<void> AppComposition::runStart()
{
    const QPointer<AppComposition> self(this);
    co_await m_scheduledRun.start();
    // A scheduled run that ends with the application open (a destination problem, or a
    // stay-open run) is then an ordinary instance: the person finds the window.
    if (self && m_options.autoLaunch && m_scheduledRun.takesRequests() && !m_services.viewModel().isRunningUnattended())
        showWindows();
}

bool AppComposition::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && !m_firstFrameReported && m_windows && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == &m_windows->root()) {
        m_firstFrameReported = true;
        QTimer::singleShot(0, [] {
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
    return QObject::eventFilter(watched, event);
}
