#include "App/AppComposition.h"
#include "App/AppServices.h"
#include "App/ScheduledRunStart.h"
#include "Diagnostics/CrashReportWriter.h"
#include "Shell/IncomingURL.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    const bool autoLaunch = ScheduledRunStart::isAutoLaunch(argc, argv);
    ScheduledRunStart::chooseHeadlessPlatform(autoLaunch);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brenhold"));
    QApplication::setApplicationName(QStringLiteral("Veltrane"));
    QApplication::setDesktopFileName(QStringLiteral("veltrane"));
    // A scheduled start that finds a running copy hands the run over and exits here,
    // before any service reads or writes state; so does a later launch with its link.
    ScheduledRunStart scheduledRun(autoLaunch);
    scheduledRun.handOverIfAnotherInstanceRuns();
    const std::optional<QUrl> launchURL = IncomingURL::fromArguments(QApplication::arguments());
    scheduledRun.handOverOpenRequest(launchURL);
    // From here on this copy runs: a fatal signal leaves a report the next start offers to
    // send.
    CrashReportWriter::install(CrashReportWriter::Options::live());

    // Made after the application object and gone before it; the windows, made after the
    // services, are gone before them.
    AppServices::Configuration configuration;
    configuration.autoLaunch = autoLaunch;
    AppServices services(configuration);
    AppComposition composition(
        services, scheduledRun,
        {autoLaunch, launchURL, QApplication::palette(), qEnvironmentVariableIsSet("VELTRANE_REPORT_FIRST_FRAME")});
    composition.start();
    return app.exec();
}
