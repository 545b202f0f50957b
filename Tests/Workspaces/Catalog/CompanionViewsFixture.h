#pragma once

// The companion views over fakes: a registry that names the companion's desktop entry
// (or nothing), a verifier that trusts it when told, a recording browser, launcher and
// alert sound.

#include "Devices/CompanionApp.h"
#include "Platform/ApplicationRegistry.h"
#include "Support/Doubles/RecordingAlertSound.h"
#include "Support/Doubles/RecordingApplicationLauncher.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/Doubles/ScriptedSignatureVerifier.h"
#include "Workspaces/Catalog/OpenInTidewellButton.h"

#include <QFile>
#include <QTemporaryDir>

class CompanionViewsFixture
{
public:
    class Registry final : public ApplicationRegistry
    {
    public:
        QStringList applications(const QString& identifier) const override
        {
            return identifier == CompanionApp::bundleIdentifier ? registered : QStringList{};
        }
        QStringList registered;
    };

    CompanionViewsFixture()
        : registry(std::make_shared<Registry>()),
          verifier(std::make_shared<ScriptedSignatureVerifier>()),
          browser(std::make_shared<RecordingURLOpening>()),
          launcher(std::make_shared<RecordingApplicationLauncher>()),
          app({registry, verifier, browser, launcher, QUrl(QStringLiteral("https://tidewell.example/"))})
    {
    }

    CompanionAccess access() { return {app, alert}; }

    // Registers a genuine copy (or removes every copy); the cached verdict follows the entry.
    void setInstalled(bool installed)
    {
        const QString entry = folder.filePath(QStringLiteral("com.brenhold.Tidewell.desktop"));
        QFile file(entry);
        if (file.open(QIODevice::WriteOnly))
            file.write("[Desktop Entry]\nExec=tidewell %F\n");
        registry->registered = installed ? QStringList{entry} : QStringList{};
        verifier->trusted = {entry};
    }

    QString applicationPath() const { return folder.filePath(QStringLiteral("com.brenhold.Tidewell.desktop")); }

    // A firmware file in the temporary folder.
    QUrl firmware(const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("ipsw");
        return QUrl::fromLocalFile(path);
    }

    QTemporaryDir folder;
    std::shared_ptr<Registry> registry;
    std::shared_ptr<ScriptedSignatureVerifier> verifier;
    std::shared_ptr<RecordingURLOpening> browser;
    std::shared_ptr<RecordingApplicationLauncher> launcher;
    RecordingAlertSound alert;
    CompanionApp app;
};
