#include "Diagnostics/ProblemReportingStartup.h"
#include "Diagnostics/UserDefaultsDiagnosticsSettings.h"
#include "Platform/UserDefaults.h"
#include "Support/L10n/L10n.h"

#include <QApplication>
#include <QMainWindow>

namespace {

// The language override is read once at start; a change applies at the next start.
QStringList preferredLanguages()
{
    QStringList languages;
    for (const QVariant& entry : UserDefaults::standard().arrayValue(QStringLiteral("AppleLanguages")).value_or(QVariantList{}))
        if (entry.typeId() == QMetaType::QString)
            languages.append(entry.toString());
    return languages;
}

} // namespace

int main(int argc, char* argv[])
{
    // Problem reports leave the machine only with the user's diagnostics consent. The
    // settings outlive the application object, which owns the reporter.
    UserDefaultsDiagnosticsSettings diagnosticsSettings(UserDefaults::standard());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brenhold"));
    QApplication::setApplicationName(QStringLiteral("Veltrane"));
    L10n::setPreferredLanguages(preferredLanguages());
    startProblemReporting(diagnosticsSettings, &app);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Veltrane"));
    window.resize(1280, 820);
    window.setMinimumSize(1040, 680);
    window.show();
    return app.exec();
}
