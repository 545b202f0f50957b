/*
 * Checks how ICloudDestinationService takes a folder from an open panel, keeps it as a bookmark in
 * the user defaults and copies firmware into it. Each test gets a new temporary home with a
 * pretend drive folder and a local downloads folder, plus in-memory defaults, a scripted panel and
 * a load gate. A folder reaches the service through the panel or through a bookmark that the test
 * stores before building the service. Copies are run through finish, and the tests then compare
 * the returned outcome, the upload state and the files on disk.
 */
#include "Downloads/ICloudDestinationError.h"
#include "Downloads/ICloudDestinationService.h"
#include "Model/IPSWError.h"
#include "Platform/FileBookmark.h"
#include "Platform/InMemoryUserDefaults.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// WriteOnly truncates, so an existing file is replaced by exactly these bytes. Parent folders are
// not created and must be there already. A short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives an empty array, just like an empty file, so the tests compare
// against contents that are not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names start with a dot, so they are listed only with Hidden; System adds entries such as
// broken links. An empty result means that no file, folder or link was left behind under a backup
// name.
QStringList backups(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".ipsw-backup-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

const QString bookmarkKey = QString::fromLatin1(ICloudDestinationService::bookmarkKey);

} // namespace

class ICloudDestinationTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryHome> m_home;
    QString m_drive;  // stands for iCloud Drive
    QString m_folder; // the chosen folder inside it
    QString m_local;  // a folder outside it, holding the downloads
    std::unique_ptr<InMemoryUserDefaults> m_defaults;
    std::unique_ptr<ScriptedModalPanelRunner> m_panels;
    std::unique_ptr<WorkspaceLoadGate> m_gate;

    // Restricted to the drive folder (the hidden setting's case), or, with `anyFolder`, taking
    // any folder (this system's default).
    std::unique_ptr<ICloudDestinationService> service(bool anyFolder = false)
    {
        // An empty drive root lifts the restriction to one folder. The service works on the
        // fixture's own defaults and gate, so it must not outlive the test body: cleanup destroys
        // both.
        return std::make_unique<ICloudDestinationService>(*m_defaults, *m_gate, anyFolder ? QString() : m_drive);
    }

    // Stores a choice without going through the panel. Create the folder first, because a bookmark
    // records the folder's inode as well as its path.
    void storeBookmark(const QString& folder)
    {
        m_defaults->setValue(bookmarkKey, FileBookmark::create(folder).data());
    }

