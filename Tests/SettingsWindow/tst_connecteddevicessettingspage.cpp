/*
 * Drives the connected devices settings page, with a real ConnectedDeviceHub behind it and
 * scripted inputs around that. USB events enter through the handlers PageUsbSource keeps, pass
 * through the monitor to the hub and show up in the page's target picker, while PageHub moves a
 * manual clock so that the hub's timing does not depend on real time. The configurator status, the
 * known applications and the opened links live in members of the test class and reach the page by
 * way of services(). Each test gets new settings and a new hub; the page comes last and goes
 * first, because it refers to both.
 */
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Devices/ConfiguratorLocator.h"
#include "Devices/ConnectedDeviceHub.h"
#include "Devices/SignatureCache.h"
#include "Devices/USBDeviceMonitor.h"
#include "Devices/UsbDeviceSource.h"
#include "Platform/AppActivity.h"
#include "Platform/LiveCodeSignatureVerifier.h"
#include "Platform/SystemInfo.h"
#include "Settings/LinkConstants.h"
#include "SettingsWindow/ConnectedDevicesSettingsPage.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "SettingsWindow/SettingsToggleRow.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/SymbolView.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/Async/ManualClock.h"
#include "Support/Doubles/FixedApplicationRegistry.h"
#include "Support/Doubles/RecordingLocalNotifier.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace WindowHarness;
using namespace std::chrono_literals;

namespace {

const QString phoneECID = QStringLiteral("0x1A75D23A2B803A");
const QString padECID = QStringLiteral("0xB0B");

class PageUsbSource final : public UsbDeviceSource
{
public:
    // Filled by start(); PageHub::plug() and unplug() call through it to play the part of the bus.
    Handlers handlers;
    std::optional<QList<RawUsbDevice>> start(Handlers newHandlers) override
    {
        handlers = std::move(newHandlers);
        // An empty list: no device is present at the start, so each one a test uses has to arrive
        // through the handlers.
        return QList<RawUsbDevice>();
    }
};

class PageActivity final : public AppActivity
{
public:
    bool isActive() const override { return true; }
};

// A device on USB whose serial carries its ECID as the hardware writes it.
RawUsbDevice pageUsbDevice(quint64 registryID, const QString& ecid, const QString& name)
{
    RawUsbDevice raw;
    raw.registryID = registryID;
    raw.vendorID = 0x05AC;
    raw.productID = 0x12A8;
    raw.productName = name;
    // Drops the 0x, lowers the case and pads to sixteen digits: 0xB0B becomes
    // ECID:0000000000000b0b. This has to be turned back into 0xB0B on its way to the picker, or
    // the device would not match the saved one.
    raw.serialNumber = QStringLiteral("CPID:8120 ECID:%1").arg(ecid.mid(2).toLower().rightJustified(16, u'0'));
    raw.locationID = 0x01100000 + registryID;
    return raw;
}

// The real hub over a scripted USB bus, with no cfgutil: sessions come from USB alone.
struct PageHub
{
    explicit PageHub(AppSettings& settings)
    {
        auto locator = std::make_shared<ConfiguratorLocator>(std::make_shared<FixedApplicationRegistry>(),
                                                             std::make_shared<LiveCodeSignatureVerifier>(),
                                                             std::make_shared<SignatureCache>());
        auto owned = std::make_unique<PageUsbSource>();
        // Taken before the move below: ownership passes to the monitor, and plug() and unplug()
        // need this pointer to reach the handlers.
        source = owned.get();
        // Wall time is derived from the same manual clock and starts at 1000 seconds, so
        // advance(1s) moves both by one second, here from 1000 to 1001.
        hub = std::make_unique<ConnectedDeviceHub>(ConnectedDeviceHub::Dependencies{
            locator, std::make_unique<USBDeviceMonitor>(std::move(owned)), clock,
            [clock = clock] { return Date{1000.0 + std::chrono::duration<double>(clock->now()).count()}; }, settings,
            std::make_shared<RecordingLocalNotifier>(), std::make_shared<PageActivity>()});
        hub->attach(nullptr);
        advance(1s);
    }

