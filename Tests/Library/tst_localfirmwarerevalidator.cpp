/*
 * Checks how completed, failed and idle download tasks are brought into line with the firmware
 * files on disk. The table test feeds single answers straight into the reconciling function; the
 * other tests run the whole pass over m_tasks through a model of lambdas that read and write this
 * object's fields. A counting verifier stands behind the checker, so a test can tell whether a
 * file was really hashed or accepted without it. The state is rebuilt before every test, because
 * tasks, log, checker and folder are shared members.
 */
#include "Downloads/FirmwareFileVerification.h"
#include "Library/LocalFirmwareRevalidator.h"
#include "Support/Fixtures/IPSWFixture.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using TaskMap = LocalFirmwareRevalidator::TaskMap;

namespace {

// Passes each request on to the real verification with live file operations, so results are
// genuine and only the number of calls is added.
class CountingVerifier final : public FirmwareFileVerifying
{
public:
    QCoro::Task<FirmwareVerificationResult> verify(QUrl file, FirmwareIntegrityExpectation expectation,
                                                   Async::CancellationToken token) const override
    {
        ++calls;
        return FirmwareFileVerification::verifyFirmwareFile(std::move(file), std::move(expectation), std::move(token),
                                                            FirmwareFileOperations::live());
    }
    // Mutable because verify() is const in the interface, yet has to count.
    mutable int calls = 0;
};

// One id serves as task key, device identifier and firmware identifier, which lets model() derive
// the file path from the firmware alone. Without a fixture the checksum and size keep their
// defaults, as for a task whose file is never looked up.
DeviceDownloadTask task(const QString& id, DownloadState state, const IPSWFixture* file = nullptr)
{
    DeviceDownloadTask result;
    result.id = id;
    result.device.identifier = id;
    result.firmware.identifier = id;
    if (file) {
        result.firmware.sha256sum = file->sha256;
        result.firmware.filesize = file->size;
    }
    result.state = std::move(state);
    return result;
}

// Equality is defaulted over all four fields, so comparing m_log with a list also checks the
// number and order of the entries.
struct Entry
{
    ActivityLogKind kind;
    QString deviceIdentifier;
    QString title;
    QString message;
    friend bool operator==(const Entry&, const Entry&) = default;
};

} // namespace

