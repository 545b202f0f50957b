#pragma once

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class AppNotificationCenter;
class IPSWViewModel;
class WorkspaceLoadGate;

// Acts on a link of our scheme (IncomingURL): a firmware link brings the application to
// the front and, in an interactive instance, opens the catalogue searched for the requested
// device, with the request kept in the model for the companion integration. Any other link
// is ignored without a word; a firmware link whose query makes no request only activates.
//
// While a catalogue load runs, the link waits; a later one replaces it, and the last is
// handled once when the load ends. Main thread.
class IncomingURLHandler : public QObject
{
    Q_OBJECT

public:
    struct Inputs
    {
        IPSWViewModel& model;
        WorkspaceLoadGate& gate;
        AppNotificationCenter* notifications = nullptr;
        bool isAutoLaunch = false;
        // Brings the application (its main window) to the front.
        std::function<void()> activate;
    };

    explicit IncomingURLHandler(Inputs inputs, QObject* parent = nullptr);

    void handle(const QUrl& url);

    // The link held back by a running catalogue load.
    const std::optional<QUrl>& pendingURL() const { return m_pending; }

private:
    void loadingChanged(bool loading);

    Inputs m_inputs;
    std::optional<QUrl> m_pending;
};
