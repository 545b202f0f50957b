/*
 * Wires the settings object to test doubles and hands it over once its start-up work has settled
 * or five seconds have passed.
 */
#include "SettingsFixture.h"

#include "Shell/Kit/BackgroundImageStore.h"
#include "Support/Doubles/InMemorySecretStore.h"
#include "Support/Doubles/InertSchedulingOperations.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

SettingsFixture::SettingsFixture(const QVariantMap& stored, std::shared_ptr<SchedulingOperations> scheduling)
    : m_defaults(stored), m_secrets(std::make_shared<InMemorySecretStore>()), m_gate(m_panels)
{
    // Built last because it is given the members above; being declared after them, it is also
    // destroyed before them.
    m_settings = std::make_unique<AppSettings>(
        AppSettings::Dependencies{m_defaults, m_secrets, m_gate,
                                  scheduling ? std::move(scheduling) : std::make_shared<InertSchedulingOperations>(), 8,
                                  false, DestinationCheckProbing::live(), [] { return QDateTime::currentDateTime(); }});
    // The start-up refresh of the schedule state settles before a test looks.
    QDeadlineTimer deadline(5000);
    while (m_settings->isSchedulingOperationInProgress() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Has to follow the wait, or start-up writes would show up in a test's log.
    m_defaults.clearWrites();
}

// Defined here, where BackgroundImageStore is complete, as the unique_ptr's deleter requires.
SettingsFixture::~SettingsFixture() = default;

BackgroundImageStore& SettingsFixture::backgroundImages()
{
    if (!m_backgroundImages)
        m_backgroundImages = std::make_unique<BackgroundImageStore>(BackgroundImageStore::defaultFolder());
    return *m_backgroundImages;
}