class TestLocalFirmwareRevalidator : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    std::shared_ptr<CountingVerifier> m_verifier;
    std::unique_ptr<LocalFirmwareChecker> m_checker;
    TaskMap m_tasks;
    QList<Entry> m_log;

    QString path(const QString& name) const { return m_root.filePath(name); }
    IPSWFixture write(const QString& name)
    {
        // The fixture carries the path, size and SHA-256 of what was written, so a task built from
        // it still holds the right expectations after the file is deleted.
        auto file = IPSWFixture::write(path(name), 4096);
        if (!file)
            qFatal("cannot write the firmware fixture");
        return *file;
    }
    // Connects the revalidator to this object: the first function hands out the tasks as a copy,
    // so storing a changed task through the second cannot disturb the map being walked. The third
    // collects log entries and the last gives the expected file location.
    LocalFirmwareRevalidator::Model model()
    {
        return {[this] { return m_tasks; },
                [this](const DeviceDownloadTask& changed) { m_tasks.insert(changed.id, changed); },
                [this](ActivityLogKind kind, const QString& id, const QString& title, const QString& message) {
                    m_log.append({kind, id, title, message});
                },
                [this](const IPSWFirmware& firmware) -> std::optional<QUrl> {
                    // Stands for firmware with no known destination; nullopt is the answer the
                    // revalidator must cope with, and the task has to stay as it was.
                    if (firmware.identifier.startsWith(u"unplanned"))
                        return std::nullopt;
                    // Has to match the names given to write(): the identifier "copied" leads to
                    // copied.ipsw in the temporary folder.
                    return QUrl::fromLocalFile(path(firmware.identifier + QStringLiteral(".ipsw")));
                }};
    }
    // Runs one full pass and requires that it ended without an error, also when the token is
    // already cancelled. A failed QVERIFY here returns only from this helper, so the calling test
    // still goes on to its own checks.
    void revalidate(bool force = true, Async::CancellationToken token = {})
    {
        const auto outcome = finish(
            LocalFirmwareRevalidator::revalidateCompletedDownloads(*m_checker, model(), force, std::move(token)));
        QVERIFY(outcome->finished());
        QVERIFY(!outcome->error);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The expected texts below are keys such as download.local_file_missing, so this must be
        // set before a test compares messages.
        L10n::setKeyEchoMode(true);
        QVERIFY(m_root.isValid());
    }
    void init()
    {
        m_verifier = std::make_shared<CountingVerifier>();
        const QList<QUrl> managed{QUrl::fromLocalFile(m_root.path())};
        // A new checker for each test, since remembered proofs from an earlier one would change
        // the number of verifier calls.
        m_checker = std::make_unique<LocalFirmwareChecker>([managed] { return managed; }, m_verifier);
        m_tasks.clear();
        m_log.clear();
        // The temporary folder lives as long as the test object, so files of the previous test
        // have to be removed by hand.
        for (const QString& name : QDir(m_root.path()).entryList(QDir::Files))
            QFile::remove(path(name));
    }

    void reconciled_data()
    {
        QTest::addColumn<DownloadState>("state");
        QTest::addColumn<int>("answer"); // 0 complete, 1 incomplete, 2 unverified, 3 inconclusive
        QTest::addColumn<std::optional<DownloadState>>("expected");
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/library/a.ipsw"));
        const QUrl other = QUrl::fromLocalFile(QStringLiteral("/library/b.ipsw"));
        const auto none = std::optional<DownloadState>();
        QTest::newRow("complete, failed")
            << DownloadState::failed(u"x"_qs) << 0 << std::optional(DownloadState::completed(file));
        QTest::newRow("complete, idle") << DownloadState::idle() << 0 << std::optional(DownloadState::completed(file));
        // A task that is already completed keeps its own location b.ipsw, even though the check
        // found a complete a.ipsw.
        QTest::newRow("complete, completed elsewhere") << DownloadState::completed(other) << 0 << none;
        QTest::newRow("incomplete, completed")
            << DownloadState::completed(file) << 1 << std::optional(DownloadState::failed(u"gone"_qs));
        QTest::newRow("incomplete, failed") << DownloadState::failed(u"x"_qs) << 1 << none;
        QTest::newRow("unverified, failed") << DownloadState::failed(u"x"_qs) << 2 << none;
        // An inconclusive check is no evidence against the file, so a completed task is not
        // downgraded.
        QTest::newRow("inconclusive, completed") << DownloadState::completed(file) << 3 << none;
    }
    void reconciled()
    {
        QFETCH(DownloadState, state);
        QFETCH(int, answer);
        QFETCH(std::optional<DownloadState>, expected);
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/library/a.ipsw"));
        const LocalFirmwareCheck answers[] = {LocalFirmwareCheck::complete(file),
                                              LocalFirmwareCheck::incomplete(u"gone"_qs),
                                              LocalFirmwareCheck::unverified(file), LocalFirmwareCheck::inconclusive()};
        // An old error text is planted so that the last comparison can show it being replaced or
        // cleared.
        DeviceDownloadTask before = task(u"iPhone15,2"_qs, state);
        before.lastErrorDescription = u"x"_qs;
        // No value means that the task needs no change; the rows expecting none end at the early
        // return.
        const auto after = LocalFirmwareRevalidator::reconciled(before, answers[answer]);
        QCOMPARE(after.has_value(), expected.has_value());
        if (!after)
            return;
        QCOMPARE(after->state, *expected);
        // Answer 1 must put the check's own message into the description; on a change to completed
        // the planted "x" has to disappear.
        QCOMPARE(after->lastErrorDescription,
                 answer == 1 ? std::optional<QString>(u"gone"_qs) : std::optional<QString>());
    }

    // Covers three outcomes in one pass: a completed task whose file is gone becomes failed, a
    // failed task whose file is there becomes completed, and a task with no planned location stays
    // idle.
    void followsTheDisk()
    {
        const IPSWFixture vanished = write(u"vanished.ipsw"_qs);
        const IPSWFixture copied = write(u"copied.ipsw"_qs);
        m_tasks.insert(u"vanished"_qs,
                       task(u"vanished"_qs, DownloadState::completed(QUrl::fromLocalFile(vanished.path)), &vanished));
        m_tasks.insert(u"copied"_qs, task(u"copied"_qs, DownloadState::failed(u"network"_qs), &copied));
        m_tasks.insert(u"unplanned"_qs, task(u"unplanned"_qs, DownloadState::idle()));
        QVERIFY(QFile::remove(vanished.path));

        revalidate();

        QCOMPARE(m_tasks.value(u"vanished"_qs).state, DownloadState::failed(u"download.local_file_missing"_qs));
        QCOMPARE(m_tasks.value(u"vanished"_qs).lastErrorDescription, u"download.local_file_missing"_qs);
        QCOMPARE(m_tasks.value(u"copied"_qs).state, DownloadState::completed(QUrl::fromLocalFile(copied.path)));
        QCOMPARE(m_tasks.value(u"copied"_qs).lastErrorDescription, std::nullopt);
        QCOMPARE(m_tasks.value(u"unplanned"_qs).state, DownloadState::idle());
        // Only the loss is logged; the task that turned from failed to completed adds no entry.
        QCOMPARE(m_log,
                 (QList<Entry>{{ActivityLogKind::error, u"vanished"_qs, u"activity.local_firmware_unusable.title"_qs,
                                u"download.local_file_missing"_qs}}));
        // The one call is for copied.ipsw: the missing file and the unplanned task never reach the
        // verifier.
        QCOMPARE(m_verifier->calls, 1);
    }

    void provenFilesAreNotHashed()
    {
        for (int i = 0; i < 1000; ++i) {
            const QString id = QStringLiteral("device%1").arg(i);
            const IPSWFixture file = write(id + QStringLiteral(".ipsw"));
            // Records the file's present fingerprint as already verified, so the pass can accept
            // it without reading its contents again.
            m_checker->rememberVerifiedFile(file.path, *FirmwareFileFingerprint::ofFile(file.path));
            m_tasks.insert(id, task(id, DownloadState::completed(QUrl::fromLocalFile(file.path)), &file));
        }
        const TaskMap before = m_tasks;
        revalidate();
        // revalidate() forces by default, so this also shows that a forced pass still honours
        // remembered files.
        QCOMPARE(m_verifier->calls, 0);
        QVERIFY(m_tasks == before);
        QVERIFY(m_log.isEmpty());
    }

    void cancelledRevalidationChangesNothing()
    {
        const IPSWFixture copied = write(u"copied.ipsw"_qs);
        m_tasks.insert(u"copied"_qs, task(u"copied"_qs, DownloadState::failed(u"network"_qs), &copied));
        Async::CancellationToken token;
        // Cancelled before the pass starts: without this the valid file would turn the task into a
        // completed one, as in followsTheDisk().
        token.cancel();
        revalidate(true, token);
        QCOMPARE(m_tasks.value(u"copied"_qs).state, DownloadState::failed(u"network"_qs));
        QCOMPARE(m_verifier->calls, 0);
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestLocalFirmwareRevalidator)
#include "tst_localfirmwarerevalidator.moc"
