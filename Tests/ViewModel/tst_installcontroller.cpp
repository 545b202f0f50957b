// Device installs of the application model: the confirmation queue, one install at a
// time, the published progress, the strip's cancel and dismiss, and the removal of the
// installed file, with a scripted installer and real files under a temporary home.

#include "Devices/InstallError.h"
#include "ScriptedInstaller.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Transfers/InstallController.h"
#include "ViewModelHarness.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Without a file the path is built from the name, so "one" gives /firmware/one.ipsw. No such file
// is created, so tests that look at the file afterwards pass a real path.
PendingInstallRequest request(const QString& name, const QString& ecid = {}, const QString& file = {})
{
    PendingInstallRequest result;
    result.deviceIdentifier = QStringLiteral("iPhone15,2");
    result.deviceName = name;
    result.fileURL = QUrl::fromLocalFile(file.isEmpty() ? QStringLiteral("/firmware/%1.ipsw").arg(name) : file);
    result.preferredECID = ecid;
    return result;
}

// Expected texts go through the same translation call as formatted messages, so both sides of a
// comparison follow the echo mode set in init.
QString key(const char* text)
{
    return L10n::tr(QString::fromLatin1(text));
}

} // namespace

// A test calls make, then start, which returns the channel of that install. Pushing to the channel
// plays the installer's progress, and finish or fail ends the run. The end is handled on the event
// loop and has to be awaited with the QTRY macros, whereas a pushed value is on the strip at once.
class TestInstallController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<ViewModelHarness> m_harness;
    // Replaced in init and left alone by cleanup, so it outlives the model that was given its
    // factory.
    std::unique_ptr<ScriptedInstaller> m_installer;

    // Lies inside the custom download directory that make configures, so a file here counts as
    // being within the library's folders.
    QString folder() const { return m_home->filePath(QStringLiteral("Firmware/iPhone Software Updates")); }
    IPSWViewModel& model() { return *m_harness->model; }

    // Has to run before model or start, because the harness does not exist until then. Passing
    // false leaves the installer dependency unset.
    IPSWViewModel& make(bool withInstaller = true)
    {
        m_harness = std::make_unique<ViewModelHarness>();
        m_harness->make(std::make_shared<ScriptedStateStore>(), nullptr,
                        [this, withInstaller](IPSWViewModel::Dependencies& deps) {
                            if (withInstaller)
                                deps.postDownload.installer = m_installer->factory();
                            FirmwareFolderEnvironment folders;
                            // The path is captured by value, so the function does not depend on
                            // the fixture's home object.
                            folders.customDownloadDirectory = [path = m_home->filePath(QStringLiteral("Firmware"))] {
                                return std::optional<QString>(path);
                            };
                            folders.hasFullDiskAccess = [] { return false; };
                            folders.home = [path = m_home->path()] { return path; };
                            deps.firmwareFolders = folders;
                        });
        // Drops the calls recorded while the model was built, so that later counts cover what the
        // test itself caused.
        m_harness->families->calls.clear();
        return model();
    }

    // Starts an install and lets it reach the installer.
    InstallRun::Channel& start(const PendingInstallRequest& pending)
    {
        // The number of calls so far is also the index of the next one: with none made yet, this
        // install's channel is channel(0).
        const qsizetype before = m_installer->calls().size();
        model().startInstall(pending);
        // There is no channel to return if the wait fails, and QVERIFY cannot be used in a
        // function that returns a reference, so the program is aborted.
        if (!QTest::qWaitFor([&] { return m_installer->calls().size() > before; }))
            qFatal("the install never reached the installer");
        return m_installer->channel(before);
    }
    // The completed value has to be pushed before the stream ends, so that the run ends with a
    // result to publish.
    void succeed(InstallRun::Channel& channel)
    {
        channel.push(InstallProgress::completed(42));
        channel.finish();
    }

    // Counts exact matches over the whole log whatever their title, so comparing with 1 also
    // catches an entry written twice.
    int entries(const QString& message) const
    {
        int n = 0;
        for (const ActivityLogEntry& entry : m_harness->model->activityLog())
            n += entry.message == message ? 1 : 0;
        return n;
    }
    // Progress, device name and ECID must all be gone; one value left behind makes this false.
    bool stripIsClear()
    {
        return !model().installProgress() && !model().installingDeviceName() && !model().installingECID();
    }

