/*
 * Tests the processing page with a temporary folder playing the part of the iCloud Drive. The page
 * receives a function that reports whether the chosen folder is available, runs it on a pool
 * thread and updates the switch when the answer comes back. Some tests pass the service's own
 * check and others pass one they can hold back, which lets them decide the order in which answers
 * arrive. Folder choices come from scripted panel answers, so no real dialog opens.
 */
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Downloads/ICloudDestinationService.h"
#include "SettingsWindow/ProcessingSettingsPage.h"
#include "SettingsWindow/SettingsLinkRow.h"
#include "SettingsWindow/SettingsNavigation.h"
#include "SettingsWindow/SettingsToggleRow.h"
#include "Shell/Kit/SymbolView.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <future>

using namespace WindowHarness;

// The processing page: the overview tiles, the format, and the iCloud Drive switch whose
// availability comes from a check off the main thread.
class tst_ProcessingSettingsPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_drive;
    std::unique_ptr<ICloudDestinationService> m_cloud;
    // Not rebuilt by init(), so a selection made in one test is still there in the next; a test
    // that depends on it has to navigate first.
    SettingsNavigation m_navigation;
    std::unique_ptr<ProcessingSettingsPage> m_page;

    AppSettings& settings() { return m_fixture->settings(); }

    // Builds and shows the page with the given check, which must be callable from another thread
    // and may still be running after the page is gone.
    ProcessingSettingsPage& shownPage(std::function<bool()> availability)
    {
        m_page =
            std::make_unique<ProcessingSettingsPage>(settings(), m_cloud.get(), &m_navigation, std::move(availability));
        applyLook(m_page.get(), ColorScheme::light);
        m_page->resize(860, 1600);
        m_page->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(m_page.get())); }();
        return *m_page;
    }

    // Uses the real check of the service, which depends on the folder chosen so far.
    ProcessingSettingsPage& shownPage() { return shownPage(m_cloud->bookmarkCheck()); }

    static QString symbolOf(SettingsToggleRow* row) { return row->symbolView()->symbolName(); }

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void init()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        m_drive = std::make_unique<QTemporaryDir>();
        // Creates the drive root together with one folder inside it; the service is given that
        // same root as its third argument.
        QDir(m_drive->path()).mkpath(QStringLiteral("Mobile Documents/Firmware"));
        m_cloud = std::make_unique<ICloudDestinationService>(m_fixture->defaults(), m_fixture->loadGate(),
                                                             m_drive->filePath(QStringLiteral("Mobile Documents")));
    }
    void cleanup()
    {
        // The page goes first because it holds pointers to the service and the navigation.
        m_page.reset();
        // A check still running reads the fixture's defaults.
        QThreadPool::globalInstance()->waitForDone();
        m_cloud.reset();
        m_drive.reset();
        m_fixture.reset();
    }

    // The first opening without a folder: the choose-first text, a prominent button, and a
    // switch that stays disabled with the unavailable detail once the check has answered.
    void firstOpeningAsksForAFolder()
    {
        settings().setCopyToiCloudDrive(true);
        ProcessingSettingsPage& page = shownPage();
        QCOMPARE(page.folderLabel()->text(), QStringLiteral("redesign.settings.icloud.choose_first"));
        QVERIFY(page.chooseButton()->isDefault());
        QVERIFY(!page.cloudToggle()->toggle()->isEnabled());
        // The switch is disabled both before and after the answer, so there is no change to poll
        // for and a fixed wait has to do.
        QTest::qWait(50);
        QVERIFY(!page.isCloudDestinationAvailable());
        QVERIFY(!page.cloudToggle()->toggle()->isEnabled());
        QCOMPARE(page.cloudToggle()->detailLabel()->text(), QStringLiteral("prefs.processing.icloud.unavailable"));
        QCOMPARE(symbolOf(page.cloudToggle()), QStringLiteral("icloud.slash"));
        QVERIFY(page.failureLine()->isHidden());
        // The stored switch is not touched, so the overview still shows the copy as on.
        QVERIFY(settings().copyToiCloudDrive());
        // Index 1 is the copy stage; the list runs format, copy, install.
        QCOMPARE(page.stagesOn()[1], true);
    }

    void choosingADriveFolderEnablesTheSwitch()
    {
        ProcessingSettingsPage& page = shownPage();
        // Queued before the click, because the panel runner replies from this list when the button
        // asks for a folder.
        m_fixture->panels().answers = {
            QUrl::fromLocalFile(m_drive->filePath(QStringLiteral("Mobile Documents/Firmware")))};
        QTest::mouseClick(page.chooseButton(), Qt::LeftButton);
        QCOMPARE(page.folderLabel()->text(), QStringLiteral("Firmware"));
        QVERIFY(!page.chooseButton()->isDefault());
        // The folder name is there right after the click, but availability needs another run of
        // the check on the pool, so only this line polls.
        QTRY_VERIFY(page.isCloudDestinationAvailable());
        QVERIFY(page.cloudToggle()->toggle()->isEnabled());
        QCOMPARE(page.cloudToggle()->detailLabel()->text(), QStringLiteral("prefs.processing.icloud.detail"));
        QCOMPARE(symbolOf(page.cloudToggle()), QStringLiteral("icloud"));
    }

    // A folder outside the drive: the service's error in red under the folder row.
    void aFolderOutsideTheDriveShowsTheRedLine()
    {
        ProcessingSettingsPage& page = shownPage();
        // The temporary directory itself lies outside the "Mobile Documents" folder that serves as
        // the drive.
        m_fixture->panels().answers = {QUrl::fromLocalFile(QDir::tempPath())};
        QTest::mouseClick(page.chooseButton(), Qt::LeftButton);
        QVERIFY(page.failureLine()->isVisibleTo(&page));
        QCOMPARE(page.failureLabel()->text(), QStringLiteral("icloud.error.container_not_found"));
        // A rejected folder is not adopted: the label still asks for a first choice.
        QCOMPARE(page.folderLabel()->text(), QStringLiteral("redesign.settings.icloud.choose_first"));
    }

    // Only the newest check can change the switch: an older one that answers last is
    // dropped, and one that answers after the page closed touches nothing.
    void aStaleSlowCheckNeverWins()
    {
        std::promise<void> release;
        // Shared because the check is stored in a std::function, which needs a copyable callable,
        // and a plain future cannot be copied.
        std::shared_future<void> gate = release.get_future().share();
        std::atomic<int> calls = 0;
        auto check = [gate, &calls] {
            if (++calls == 1) {
                gate.wait(); // the first check hangs, then says "available"
                return true;
            }
            return false;
        };
        ProcessingSettingsPage& page = shownPage(check);
        // Makes sure the hanging check is the first call. If the refresh came earlier, the two
        // could swap roles.
        QTRY_COMPARE(calls.load(), 1);
        page.refreshAvailability();
        // The second check has to start while the first still blocks a thread, so this needs two
        // pool threads at once.
        QTRY_COMPARE(calls.load(), 2);
        QTest::qWait(30);
        QVERIFY(!page.isCloudDestinationAvailable());
        // Now the old check returns true, after the newer one has already said false. If the page
        // took answers in order of arrival, the switch would wrongly turn on.
        release.set_value();
        QTest::qWait(100);
        QVERIFY(!page.isCloudDestinationAvailable());
        QVERIFY(!page.cloudToggle()->toggle()->isEnabled());
    }

    void aCheckAnsweringAfterThePageClosedIsDropped()
    {
        std::promise<void> release;
        std::shared_future<void> gate = release.get_future().share();
        std::atomic<bool> started = false;
        shownPage([gate, &started] {
            started = true;
            gate.wait();
            return true;
        });
        QTRY_VERIFY(started.load());
        // The check is still blocked here and is released only on the next line, so a page that
        // waited for it on destruction would hang the test.
        m_page.reset();
        release.set_value();
        QThreadPool::globalInstance()->waitForDone();
        // Delivers an answer that may have been queued for the main thread, at a point where the
        // page no longer exists.
        QCoreApplication::processEvents();
    }

    void theStageTilesFollowTheSettings_data()
    {
        QTest::addColumn<CompressionAlgorithm>("format");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("install");
        QTest::newRow("all off") << CompressionAlgorithm::none << false << false;
        QTest::newRow("xz only") << CompressionAlgorithm::xz << false << false;
        QTest::newRow("copy and install") << CompressionAlgorithm::none << true << true;
        // Uses a different format from the xz row, to show that the first tile lights up for a
        // format other than none and not for xz alone.
        QTest::newRow("all on") << CompressionAlgorithm::zipDeflate << true << true;
    }
    void theStageTilesFollowTheSettings()
    {
        QFETCH(CompressionAlgorithm, format);
        QFETCH(bool, copy);
        QFETCH(bool, install);
        ProcessingSettingsPage& page = shownPage();
        // Changed after the page is shown, so the tiles have to follow live and not just read the
        // settings when built.
        settings().setCompressionAlgorithm(format);
        settings().setCopyToiCloudDrive(copy);
        AutoInstallerSettings installer = settings().autoInstallerSettings();
        installer.enableAutoInstall = install;
        settings().setAutoInstallerSettings(installer);
        QCOMPARE(page.stagesOn(), (QList<bool>{format != CompressionAlgorithm::none, copy, install}));
        QCOMPARE(page.formatDetail()->text(), CompressionAlgorithms::detail(format).text());
        QCOMPARE(page.formatPicker()->currentData(), QVariant::fromValue(format));
        // Reads the value back to confirm that the page, while updating itself, did not write over
        // the install setting.
        QCOMPARE(settings().autoInstallerSettings().enableAutoInstall, install);
    }

    void theInstallLinkOpensTheDevicesPage()
    {
        ProcessingSettingsPage& page = shownPage();
        // Starts on another page with a section focused. Otherwise the empty focus expected at the
        // end could simply be the initial state.
        m_navigation.navigate(SettingsDestination::advanced, QStringLiteral("prefs.processing.icloud.title"));
        QTest::mouseClick(page.installLink()->openButton(), Qt::LeftButton);
        QCOMPARE(m_navigation.selection(), SettingsDestination::devices);
        QCOMPARE(m_navigation.focusedSection(), std::nullopt);
    }

    void theWholePage()
    {
        settings().setCompressionAlgorithm(CompressionAlgorithm::xz);
        m_fixture->panels().answers = {QUrl::fromLocalFile(QDir::tempPath())};
        // Called on the service before any page exists, so the failure has to be kept there for
        // pages built later.
        m_cloud->chooseFolder(); // outside the drive: the red line shows
        VERIFY_NO_PROBLEMS(
            renderEveryLook(QStringLiteral("settings-page-advanced"), QSize(860, 1100), [&](const Look&) {
                // A fixed answer keeps the pictures independent of the real check.
                return new ProcessingSettingsPage(settings(), m_cloud.get(), &m_navigation, [] { return false; });
            }));
    }

    void everyBoundControlWorksFromTheKeyboard()
    {
        m_fixture->panels().answers = {
            QUrl::fromLocalFile(m_drive->filePath(QStringLiteral("Mobile Documents/Firmware")))};
        m_cloud->chooseFolder();
        ProcessingSettingsPage& page = shownPage();
        // The switch is disabled until the check succeeds, and a disabled control can be neither
        // operated by key nor reached with Tab.
        QTRY_VERIFY(page.isCloudDestinationAvailable());
        VERIFY_NO_PROBLEMS(checkBoundControls(&page, m_fixture->defaults()));

        QList<int> tops;
        for (QWidget* widget : tabChain(&page))
            tops << widget->mapTo(&page, QPoint(0, 0)).y();
        // Keeps a nearly empty chain from passing as sorted.
        QVERIFY(tops.size() >= 4);
        QList<int> sorted = tops;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(tops, sorted);
    }
};

// The moc include that follows is required because the Q_OBJECT class is defined in a source file
// and not in a header.
VELTRANE_TEST_MAIN(tst_ProcessingSettingsPage)
#include "tst_processingsettingspage.moc"
