#pragma once

#include "App/AppComposition.h"
#include "App/AppServices.h"
#include "App/ScheduledRunStart.h"
#include "Support/Fixtures/LocalHttpsServer.h"
#include "Support/Fixtures/TemporaryHome.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

class ContentView;
class IPSWViewModel;
class RootView;

// The application as its executable composes it (the same services and the same
// composition class), in a fresh home, against a stand-in for the catalogue service, AppleDB
// and the firmware host on a local HTTPS server. A journey drives its real widgets and
// reads what the user would see and what lands on disk.
//
// The catalogue: five devices (iPhone XS, the two XS Max models sharing one file with it,
// an iPad Air and an iPhone 15 Pro), each with one signed build whose file the server sends
// with ranges and an ETag, in pieces so that a journey can pause, quit or cancel midway.
class ComposedApp
{
public:
    struct Firmware
    {
        QString identifiers; // the devices it serves, comma-separated
        QString version;
        QString build;
        QString fileName;
        QByteArray bytes;
        QString sha256;
    };

    // A fresh home and a listening server; `firmwareSize` is the size of each file.
    explicit ComposedApp(qsizetype firmwareSize = 6 * 1024 * 1024);
    ~ComposedApp();

    ComposedApp(const ComposedApp&) = delete;
    ComposedApp& operator=(const ComposedApp&) = delete;

    bool isValid() const;
    TemporaryHome& home() { return *m_home; }
    LocalHttpsServer& server() { return m_server; }
    const QList<Firmware>& firmwares() const { return m_firmwares; }
    const Firmware& firmware(const QString& identifier) const;

    // The pieces a firmware body is sent in, one every `interval` (slower: longer transfers).
    void setFirmwarePace(qsizetype pieceSize, std::chrono::milliseconds interval);
    // The firmware requests the server saw, with their Range header (empty: none).
    QList<QByteArray> firmwareRanges() const;

    // Answers the catalogue's and the firmware host's requests (again, after a journey
    // replaced a route).
    void serveCatalogue();
    // Skips the welcome and the setup (a user who went through them before).
    void markSetupDone();
    // Puts a preference into the settings file before a start.
    void setPreference(const QString& key, const QJsonValue& value);

    // Makes the services and the composition and starts them as the executable does.
    void start(bool autoLaunch = false);
    // The ordinary quit (the model saves), then everything goes as at the end of a run.
    void quit();
    // Ctrl+Q in the main window; false when the application did not quit.
    bool quitWithKeys();
    // Everything goes without the quit path: what a crash leaves.
    void stop();
    bool isRunning() const { return bool(m_composition); }

    AppServices& services() { return *m_services; }
    AppComposition& composition() { return *m_composition; }
    IPSWViewModel& model();
    RootView& root();
    ContentView& content();

    // The state file as saved, or an empty object.
    QJsonObject savedState() const;
    // Spins the event loop until the catalogue is loaded and shown; false on timeout.
    bool waitForCatalogue(int timeoutMs = 20000);

private:
    std::unique_ptr<TemporaryHome> m_home;
    LocalHttpsServer m_server;
    QList<Firmware> m_firmwares;
    qsizetype m_pieceSize = 64 * 1024;
    std::chrono::milliseconds m_interval{10};
    std::unique_ptr<ScheduledRunStart> m_scheduledRun;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<AppComposition> m_composition;
};