private Q_SLOTS:
    // Texts come out as their keys, so the expected failure texts below do not depend on a
    // language.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        m_drive = m_home->filePath(QStringLiteral("Library/Mobile Documents"));
        m_folder = QDir(m_drive).filePath(QStringLiteral("com~apple~CloudDocs/Firmware"));
        m_local = m_home->filePath(QStringLiteral("Downloads"));
        // mkpath creates missing parents as well, so m_drive comes into being here too.
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(QDir().mkpath(m_local));
        m_defaults = std::make_unique<InMemoryUserDefaults>();
        m_panels = std::make_unique<ScriptedModalPanelRunner>();
        // The gate is built on the panel runner, so the runner has to exist first, and cleanup
        // destroys the two in the opposite order.
        m_gate = std::make_unique<WorkspaceLoadGate>(*m_panels);
    }

    void cleanup()
    {
        m_gate.reset();
        m_panels.reset();
        m_defaults.reset();
        m_home.reset();
    }

    // Without the hidden setting: iCloud Drive's folder on macOS, any folder elsewhere.
    void defaultDriveRoot()
    {
#ifdef Q_OS_MACOS
        QCOMPARE(ICloudDestinationService::driveRoot(*m_defaults), m_drive);
#else
        QCOMPARE(ICloudDestinationService::driveRoot(*m_defaults), QString());
#endif
        // A stored setting wins over the platform's default on every system. It is also tidied:
        // the outer spaces and the trailing slash go, so " /srv/cloud/ " becomes "/srv/cloud".
        m_defaults->setValue(QString::fromLatin1(ICloudDestinationService::driveRootKey),
                             QStringLiteral(" /srv/cloud/ "));
        QCOMPARE(ICloudDestinationService::driveRoot(*m_defaults), QStringLiteral("/srv/cloud"));
    }

    // Without a drive folder any folder is taken; with one, only a folder inside it. Anything
    // else leaves the earlier choice.
    void chooseFolder_data()
    {
        QTest::addColumn<bool>("anyFolder");
        QTest::addColumn<QString>("answer"); // "drive", "local", "file", "" (cancelled)
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("loadStartsWhileOpen");
        QTest::addColumn<int>("panelsShown");
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QString>("failure"); // the failed state's text, or "" for idle

        QTest::newRow("any folder: one in the home")
            << true << "local" << false << false << 1 << "Downloads" << QString();
        // The scripted panel hands over a file although the request forbids files, so the service
        // has to check the answer itself.
        QTest::newRow("any folder: a file") << true << "file" << false << false << 1 << "Earlier"
                                            << "icloud.error.container_not_found";
        QTest::newRow("folder in the drive") << false << "drive" << false << false << 1 << "Firmware" << QString();
        QTest::newRow("folder outside the drive") << false << "local" << false << false << 1 << "Earlier"
                                                  << "icloud.error.container_not_found";
        QTest::newRow("panel cancelled") << true << "" << false << false << 1 << "Earlier" << QString();
        // A load already under way keeps the panel from opening, hence 0 panels. A load that
        // starts while the panel is open comes too late for that, so the panel counts as shown but
        // its answer is dropped. Neither case is reported as a failure.
        QTest::newRow("catalogue loading") << true << "local" << true << false << 0 << "Earlier" << QString();
        QTest::newRow("load starts while open") << true << "local" << false << true << 1 << "Earlier" << QString();
    }

    void chooseFolder()
    {
        QFETCH(bool, anyFolder);
        QFETCH(QString, answer);
        QFETCH(bool, loading);
        QFETCH(bool, loadStartsWhileOpen);
        QFETCH(int, panelsShown);
        QFETCH(QString, folderName);
        QFETCH(QString, failure);

        // The earlier choice lies inside the drive, so it is valid with and without the
        // restriction, and every row can show whether it survived.
        const QString earlier = QDir(m_drive).filePath(QStringLiteral("Earlier"));
        QVERIFY(QDir().mkpath(earlier));
        storeBookmark(earlier);
        // The raw bytes are kept because a refused or cancelled choice must leave the stored
        // bookmark exactly as it was, not merely pointing to the same folder.
        const QByteArray earlierBookmark = *m_defaults->dataValue(bookmarkKey);
        auto destination = service(anyFolder);
        QCOMPARE(destination->selectedFolderName(), QStringLiteral("Earlier"));

        const QString file = m_home->filePath(QStringLiteral("notes.txt"));
        QVERIFY(writeFile(file, "a file"));
        // An empty answer ends up as m_local here, but the next statement turns it into nullopt,
        // which stands for a cancelled panel.
        const QString chosen = answer == "drive" ? m_folder : answer == "file" ? file : m_local;
        m_panels->answers = {answer.isEmpty() ? std::nullopt : std::optional(QUrl::fromLocalFile(chosen))};
        m_gate->setLoading(loading);
        // The hook runs while the panel is up, so the load begins after the panel was allowed to
        // open and before its answer is used.
        if (loadStartsWhileOpen)
            m_panels->whileOpen = [this] { m_gate->setLoading(true); };

        destination->chooseFolder();
        QCOMPARE(m_panels->requests.size(), panelsShown);
        if (panelsShown > 0) {
            const OpenPanelRequest& request = m_panels->requests.first();
            QVERIFY(!request.canChooseFiles && request.canChooseDirectories && !request.allowsMultipleSelection);
            QCOMPARE(request.message, QStringLiteral("icloud.folder.choose_detail"));
        }
        QCOMPARE(destination->selectedFolderName(), folderName);
        if (failure.isEmpty())
            QCOMPARE(destination->uploadState(), ICloudUploadState::idle());
        else
            QCOMPARE(destination->uploadState(), ICloudUploadState::failed(failure));
        // The name Earlier doubles as the sign that nothing new was stored; a row that expects
        // another name also expects a new bookmark.
        const bool stored = folderName != QLatin1String("Earlier");
        // Compares two truth values, so it fails both when a refused choice changed the bookmark
        // and when an accepted one left it alone.
        QCOMPARE(*m_defaults->dataValue(bookmarkKey) == earlierBookmark, !stored);
        if (stored)
            QCOMPARE(FileBookmark::fromData(*m_defaults->dataValue(bookmarkKey))->path, chosen);
    }

    // The whole road on this system: a folder anywhere in the home, chosen in the panel,
    // receives the copy.
    void aFolderAnywhereInTheHomeReceivesTheCopy()
    {
        // This folder lies outside m_drive and would be refused by a restricted service, so the
        // test depends on service(true).
        const QString synced = m_home->filePath(QStringLiteral("Nextcloud/Firmware"));
        QVERIFY(QDir().mkpath(synced));
        const QString source = QDir(m_local).filePath(QStringLiteral("Restore.ipsw"));
        QVERIFY(writeFile(source, "firmware"));
        auto destination = service(true);
        m_panels->answers = {QUrl::fromLocalFile(synced)};
        destination->chooseFolder();
        QCOMPARE(destination->selectedFolderName(), QStringLiteral("Firmware"));
        // The choice must have reached the defaults and resolve from there, not just live in this
        // service object.
        QVERIFY(ICloudDestinationService::restoreBookmark(*m_defaults));

        const auto outcome = finish(destination->copyToICloud(QUrl::fromLocalFile(source)));
        QVERIFY(!outcome->error);
        const QString copy = QDir(synced).filePath(QStringLiteral("Restore.ipsw"));
        QCOMPARE(*outcome->value, QUrl::fromLocalFile(copy));
        QCOMPARE(readFile(copy), QByteArray("firmware"));
        QCOMPARE(destination->uploadState(), ICloudUploadState::completed(QUrl::fromLocalFile(copy)));
    }

    void restoreBookmark_data()
    {
        QTest::addColumn<QString>("stored"); // "none", "garbage", "live", "stale", "gone"
        // Tells whether the stored data leads to a usable folder. Staleness alone does not prevent
        // that; a missing folder does.
        QTest::addColumn<bool>("resolves");
        QTest::newRow("nothing stored") << "none" << false;
        QTest::newRow("not a bookmark") << "garbage" << false;
        QTest::newRow("folder there") << "live" << true;
        QTest::newRow("folder replaced: stale but usable") << "stale" << true;
        QTest::newRow("folder gone") << "gone" << false;
    }

    void restoreBookmark()
    {
        QFETCH(QString, stored);
        QFETCH(bool, resolves);
        if (stored == "garbage") {
            // The explicit length of 11 is needed because the data begins with a zero byte, where
            // the constructor would otherwise stop.
            m_defaults->setValue(bookmarkKey, QByteArray("\x00\x01 not json", 11));
        } else if (stored == "stale") {
            // The same path, now another folder than the one the bookmark was made of.
            FileBookmark bookmark = FileBookmark::create(m_folder);
            // An inode that is off by one looks like a folder deleted and made again under the
            // same path. The bookmark still resolves, but is marked as stale.
            bookmark.inode += 1;
            m_defaults->setValue(bookmarkKey, bookmark.data());
            QVERIFY(bookmark.resolve()->isStale);
        } else if (stored != "none") {
            storeBookmark(m_folder);
        }
        // This row went through storeBookmark above, so the bookmark itself is well formed and
        // only the folder is taken away. Removing it earlier would leave no folder to make the
        // bookmark from.
        if (stored == "gone")
            QVERIFY(QDir(m_folder).removeRecursively());
        QCOMPARE(ICloudDestinationService::restoreBookmark(*m_defaults), resolves);
        // A newly built service has to agree with the static call: it shows a folder name exactly
        // when the bookmark resolves.
        QCOMPARE(service()->selectedFolderName(), resolves ? QStringLiteral("Firmware") : QString());
    }

    // Without a folder the copy ends before it starts. The caller gets containerNotFound, but the
    // state stays idle and no change is signalled, unlike the failures in copyFailures, which end
    // in the failed state.
    void copyWithoutFolder()
    {
        const QString source = QDir(m_local).filePath(QStringLiteral("Restore.ipsw"));
        QVERIFY(writeFile(source, "firmware"));
        auto destination = service();
        QSignalSpy changes(destination.get(), &ICloudDestinationService::uploadStateChanged);

        const auto outcome = finish(destination->copyToICloud(QUrl::fromLocalFile(source)));
        const auto error = outcome->errorAs<ICloudDestinationError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), ICloudDestinationError::Kind::containerNotFound);
        QCOMPARE(destination->uploadState(), ICloudUploadState::idle());
        QCOMPARE(changes.size(), 0);
    }

    // The file of the same name is replaced in one step: a reader holding the old file
    // keeps reading the old bytes, the name shows the whole new file, and the source stays.
    void copyReplacesExistingFile()
    {
        storeBookmark(m_folder);
        const QString source = QDir(m_local).filePath(QStringLiteral("Restore.ipsw"));
        const QString target = QDir(m_folder).filePath(QStringLiteral("Restore.ipsw"));
        // The new file is 3 MiB and the old one 8 bytes, so a partial copy or a mixture of the two
        // would show in the comparison.
        QVERIFY(writeFile(source, QByteArray(3 * 1024 * 1024, 'n')));
        QVERIFY(writeFile(target, "old copy"));
        // A descriptor opened before the copy stays tied to the old file, not to its name. If the
        // copy wrote into the existing file instead of putting a new one in its place, the read
        // below would return new bytes.
        const int oldReader = ::open(QFile::encodeName(target).constData(), O_RDONLY);
        QVERIFY(oldReader >= 0);
        auto destination = service();
        QSignalSpy changes(destination.get(), &ICloudDestinationService::uploadStateChanged);

        const auto outcome = finish(destination->copyToICloud(QUrl::fromLocalFile(source)));
        QVERIFY(!outcome->error);
        QCOMPARE(*outcome->value, QUrl::fromLocalFile(target));
        QVERIFY(readFile(target) == QByteArray(3 * 1024 * 1024, 'n'));
        QVERIFY(QFile::exists(source));
        char old[16] = {};
        // "old copy" is 8 bytes long. The rest of the zero-filled buffer ends the string for the
        // comparison that follows.
        QCOMPARE(::read(oldReader, old, sizeof old), qsizetype(8));
        QCOMPARE(QByteArray(old), QByteArray("old copy"));
        ::close(oldReader);
        // One change to copying and one to the final state. The spy was attached before the copy
        // began, so an extra or missing step would change the count.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[0][0].value<ICloudUploadState>(), ICloudUploadState::copying());
        QCOMPARE(destination->uploadState(), ICloudUploadState::completed(QUrl::fromLocalFile(target)));
        QCOMPARE(backups(m_folder), QStringList());
    }

    // Every failure is reported in the state and to the caller, nothing is left behind
    // under a temporary name, and what was at the destination stays.
    void copyFailures_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("unsafeOrSystem");
        // Rows marked unsafe must be refused with the project's own unsafeDestination error. Rows
        // marked system must end in a std::system_error.
        QTest::newRow("destination is a link") << "link" << "unsafe";
        QTest::newRow("source is the destination") << "same" << "unsafe";
        QTest::newRow("source unreadable as a file") << "source directory" << "system";
        QTest::newRow("destination is a folder") << "destination directory" << "system";
    }

    void copyFailures()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, unsafeOrSystem);
        storeBookmark(m_folder);
        const QString name = QStringLiteral("Restore.ipsw");
        const QString target = QDir(m_folder).filePath(name);
        QString source = QDir(m_local).filePath(name);
        const QString elsewhere = m_home->filePath(QStringLiteral("elsewhere.ipsw"));
        // This is where the link points. Had the copy followed the link, these bytes would be
        // gone. The file is written for every row, so the check near the end needs no condition.
        QVERIFY(writeFile(elsewhere, "not to be overwritten"));
        if (fixture == "source directory")
            QVERIFY(QDir().mkpath(source));
        else
            QVERIFY(writeFile(source, "new firmware"));
        if (fixture == "link")
            QVERIFY(QFile::link(elsewhere, target));
        // Source and destination become the same path, so replacing the destination would touch
        // the only copy. The file written to the local folder above plays no part in this row.
        if (fixture == "same") {
            source = target;
            QVERIFY(writeFile(target, "in the cloud already"));
        }
        // The inner folder makes the destination non-empty, so its survival shows that the
        // destination was neither replaced nor cleared.
        if (fixture == "destination directory")
            QVERIFY(QDir().mkpath(QDir(target).filePath(QStringLiteral("keep"))));
        auto destination = service();

        const auto outcome = finish(destination->copyToICloud(QUrl::fromLocalFile(source)));
        QVERIFY(outcome->error);
        if (unsafeOrSystem == "unsafe") {
            const auto error = outcome->errorAs<IPSWError>();
            QVERIFY(error);
            QCOMPARE(error->kind(), IPSWError::Kind::unsafeDestination);
            QCOMPARE(destination->uploadState(), ICloudUploadState::failed(QStringLiteral("error.unsafe_destination")));
        } else {
            QVERIFY(outcome->errorAs<std::system_error>());
            QCOMPARE(destination->uploadState().kind(), ICloudUploadState::Kind::failed);
            // The wording of a system failure is left open; the state only has to carry some text
            // to show.
            QVERIFY(!destination->uploadState().description().isEmpty());
        }
        QCOMPARE(backups(m_folder), QStringList());
        QCOMPARE(readFile(elsewhere), QByteArray("not to be overwritten"));
        // The link must still be a link to the same place, not a regular file put there under its
        // name.
        if (fixture == "link")
            QCOMPARE(QFileInfo(target).symLinkTarget(), elsewhere);
        if (fixture == "same")
            QCOMPARE(readFile(target), QByteArray("in the cloud already"));
        if (fixture == "destination directory")
            QVERIFY(QFileInfo(QDir(target).filePath(QStringLiteral("keep"))).isDir());
    }
};

// No real open panel is needed to run these tests, because the gate was given the scripted runner.
VELTRANE_GUILESS_TEST_MAIN(ICloudDestinationTest)
#include "tst_iclouddestination.moc"