    // Moves the clock first, then runs several rounds of events, because handling one event can
    // queue another. Tests read the hub and the picker straight after this, without waiting.
    void advance(std::chrono::milliseconds by)
    {
        clock->advance(by);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void plug(const RawUsbDevice& device)
    {
        source->handlers.arrived({device});
        advance(1s);
    }
    void unplug(quint64 registryID)
    {
        source->handlers.left({registryID});
        advance(1s);
    }

    // Initialised before the constructor body, which passes it on, and declared before hub, so it
    // is destroyed after it.
    std::shared_ptr<Async::ManualClock> clock = std::make_shared<Async::ManualClock>();
    PageUsbSource* source = nullptr;
    std::unique_ptr<ConnectedDeviceHub> hub;
};

// Builds a session by hand for targetOptions(), without a hub. The ID goes into the name too, so
// "b" gives "Device b"; attached = false sets a detach time, which is what makes the session count
// as departed.
ConnectedDeviceSession pageSession(const QString& id, std::optional<QString> ecid, bool attached = true)
{
    ConnectedDeviceSession session;
    session.id = id;
    session.ecid = std::move(ecid);
    session.name = QStringLiteral("Device ") + id;
    if (!attached)
        session.detachedAt = Date{5};
    return session;
}

// Puts title and stored value together as "title = ECID". The "any" option carries an empty value,
// so nothing follows its equals sign.
QStringList pickerItems(const QComboBox* picker)
{
    QStringList items;
    for (int i = 0; i < picker->count(); ++i)
        items << picker->itemText(i) + QStringLiteral(" = ") + picker->itemData(i).toString();
    return items;
}

} // namespace

Q_DECLARE_METATYPE(ConfiguratorStatus)

class tst_ConnectedDevicesSettingsPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<PageHub> m_hub;
    // What the page is told at its next status check. Changing it does nothing to a page already
    // shown until something triggers a check.
    ConfiguratorStatus m_status = ConfiguratorStatus::notInstalled();
    int m_checks = 0;
    RecordingURLOpening m_browser;
    QHash<QString, QStringList> m_applications;
    std::unique_ptr<ConnectedDevicesSettingsPage> m_page;

    AppSettings& settings() { return m_fixture->settings(); }

    // The page gets plain pointers to the hub and the browser, so both must outlive it. The status
    // function reads m_status on each call, which is how a test changes the status under a page
    // already shown.
    ConnectedDevicesPageServices services()
    {
        ConnectedDevicesPageServices services;
        services.hub = m_hub->hub.get();
        services.configuratorStatus = [this] {
            ++m_checks;
            return m_status;
        };
        services.applications = std::make_shared<FixedApplicationRegistry>(m_applications);
        services.browser = &m_browser;
        return services;
    }

    ConnectedDevicesSettingsPage& showPage(QSize size = QSize(860, 2000))
    {
        m_page = std::make_unique<ConnectedDevicesSettingsPage>(settings(), services());
        applyLook(m_page.get(), ColorScheme::light);
        m_page->resize(size);
        m_page->show();
        // QVERIFY leaves the enclosing function with a bare return, which a function that returns
        // a reference cannot do, so it sits in a lambda. A failure is recorded, yet showPage()
        // still goes on.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(m_page.get())); }();
        return *m_page;
    }

