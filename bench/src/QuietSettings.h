#pragma once

// The settings every benchmark of a window or of the model times against: in-memory (or the
// given) user defaults and secrets, no launch agent or wake schedule, the live folder probe
// and the wall clock.

#include "Downloads/DestinationCheckProbing.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Support/Doubles/InMemorySecretStore.h"
#include "Support/Doubles/InertSchedulingOperations.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"

#include <QDateTime>

#include <memory>

class QuietSettings
{
public:
    // `defaults` (none: in memory) must outlive the settings.
    explicit QuietSettings(int processorCount, UserDefaults* defaults = nullptr,
                           std::shared_ptr<SecretStoring> secrets = std::make_shared<InMemorySecretStore>())
        : settings(AppSettings::Dependencies{defaults ? *defaults : m_defaults, std::move(secrets), gate,
                                             std::make_shared<InertSchedulingOperations>(), processorCount, false,
                                             DestinationCheckProbing::live(),
                                             [] { return QDateTime::currentDateTime(); }})
    {
    }

private:
    InMemoryUserDefaults m_defaults;
    ScriptedModalPanelRunner m_panels;

public:
    WorkspaceLoadGate gate{m_panels};
    AppSettings settings;
};
