#pragma once

#include "RecordingUserDefaults.h"

#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"

#include <QVariantMap>

#include <memory>

class BackgroundImageStore;
class InMemorySecretStore;

// A settings object as a window test wants it: over in-memory defaults that log every write,
// an in-memory secret store, scheduling that does nothing (or the operations given) and a
// load gate with scripted panels. The start-up write-back is already out of the log.
class SettingsFixture
{
public:
    explicit SettingsFixture(const QVariantMap& stored = {},
                             std::shared_ptr<SchedulingOperations> scheduling = nullptr);
    ~SettingsFixture();

    AppSettings& settings() { return *m_settings; }
    RecordingUserDefaults& defaults() { return m_defaults; }
    WorkspaceLoadGate& loadGate() { return m_gate; }
    ScriptedModalPanelRunner& panels() { return m_panels; }
    // The background pictures of the settings pages, in the default folder; made on first use.
    BackgroundImageStore& backgroundImages();

private:
    RecordingUserDefaults m_defaults;
    std::shared_ptr<InMemorySecretStore> m_secrets;
    ScriptedModalPanelRunner m_panels;
    WorkspaceLoadGate m_gate;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<BackgroundImageStore> m_backgroundImages;
};
