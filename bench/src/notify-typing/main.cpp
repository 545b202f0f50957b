// Typing into the notification page's ntfy topic field while the secret store takes 20 ms
// for every write: 200 keystrokes, each timed from the key press until the event loop is
// idle again on the main thread; the slowest keystroke is the figure. Offscreen, with
// in-memory settings and the real string tables.

#include "../QuietSettings.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "SettingsWindow/NotificationSettingsPage.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitPalette.h"
#include "Support/Doubles/InMemorySecretStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// A secret service that answers every write after 20 ms.
class SlowSecretStore final : public SecretStoring
{
public:
    std::optional<QString> value(SecretKey key) override { return m_memory.value(key); }
    void setValue(const std::optional<QString>& value, SecretKey key) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++writes;
        m_memory.setValue(value, key);
    }

    std::atomic<int> writes = 0;

private:
    InMemorySecretStore m_memory;
};

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto store = std::make_shared<SlowSecretStore>();
    QuietSettings quiet(8, nullptr, store);
    AppSettings& settings = quiet.settings;
    WorkspaceLoadGate& gate = quiet.gate;
    WebhookSettings webhooks = settings.webhookSettings();
    webhooks.notifyNtfy = true;
    settings.setWebhookSettings(webhooks);

    NotificationSettingsPage page(settings, nullptr);
    page.setPalette(KitPalette::forScheme(ColorScheme::light, QColor(10, 132, 255)));
    KitEnvironment::set(&page, {ThemePaletteValue{AppTheme::cobalt, true}, ColorScheme::light});
    page.resize(860, 1200);
    page.show();
    QApplication::processEvents();
    QLineEdit* field = page.topicField()->lineEdit();
    field->setFocus();
    QApplication::processEvents();

    const QString alphabet = QString::fromLatin1(NotificationSettingsPage::topicAlphabet);
    QString typed;
    qint64 slowest = 0;
    int slowestAt = 0;
    QList<qint64> all;
    for (int i = 0; i < 200; ++i) {
        const QChar key = alphabet.at(i % alphabet.size());
        typed += key;
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(field, key.toLatin1());
        QApplication::processEvents();
        if (timer.nsecsElapsed() > slowest) {
            slowest = timer.nsecsElapsed();
            slowestAt = i + 1;
        }
        all.append(timer.nsecsElapsed());
    }
    QElapsedTimer drain;
    drain.start();
    settings.waitForSecretWrites();
    const bool stored = settings.webhookSettings().ntfyTopic == typed;
    std::sort(all.begin(), all.end());
    std::printf("keystrokes: %lld, median %.2f ms, slowest is keystroke %d, secret writes %d (coalesced), drained in "
                "%.0f ms, kept: %s\n",
                qlonglong(all.size()), double(all[all.size() / 2]) / 1e6, slowestAt, store->writes.load(),
                double(drain.nsecsElapsed()) / 1e6, stored ? "yes" : "NO");
    std::printf("notify-typing: ours %.2f ms, limit 8 ms\n", double(slowest) / 1e6);
    return stored ? 0 : 1;
}
