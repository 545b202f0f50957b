// The desktop widget program. Without arguments it is the widget on the desktop (one per
// user); the command-line forms run without a window and without the instance lock:
//   Statuslet --print-timeline                         the timeline as one JSON line
//   Statuslet --render <png> [--family small|medium]   one entry drawn to a picture
//   Statuslet --install-desktop-entry                  the entry in the applications folder

#include "Statuslet/DesktopEntry.h"
#include "Statuslet/HostState.h"
#include "Statuslet/Provider.h"
#include "Statuslet/SnapshotFile.h"
#include "Statuslet/StatusWidgetView.h"
#include "Statuslet/StatusletHost.h"

#include "Support/L10n/L10n.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QLockFile>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace Statuslet;

namespace {

// Works on the raw arguments because main needs the answer before a QApplication exists, and the
// parser runs only after that. The match is exact, on a whole argument.
bool hasArgument(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

// Flushes after the line, so it appears at once even when the stream is a buffered pipe.
void printLine(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Called first in main, so that the messages of all forms are looked up in the same table.
void setUpTexts()
{
    L10n::Localizer::shared().setTableRoot(QStringLiteral(":/statuslet/l10n"));
    L10n::setPreferredLanguages({}); // the system locale decides
}

// A QCoreApplication is enough here: no platform plugin is loaded, so this form needs no display.
int printTimeline(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    SnapshotFile file;
    const Provider provider(file);
    std::fputs(timelineJson(provider.timeline()).constData(), stdout);
    std::fputc('\n', stdout);
    // Output is buffered, so a write error may show only at the flush; it then becomes exit code
    // 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The application is not used in the body, but the parameter makes the caller have one, without
// which no widget can be created. The result is the exit code: 2 for an unknown family, 1 for a
// picture that could not be saved.
int render(QApplication& application, const QString& output, const QString& familyText)
{
    Q_UNUSED(application);
    const std::optional<Family> family = familyNamed(familyText);
    if (!family) {
        printLine(stderr, L10n::tr(QStringLiteral("statuslet.cli.bad_family %@"), familyText));
        return 2;
    }
    SnapshotFile file;
    const Provider provider(file);
    StatusWidgetView view;
    view.setEntry(provider.snapshotEntry());
    view.resize(familySize(*family));
    // The view is never shown, so polishing and layout are asked for here, after the resize, so
    // that the layout works with the final size.
    view.ensurePolished();
    if (QLayout* layout = view.layout())
        layout->activate();
    if (!view.grab().toImage().save(output, "PNG")) {
        printLine(stderr, L10n::tr(QStringLiteral("statuslet.cli.render_failed %@"), output));
        return 1;
    }
    return 0;
}

// The lock is a local object, so it is held until the event loop has ended. File, provider and
// host are declared in this order because the host keeps a reference to the provider and must be
// destroyed before it.
int runHost(QApplication& application)
{
    const QString folder = HostState::folder();
    // The lock file cannot be created in a folder that does not exist.
    QDir().mkpath(folder);
    QLockFile instance(folder + QStringLiteral("/statuslet.lock"));
    instance.setStaleLockTime(0); // stale only when its process is gone, however old
    // Does not wait for the lock. A second start reports that the widget is running and ends with
    // 0, as this is not an error.
    if (!instance.tryLock(0)) {
        printLine(stderr, L10n::tr(QStringLiteral("statuslet.cli.already_running")));
        return 0;
    }
    application.setQuitOnLastWindowClosed(true);
    SnapshotFile file;
    Provider provider(file);
    StatusletHost host(provider, QCoreApplication::applicationFilePath());
    host.show();
    return application.exec();
}

} // namespace

int main(int argc, char** argv)
{
    setUpTexts();
    if (hasArgument(argc, argv, "--print-timeline"))
        return printTimeline(argc, argv);

    const bool rendering = hasArgument(argc, argv, "--render");
    const bool installing = hasArgument(argc, argv, "--install-desktop-entry");
    // Qt picks its platform plugin in the QApplication constructor, so the variable has to be set
    // before it. A value that is already set wins, and without DISPLAY the widget leaves the
    // choice to Qt.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (rendering || installing)
            qputenv("QT_QPA_PLATFORM", "offscreen"); // no window: no display needed
        else if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "xcb"); // staying below and placement need X11 (XWayland too)
    }
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Statuslet"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("Brenhold.Veltrane"));

    QCommandLineParser parser;
    parser.addHelpOption();
    // Answered above before the parser exists; registered here so that the help lists it.
    const QCommandLineOption printOption(QStringLiteral("print-timeline"));
    const QCommandLineOption renderOption(QStringLiteral("render"), QString(), QStringLiteral("png"));
    const QCommandLineOption familyOption(QStringLiteral("family"), QString(), QStringLiteral("small|medium"),
                                          QStringLiteral("small"));
    const QCommandLineOption installOption(QStringLiteral("install-desktop-entry"));
    parser.addOptions({printOption, renderOption, familyOption, installOption});
    // Ends the program itself after --help or on an unknown option, so the code below sees only
    // valid options.
    parser.process(application);

    // Comes first, so --render wins when both options are given.
    if (parser.isSet(renderOption))
        return render(application, parser.value(renderOption), parser.value(familyOption));
    if (parser.isSet(installOption)) {
        const QString file = DesktopEntry::applicationsPath();
        if (!DesktopEntry::write(file, QCoreApplication::applicationFilePath(), false)) {
            printLine(stderr, L10n::tr(QStringLiteral("statuslet.cli.entry_failed %@"), file));
            return 1;
        }
        printLine(stdout, file);
        return 0;
    }
    return runHost(application);
}