    // Reads the stored settings, changes two fields and writes the whole back, so the other fields
    // keep their values. Without an ECID argument it clears the saved one.
    void setInstall(bool enabled, const QString& ecid = QString())
    {
        AutoInstallerSettings install = settings().autoInstallerSettings();
        install.enableAutoInstall = enabled;
        install.preferredECID = ecid;
        settings().setAutoInstallerSettings(install);
    }

private Q_SLOTS:
    // Texts then come out as their key followed by the arguments, such as
    // "settings.advanced.installer.system_too_old.short 15.7", so the comparisons do not depend on
    // a translation.
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void init()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        m_hub = std::make_unique<PageHub>(settings());
        m_status = ConfiguratorStatus::notInstalled();
        m_checks = 0;
        m_browser.opened.clear();
        m_applications.clear();
    }
    void cleanup()
    {
        // The page goes before the hub it points to, and the hub before the settings it was given.
        m_page.reset();
        m_hub.reset();
        m_fixture.reset();
    }

    // Banner and buttons per status: the store link only without a usable tool that could
    // be installed, "open" only when ready, the re-check always.
    void theConfiguratorCardFollowsTheStatus_data()
    {
        QTest::addColumn<ConfiguratorStatus>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<QString>("buttons"); // s: store, o: open, r: re-check
        QTest::newRow("ready") << ConfiguratorStatus::ready(QStringLiteral("2.18"))
                               << "settings.advanced.installer.installed" << "iphone.and.arrow.forward"
                               << KitStyle::green() << "or";
        QTest::newRow("too old") << ConfiguratorStatus::systemTooOld(QStringLiteral("15.7"))
                                 << "settings.advanced.installer.system_too_old.short 15.7" << "xmark.octagon"
                                 << KitStyle::orange() << "r";
        QTest::newRow("untrusted") << ConfiguratorStatus::untrusted(QStringLiteral("/usr/local/bin/cfgutil"))
                                   << "settings.advanced.installer.untrusted.short" << "exclamationmark.shield"
                                   << KitStyle::orange() << "sr";
        QTest::newRow("not installed") << ConfiguratorStatus::notInstalled() << "devices.configurator.title"
                                       << "exclamationmark.triangle" << KitStyle::orange() << "sr";
    }
    void theConfiguratorCardFollowsTheStatus()
    {
        QFETCH(ConfiguratorStatus, status);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(QColor, tint);
        QFETCH(QString, buttons);
        if (!LinkConstants::configuratorStoreURL())
            buttons.remove(u's'); // the tool is not to be had on this system
        m_status = status;
        // Registered in every row, so the path is known even where "open" must stay hidden; the
        // button has to follow the status alone.
        m_applications.insert(ConfiguratorLocator::bundleIdentifier,
                              {QStringLiteral("/Applications/Apple Configurator.app")});
        ConnectedDevicesSettingsPage& page = showPage();
        SettingsStatusBanner* banner = page.configuratorBanner();
        QCOMPARE(banner->titleLabel()->text(), title);
        // The expected text comes from the status itself, for the running system's version, so
        // this checks which text the banner takes and not its wording.
        QCOMPARE(banner->messageLabel()->text(), status.detail(SystemInfo::current().systemVersion).text());
        QCOMPARE(banner->symbolView()->symbolName(), symbol);
        QCOMPARE(banner->symbolView()->tint(), std::optional(tint));
        QString shown;
        if (page.storeButton()->isVisible())
            shown += u's';
        if (page.openButton()->isVisible())
            shown += u'o';
        if (page.recheckButton()->isVisible())
            shown += u'r';
        QCOMPARE(shown, buttons);

        if (page.storeButton()->isVisible())
            QTest::mouseClick(page.storeButton(), Qt::LeftButton);
        if (page.openButton()->isVisible())
            QTest::mouseClick(page.openButton(), Qt::LeftButton);
        // Rebuilt from the expected letters in click order, the store before the application. For
        // "too old" the only letter is r, so nothing may have been opened.
        QList<QUrl> expected;
        // The letter s was removed above where there is no store URL, so the optional has a value
        // here.
        if (buttons.contains(u's'))
            expected << *LinkConstants::configuratorStoreURL();
        if (buttons.contains(u'o'))
            expected << QUrl::fromLocalFile(QStringLiteral("/Applications/Apple Configurator.app"));
        QCOMPARE(m_browser.opened, expected);
    }

    // With no Apple Configurator known to the registry, "open" opens nothing.
    void openingAMissingConfiguratorDoesNothing()
    {
        m_status = ConfiguratorStatus::ready(std::nullopt);
        ConnectedDevicesSettingsPage& page = showPage();
        QTest::mouseClick(page.openButton(), Qt::LeftButton);
        QVERIFY(m_browser.opened.isEmpty());
    }

    // Checked when made, when shown and when the application becomes active; the hub hears
    // only of a different status.
    void aRecheckPublishesOnlyAChange()
    {
        QSignalSpy published(m_hub->hub.get(), &ConnectedDeviceHub::configuratorChanged);
        ConnectedDevicesSettingsPage& page = showPage();
        QCOMPARE(m_checks, 2);         // made, shown
        QCOMPARE(published.size(), 0); // the hub already reads "not installed"

        m_status = ConfiguratorStatus::ready(QStringLiteral("2.18"));
        // Emits Qt's own signal by hand in place of a real change of application. The page has to
        // react within the call, as no events are run before the comparisons.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(m_checks, 3);
        QCOMPARE(published.size(), 1);
        QCOMPARE(m_hub->hub->configurator(), m_status);
        QCOMPARE(page.configuratorBanner()->titleLabel()->text(),
                 QStringLiteral("settings.advanced.installer.installed"));

        // The status has not changed since the last check, so the number of checks rises to 4
        // while the hub stays at one signal.
        QTest::mouseClick(page.recheckButton(), Qt::LeftButton);
        QCOMPARE(m_checks, 4);
        QCOMPARE(published.size(), 1);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(m_checks, 4);
    }

    // On can be chosen only with a ready Apple Configurator; off always.
    void theInstallSwitchTurnsOffButOnlyOnWhenReady_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("on");
        QTest::newRow("ready, off") << true << false;
        QTest::newRow("ready, on") << true << true;
        QTest::newRow("missing, off") << false << false;
        QTest::newRow("missing, on") << false << true;
    }
    void theInstallSwitchTurnsOffButOnlyOnWhenReady()
    {
        QFETCH(bool, ready);
        QFETCH(bool, on);
        m_status = ready ? ConfiguratorStatus::ready(std::nullopt) : ConfiguratorStatus::notInstalled();
        setInstall(on);
        ConnectedDevicesSettingsPage& page = showPage();
        ToggleSwitch* toggle = page.installRow()->toggle();
        // The one disabled case is "missing, off". With "missing, on" the switch still works, so
        // automatic install can be turned off after the tool has gone.
        QCOMPARE(toggle->isEnabled(), ready || on);
        QCOMPARE(page.installRow()->detailLabel()->text(),
                 ready ? QStringLiteral("prefs.devices.install.toggle.detail")
                       : m_status.detail(SystemInfo::current().systemVersion).text());
        QCOMPARE(page.installOptions()->isVisible(), on);
        if (!toggle->isEnabled())
            return;
        // From here the switch is flipped once: "missing, on" goes to off and must then be
        // disabled, while both ready rows stay enabled.
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(settings().autoInstallerSettings().enableAutoInstall, !on);
        QCOMPARE(page.installOptions()->isVisible(), !on);
        // Turned off without a usable tool, it stays off.
        QCOMPARE(toggle->isEnabled(), ready);
    }

    void theTargetOptions_data()
    {
        QTest::addColumn<QList<ConnectedDeviceSession>>("sessions");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("options");
        const QString any = QStringLiteral("prefs.devices.install.target.any = ");
        QTest::newRow("none") << QList<ConnectedDeviceSession>{} << QString() << QStringList{any};
        QTest::newRow("attached with ECIDs, in order")
            << QList<ConnectedDeviceSession>{pageSession("b", "0xB"), pageSession("a", "0xA")} << QString()
            << QStringList{any, "Device b \u00B7 0xB = 0xB", "Device a \u00B7 0xA = 0xA"};
        QTest::newRow("no ECID, departed left out")
            << QList<ConnectedDeviceSession>{pageSession("usb-7", std::nullopt), pageSession("a", "0xA", false),
                                             pageSession("c", "0xC")}
            << QString() << QStringList{any, "Device c \u00B7 0xC = 0xC"};
        // A saved ECID that matches no attached session gets an option of its own at the end, so
        // the choice is not lost while the device is away.
        QTest::newRow("saved, absent") << QList<ConnectedDeviceSession>{pageSession("c", "0xC")} << "0xABC"
                                       << QStringList{any, "Device c \u00B7 0xC = 0xC",
                                                      "prefs.devices.install.target.saved 0xABC = 0xABC"};
        QTest::newRow("saved, departed") << QList<ConnectedDeviceSession>{pageSession("a", "0xA", false)} << "0xA"
                                         << QStringList{any, "prefs.devices.install.target.saved 0xA = 0xA"};
        // The stored text is trimmed, its leading zero dropped and its letters raised: " 0x0abc\n"
        // reads as 0xABC. That matches the listed device, so no saved option is added.
        QTest::newRow("saved in lower case, listed")
            << QList<ConnectedDeviceSession>{pageSession("a", "0xABC")} << " 0x0abc\n"
            << QStringList{any, "Device a \u00B7 0xABC = 0xABC"};
        QTest::newRow("not an ECID") << QList<ConnectedDeviceSession>{} << "phone" << QStringList{any};
    }
    void theTargetOptions()
    {
        QFETCH(QList<ConnectedDeviceSession>, sessions);
        QFETCH(QString, stored);
        QFETCH(QStringList, options);
        QStringList shown;
        const auto named = [](const ConnectedDeviceSession& session) { return *session.name; };
        for (const auto& option : ConnectedDevicesSettingsPage::targetOptions(sessions, named, stored))
            shown << option.title + QStringLiteral(" = ") + option.ecid;
        QCOMPARE(shown, options);
    }

    // The picker follows the hub's sessions and keeps the saved device selected: its own
    // option while attached, the saved option while away. Choosing writes the ECID, "any"
    // writes nothing but the empty text.
    void thePickerFollowsTheDevicesAndKeepsTheSelection()
    {
        m_status = ConfiguratorStatus::ready(std::nullopt);
        setInstall(true, QStringLiteral("0xb0b")); // typed in lower case
        ConnectedDevicesSettingsPage& page = showPage();
        QComboBox* picker = page.targetPicker();
        QCOMPARE(
            pickerItems(picker),
            (QStringList{"prefs.devices.install.target.any = ", "prefs.devices.install.target.saved 0xB0B = 0xB0B"}));
        QCOMPARE(picker->currentIndex(), 1);

        m_hub->plug(pageUsbDevice(1, phoneECID, QStringLiteral("iPhone")));
        m_hub->plug(pageUsbDevice(2, padECID, QStringLiteral("iPad")));
        // "Any", iPhone and iPad: the saved option is gone because its device is now listed
        // itself.
        QCOMPARE(pickerItems(picker).size(), 3);
        QCOMPARE(picker->currentData().toString(), padECID);
        QVERIFY(picker->currentText().endsWith(QStringLiteral(" \u00B7 0xB0B")));
        QCOMPARE(settings().autoInstallerSettings().preferredECID, QStringLiteral("0xb0b")); // as typed

        // The iPad's own option gives way to the saved one in last place, and the selection
        // follows the ECID across the change rather than the position.
        m_hub->unplug(2);
        QCOMPARE(pickerItems(picker).last(), QStringLiteral("prefs.devices.install.target.saved 0xB0B = 0xB0B"));
        QCOMPARE(picker->currentData().toString(), padECID);

        // Forgets the write made by setInstall(), so that the count further down covers the two
        // key presses alone.
        m_fixture->defaults().clearWrites();
        picker->setFocus();
        // Up goes from the saved option to the iPhone, and the next Up to "any". The first choice
        // replaces the saved ECID, the second empties it.
        QTest::keyClick(picker, Qt::Key_Up);
        QCOMPARE(settings().autoInstallerSettings().preferredECID, phoneECID);
        QCOMPARE(picker->currentData().toString(), phoneECID);
        QTest::keyClick(picker, Qt::Key_Up);
        QCOMPARE(settings().autoInstallerSettings().preferredECID, QString());
        QCOMPARE(picker->currentIndex(), 0);
        QCOMPARE(m_fixture->defaults().writesOf(QString::fromLatin1(AutoInstallerSettings::userDefaultsKey)).size(), 2);
        QCOMPARE(page.ecidField()->text(), QString());
    }

    void everyBoundControlWorksFromTheKeyboard()
    {
        m_status = ConfiguratorStatus::ready(std::nullopt);
        setInstall(true);
        ConnectedDevicesSettingsPage& page = showPage();
        VERIFY_NO_PROBLEMS(checkBoundControls(&page, m_fixture->defaults()));
    }

    // Tab goes through the buttons, the arrival picker and switch, then the install card,
    // top to bottom.
    void tabFollowsTheVisualOrder()
    {
        m_status = ConfiguratorStatus::notInstalled();
        // With the tool missing, a switch that is off would be disabled and its options hidden,
        // and the tab chain would lose the switch and the target picker.
        setInstall(true);
        ConnectedDevicesSettingsPage& page = showPage();
        QList<QWidget*> chain = tabChain(&page);
        chain.removeAll(page.scrollArea()); // the page frame's own stop
        // The store link exists only where the tool can be had (macOS).
        qsizetype first = 0;
        if (page.storeButton()->isVisible()) {
            // value() gives null past the end, so a chain that is too short fails the comparison
            // instead of reading out of range.
            QCOMPARE(chain.value(0), page.storeButton());
            first = 1;
        }
        QCOMPARE(chain.value(first), page.recheckButton());
        QCOMPARE(chain.value(first + 1), page.arrivalPicker());
        QVERIFY(chain.contains(page.installRow()->toggle()));
        QVERIFY(chain.contains(page.targetPicker()));
        QCOMPARE(chain.last(), page.ecidField());
        // Vertical centres in page coordinates, since controls side by side can differ in height.
        // Equal values pass, so the order within one row is not checked by this.
        QList<int> tops;
        for (QWidget* widget : chain)
            tops << widget->mapTo(&page, QPoint(0, widget->height() / 2)).y();
        QVERIFY(std::is_sorted(tops.begin(), tops.end()));
    }

    // The gallery: ready, automatic install on, two devices attached.
    void thePageInEveryLook()
    {
        m_status = ConfiguratorStatus::ready(QStringLiteral("2.18"));
        setInstall(true, phoneECID);
        m_hub->plug(pageUsbDevice(1, phoneECID, QStringLiteral("iPhone")));
        m_hub->plug(pageUsbDevice(2, padECID, QStringLiteral("iPad")));
        // Guards the pictures: with a session missing, the pages would be drawn with fewer devices
        // to choose from.
        QCOMPARE(m_hub->hub->sessions().size(), 2);
        for (const QSize size : {QSize(860, 600), QSize(860, 1400)}) {
            const QString name = QStringLiteral("settings-devices-%1x%2").arg(size.width()).arg(size.height());
            VERIFY_NO_PROBLEMS(renderEveryLook(
                name, size, [&](const Look&) { return new ConnectedDevicesSettingsPage(settings(), services()); }));
        }
        m_status = ConfiguratorStatus::untrusted(QStringLiteral("/usr/local/bin/cfgutil"));
        setInstall(false);
        VERIFY_NO_PROBLEMS(
            renderEveryLook(QStringLiteral("settings-devices-untrusted-860x600"), QSize(860, 600),
                            [&](const Look&) { return new ConnectedDevicesSettingsPage(settings(), services()); }));
    }
};

VELTRANE_TEST_MAIN(tst_ConnectedDevicesSettingsPage)
#include "tst_connecteddevicessettingspage.moc"