private Q_SLOTS:
    void init()
    {
        // Switched on for each test and off again in cleanup, so the mode does not outlast the
        // test.
        L10n::setKeyEchoMode(true);
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        QVERIFY(QDir().mkpath(folder()));
        m_installer = std::make_unique<ScriptedInstaller>();
    }
    void cleanup()
    {
        // The model goes before the home, whose folders it has been working in.
        m_harness.reset();
        m_home.reset();
        L10n::setKeyEchoMode(false);
    }

    // --- Confirmation queue ------------------------------------------------------------------

    void requestsWaitForTheDialog()
    {
        make();
        model().queueInstallRequest(request(QStringLiteral("one")));
        model().queueInstallRequest(request(QStringLiteral("two")));
        model().queueInstallRequest(request(QStringLiteral("three")));
        QCOMPARE(model().pendingInstall()->deviceName, QStringLiteral("one"));
        // The request on show is no longer in the queue, so three requests leave two waiting.
        QCOMPARE(model().installs().queuedInstallRequests().size(), 2);

        // The dialog's cancel shows the next one at once, oldest first.
        model().presentNextQueuedInstall();
        QCOMPARE(model().pendingInstall()->deviceName, QStringLiteral("two"));
        model().presentNextQueuedInstall();
        QCOMPARE(model().pendingInstall()->deviceName, QStringLiteral("three"));
        // With the queue empty the call still takes away the request on show.
        model().presentNextQueuedInstall();
        QVERIFY(!model().pendingInstall());
    }

    void nothingIsPresentedWhileAnInstallRuns()
    {
        make();
        InstallRun::Channel& channel = start(request(QStringLiteral("running")));
        model().queueInstallRequest(request(QStringLiteral("waiting")));
        QVERIFY(!model().pendingInstall());
        // Asking explicitly does not get past the running install either, and the refused call
        // leaves the request in the queue.
        model().presentNextQueuedInstall();
        QVERIFY(!model().pendingInstall());
        QCOMPARE(model().installs().queuedInstallRequests().size(), 1);

        succeed(channel);
        // The end of the install brings up the waiting request without another call from the test.
        QTRY_VERIFY(model().pendingInstall());
        QCOMPARE(model().pendingInstall()->deviceName, QStringLiteral("waiting"));
    }

    // --- One install -------------------------------------------------------------------------

    void progressIsPublishedInOrder()
    {
        make();
        QList<InstallProgress> seen;
        // Subscribed before the start so that no value is missed. Empty values, which mean that
        // the strip shows nothing, are left out of the list.
        const Subscription subscription =
            model().installProgressPublisher().subscribe([&](const std::optional<InstallProgress>& value) {
                if (value)
                    seen.append(*value);
            });
        InstallRun::Channel& channel = start(request(QStringLiteral("phone")));
        QVERIFY(model().isInstalling());
        QCOMPARE(model().installingDeviceName(), std::optional<QString>(QStringLiteral("phone")));
        // The two equal restoring values are deliberate: both must arrive, so repeats are neither
        // merged nor dropped.
        const QList<InstallProgress> values{InstallProgress::detectingDevices(),
                                            InstallProgress::deviceFound(QStringLiteral("phone"), QStringLiteral("x")),
                                            InstallProgress::preparing(),
                                            InstallProgress::erasing(),
                                            InstallProgress::restoring(0.5),
                                            InstallProgress::restoring(0.5),
                                            InstallProgress::verifying(),
                                            InstallProgress::completed(42)};
        for (const InstallProgress& value : values)
            channel.push(value);
        channel.finish();
        QTRY_VERIFY(!model().isInstalling());

        QCOMPARE(seen, values);
        // The result stays on the strip.
        QCOMPARE(model().installProgress(), std::optional<InstallProgress>(InstallProgress::completed(42)));
        QCOMPARE(model().installingDeviceName(), std::optional<QString>(QStringLiteral("phone")));
        QCOMPARE(entries(key("activity.install.started")), 1);
        QCOMPARE(entries(key("activity.install.done")), 1);
        // The log has its newest entry first, so this is the completion and not the start.
        QCOMPARE(model().activityLog().first().kind, ActivityLogKind::success);
        QCOMPARE(model().activityLog().first().title, QStringLiteral("phone"));
    }

    void ecidGoesAsTypedAndShowsNormalised_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("target");
        QTest::addColumn<std::optional<QString>>("shown");
        // An empty text becomes no target at all, not an empty one.
        QTest::newRow("empty") << QString() << std::optional<QString>() << std::optional<QString>();
        // The installer gets the text untouched, with its leading space and zeros. The strip shows
        // 0xABCDE: trimmed, without the padding zeros and with upper-case digits.
        QTest::newRow("lower case with zeros")
            << QStringLiteral(" 0x000abcde") << std::optional<QString>(QStringLiteral(" 0x000abcde"))
            << std::optional<QString>(QStringLiteral("0xABCDE"));
        // Text that cannot be read as an ECID is still handed to the installer, but the strip
        // shows no ECID for it.
        QTest::newRow("not an ECID") << QStringLiteral("phone") << std::optional<QString>(QStringLiteral("phone"))
                                     << std::optional<QString>();
    }
    void ecidGoesAsTypedAndShowsNormalised()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, target);
        QFETCH(std::optional<QString>, shown);
        make();
        // The channel is left open, since both values are already set by the time the installer
        // has been called.
        start(request(QStringLiteral("phone"), typed));
        QCOMPARE(m_installer->calls().first().targetECID, target);
        QCOMPARE(m_installer->calls().first().targetIdentifier, std::optional<QString>(QStringLiteral("iPhone15,2")));
        QCOMPARE(model().installingECID(), shown);
    }

    void secondInstallIsDropped()
    {
        make();
        InstallRun::Channel& first = start(request(QStringLiteral("first"), QStringLiteral("0x1")));
        model().startInstall(request(QStringLiteral("second")));
        // The refusal is logged under the second device's name, while the strip goes on naming the
        // first.
        QTRY_COMPARE(entries(key("activity.install.already_running")), 1);
        QCOMPARE(m_installer->calls().size(), 1);
        QCOMPARE(model().activityLog().first().title, QStringLiteral("second"));
        QCOMPARE(model().activityLog().first().kind, ActivityLogKind::warning);
        QCOMPARE(model().installingDeviceName(), std::optional<QString>(QStringLiteral("first")));

        // The strip's task is still the first install's.
        first.push(InstallProgress::preparing());
        // The preparing value had to be pushed first, because a cancel does nothing while no
        // progress is shown.
        model().cancelInstall();
        // Had the refused start replaced the stored task, this cancel would have missed the first
        // install's channel.
        QVERIFY(first.isTerminated());
        QTRY_VERIFY(!model().isInstalling());
    }

    void failureIsPublishedAndLogged()
    {
        make();
        QVERIFY(m_home->write(QStringLiteral("Firmware/iPhone Software Updates/a.ipsw"), "ipsw"));
        PendingInstallRequest pending = request(QStringLiteral("phone"), QStringLiteral("0xABC"),
                                                QDir(folder()).filePath(QStringLiteral("a.ipsw")));
        // Deletion is requested so that the last check means something: a failed install must keep
        // its file.
        pending.deleteAfterInstall = true;
        InstallRun::Channel& channel = start(pending);
        channel.push(InstallProgress::restoring(0.3));
        const InstallError error = InstallError::restorationFailed(1, QStringLiteral("boom"));
        // The error travels as an exception and comes out as a failed progress value that carries
        // its description.
        channel.fail(std::make_exception_ptr(error));
        QTRY_VERIFY(!model().isInstalling());

        QCOMPARE(model().installProgress(),
                 std::optional<InstallProgress>(InstallProgress::failed(error.errorDescription())));
        // Name and ECID stay beside the failure, so the strip still tells which device it
        // concerns.
        QCOMPARE(model().installingDeviceName(), std::optional<QString>(QStringLiteral("phone")));
        QCOMPARE(model().installingECID(), std::optional<QString>(QStringLiteral("0xABC")));
        QCOMPARE(model().activityLog().first().message,
                 L10n::tr(QStringLiteral("activity.install.failed %@"), error.errorDescription()));
        QCOMPARE(model().activityLog().first().kind, ActivityLogKind::error);
        QVERIFY(QFileInfo::exists(pending.fileURL.toLocalFile()));
    }

    // A model given no installer runs no tool: each install fails as one without cfgutil.
    void withoutAnInstallerInstallsFailAsToolMissing()
    {
        make(false);
        QVERIFY(m_home->write(QStringLiteral("Firmware/iPhone Software Updates/a.ipsw"), "ipsw"));
        // Calls the model directly, because the start helper would wait for an installer call that
        // never comes and then abort.
        model().startInstall(request(QStringLiteral("phone"), QStringLiteral("0xABC"),
                                     QDir(folder()).filePath(QStringLiteral("a.ipsw"))));
        const QString missing = InstallError::cfgutilNotFound().errorDescription();
        QTRY_COMPARE(model().installProgress(), std::optional<InstallProgress>(InstallProgress::failed(missing)));
        QVERIFY(!model().isInstalling());
        QCOMPARE(model().activityLog().first().message,
                 L10n::tr(QStringLiteral("activity.install.failed %@"), missing));
        // The scripted installer exists but was not handed to the model, so a call here would mean
        // that it was reached some other way.
        QVERIFY(m_installer->calls().isEmpty());
    }

    // --- The strip ---------------------------------------------------------------------------

    void cancelDependsOnThePhase_data()
    {
        QTest::addColumn<InstallProgress>("progress");
        QTest::addColumn<bool>("cancels");
        QTest::newRow("detecting") << InstallProgress::detectingDevices() << true;
        QTest::newRow("device found") << InstallProgress::deviceFound(QStringLiteral("p"), QStringLiteral("i")) << true;
        QTest::newRow("preparing") << InstallProgress::preparing() << true;
        // From erasing onwards a cancel is refused; the phases before it may still be interrupted.
        QTest::newRow("erasing") << InstallProgress::erasing() << false;
        QTest::newRow("restoring") << InstallProgress::restoring(0.4) << false;
        QTest::newRow("verifying") << InstallProgress::verifying() << false;
    }
    void cancelDependsOnThePhase()
    {
        QFETCH(InstallProgress, progress);
        QFETCH(bool, cancels);
        make();
        InstallRun::Channel& channel = start(request(QStringLiteral("phone"), QStringLiteral("0xAB")));
        channel.push(progress);
        // No event pass lies between the push and the cancel, so the decision depends on the
        // pushed phase being on the strip already.
        model().cancelInstall();

        QCOMPARE(channel.isTerminated(), cancels);
        // A refused cancel must leave no trace: the strip is unchanged, and the install runs on to
        // a normal end with a single completion entry.
        if (!cancels) {
            QCOMPARE(model().installProgress(), std::optional<InstallProgress>(progress));
            QCOMPARE(model().installingDeviceName(), std::optional<QString>(QStringLiteral("phone")));
            QVERIFY(model().isInstalling());
            succeed(channel);
            QTRY_VERIFY(!model().isInstalling());
            QCOMPARE(entries(key("activity.install.done")), 1);
            return;
        }
        // Checked before and after the task ends: the strip empties at once, and the task must not
        // put anything back while it winds down.
        QVERIFY(stripIsClear());
        QTRY_VERIFY(!model().isInstalling());
        QVERIFY(stripIsClear());
        QCOMPARE(entries(key("activity.install.cancelled")), 1);
        // A cancelled run must not be reported as completed as well.
        QCOMPARE(entries(key("activity.install.done")), 0);
        QCOMPARE(model().activityLog().first().kind, ActivityLogKind::warning);
    }

    void cancelWithNothingShownDoesNothing()
    {
        make();
        InstallRun::Channel& channel = start(request(QStringLiteral("phone")));
        // The install is running but has published no progress yet. The cancel goes by the phase
        // on show, so without one it leaves the install alone.
        model().cancelInstall();
        QVERIFY(!channel.isTerminated());
        QCOMPARE(model().installingDeviceName(), std::optional<QString>(QStringLiteral("phone")));
    }

    void dismissOnlyAfterTheEnd_data()
    {
        QTest::addColumn<InstallProgress>("last");
        // Tells the test whether to end the stream after the value; the next column is the
        // expected effect of dismissing.
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("clears");
        QTest::newRow("completed") << InstallProgress::completed(5) << true << true;
        QTest::newRow("no device found") << InstallProgress::noDeviceFound() << true << true;
        QTest::newRow("failed") << InstallProgress::failed(QStringLiteral("x")) << true << true;
        // While the install runs, dismissing must not hide it, whichever phase is on show.
        QTest::newRow("running, device found")
            << InstallProgress::deviceFound(QStringLiteral("p"), QStringLiteral("i")) << false << false;
        QTest::newRow("running, preparing") << InstallProgress::preparing() << false << false;
    }
    void dismissOnlyAfterTheEnd()
    {
        QFETCH(InstallProgress, last);
        QFETCH(bool, ends);
        QFETCH(bool, clears);
        make();
        InstallRun::Channel& channel = start(request(QStringLiteral("phone")));
        channel.push(last);
        if (ends) {
            channel.finish();
            // Dismissing is tried once the run is over, so the row tests a finished install and
            // not one that is about to end.
            QTRY_VERIFY(!model().isInstalling());
        }
        model().dismissInstallProgress();
        QCOMPARE(stripIsClear(), clears);
        // Nothing is cancelled: a running install goes on.
        if (!ends)
            QVERIFY(!channel.isTerminated());
        // Dismissing is not a cancel, so it writes no cancellation entry.
        QCOMPARE(entries(key("activity.install.cancelled")), 0);
        // The task handle goes together with the strip: after completed it is invalid, while a run
        // still preparing keeps it and can be cancelled later.
        QCOMPARE(model().installs().installTask().isValid(), !clears);
    }

    void dismissWithNothingShownDoesNothing()
    {
        make();
        // A new model has neither progress nor a task, and dismissing has to cope with both being
        // absent.
        model().dismissInstallProgress();
        QVERIFY(stripIsClear());
    }

    // --- Delete after install ----------------------------------------------------------------

    void listedFileGoesThroughTheLibrarysDelete()
    {
        make();
        const QString path = QDir(folder()).filePath(QStringLiteral("iPhone15,2_17.1_21B80_Restore.ipsw"));
        QVERIFY(m_home->write(QStringLiteral("Firmware/iPhone Software Updates/iPhone15,2_17.1_21B80_Restore.ipsw"),
                              "ipsw"));
        LocalFirmwareRecord record;
        record.id = path;
        record.fileName = QFileInfo(path).fileName();
        record.location = QUrl::fromLocalFile(path);
        record.deviceIdentifier = QStringLiteral("iPhone15,2");
        record.fileSize = 4;
        // Listing the record is what sends the deletion through the library; the tests below leave
        // the list empty and take the other route.
        model().setDownloadedFirmware({record});

        // The same file named through a path with a detour.
        PendingInstallRequest pending = request(
            QStringLiteral("phone"), {}, folder() + QStringLiteral("/../iPhone Software Updates/") + record.fileName);
        // The detour leaves the folder through .. and enters it again, so the text differs from
        // the record's path. Matching by plain text would miss the record, and the file would not
        // leave the list.
        pending.deleteAfterInstall = true;
        succeed(start(pending));
        QTRY_VERIFY(!QFileInfo::exists(path));
        // The file, the list and the log are each awaited, since the test does not rely on the
        // order in which the deletion updates them.
        QTRY_VERIFY(model().downloadedFirmware().isEmpty());
        QTRY_VERIFY(std::any_of(
            model().activityLog().cbegin(), model().activityLog().cend(),
            [](const ActivityLogEntry& entry) { return entry.title == key("activity.local_firmware_deleted.title"); }));
        // Moved to the Trash, as the default delete mode says.
        QVERIFY(QFileInfo::exists(m_home->dataHome() + QStringLiteral("/Trash/files/") + record.fileName));
    }

    void unlistedFileIsRemovedThroughThePolicy_data()
    {
        QTest::addColumn<bool>("inLibraryFolder");
        QTest::addColumn<bool>("catalogueLoading");
        QTest::newRow("inside the folders") << true << false;
        // A running catalogue load does not hold back the removal; it only suppresses the rescan
        // afterwards.
        QTest::newRow("inside, during a catalogue load") << true << true;
        QTest::newRow("outside the folders") << false << false;
    }
    void unlistedFileIsRemovedThroughThePolicy()
    {
        QFETCH(bool, inLibraryFolder);
        QFETCH(bool, catalogueLoading);
        make();
        const QString relative = inLibraryFolder ? QStringLiteral("Firmware/iPhone Software Updates/b.ipsw")
                                                 : QStringLiteral("Downloads/b.ipsw");
        QVERIFY(m_home->write(relative, "ipsw"));
        const QString path = m_home->filePath(relative);
        // Set before the install starts, so that the load is still running when the file is
        // removed.
        if (catalogueLoading)
            model().setCatalogLoadProgress(CatalogLoadProgress{});
        PendingInstallRequest pending = request(QStringLiteral("phone"), {}, path);
        pending.deleteAfterInstall = true;
        succeed(start(pending));
        // The removal is over by the time the install counts as ended, which is why the file can
        // be checked below without another wait.
        QTRY_VERIFY(!model().isInstalling());

        const QStringList calls = m_harness->families->calls;
        // Outside the folders the removal is refused but the install still counts as done. The
        // file stays, and an error entry under the device's name lies above the completion entry.
        if (!inLibraryFolder) {
            QVERIFY(QFileInfo::exists(path));
            QCOMPARE(model().activityLog().first().kind, ActivityLogKind::error);
            QCOMPARE(model().activityLog().first().title, QStringLiteral("phone"));
            QCOMPARE(entries(key("activity.install.done")), 1);
            QVERIFY(!calls.contains(QStringLiteral("forget %1").arg(path)));
            // With nothing removed, the library is neither told to forget the path nor asked to
            // rescan.
            QCOMPARE(m_harness->families->countPrefix(QStringLiteral("rescan")), 0);
            return;
        }
        QVERIFY(!QFileInfo::exists(path));
        // The completion is still the newest entry, so a removal that succeeds by this route adds
        // none of its own.
        QCOMPARE(model().activityLog().first().message, key("activity.install.done"));
        // The path is forgotten in both cases, with or without a catalogue load; the rescan is
        // what differs.
        QVERIFY(calls.contains(QStringLiteral("forget %1").arg(path)));
        QCOMPARE(m_harness->families->count(QStringLiteral("rescan 350")), catalogueLoading ? 0 : 1);
    }

    void cancelledInstallDeletesNothing()
    {
        make();
        QVERIFY(m_home->write(QStringLiteral("Firmware/iPhone Software Updates/c.ipsw"), "ipsw"));
        PendingInstallRequest pending =
            request(QStringLiteral("phone"), {}, QDir(folder()).filePath(QStringLiteral("c.ipsw")));
        // Set so that the surviving file proves the point: deletion follows a completed install,
        // and a cancel is not one.
        pending.deleteAfterInstall = true;
        InstallRun::Channel& channel = start(pending);
        // Puts the install in a phase that may be cancelled; without a value on show the cancel
        // below would be ignored.
        channel.push(InstallProgress::preparing());
        model().cancelInstall();
        QTRY_VERIFY(!model().isInstalling());
        // Looked at after the task has ended, when a removal would already have taken place.
        QVERIFY(QFileInfo::exists(pending.fileURL.toLocalFile()));
        QCOMPARE(entries(key("activity.install.cancelled")), 1);
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestInstallController)
#include "tst_installcontroller.moc"
