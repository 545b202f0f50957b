#include "App/AppServices.h"
#include "Platform/UserDefaults.h"
#include "Support/L10n/L10n.h"

#include <QApplication>
#include <QMainWindow>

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

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brenhold"));
    QApplication::setApplicationName(QStringLiteral("Veltrane"));
    // Made after the application object and gone before it; the window, made after the
    // services, is gone before them.
    AppServices::Configuration configuration;
    configuration.autoLaunch = QCoreApplication::arguments().contains(QStringLiteral("--auto-launch"));
    AppServices services(configuration);
    L10n::setPreferredLanguages(preferredLanguages(services.userDefaults()));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Veltrane"));
    window.resize(1280, 820);
    window.setMinimumSize(1040, 680);
    window.show();
    return app.exec();
}
