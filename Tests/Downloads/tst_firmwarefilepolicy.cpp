/*
 * Pins down which firmware addresses may be downloaded, where a download is stored, and which
 * local files may be deleted or moved to the trash. Many tests come in pairs: the _data function
 * fills a table, and Qt runs the function of the same name once for each row. Address, name and
 * digest rules are tested alone and then through FirmwareDownloadPlan, which applies them in a
 * fixed order and creates the destination folder. Tests that touch the disk build their own
 * temporary home or folder. Small helpers turn thrown errors into values, so that a table row can
 * name the outcome it expects.
 */
#include "Downloads/DeviceCategory.h"
#include "Downloads/FirmwareDownloadPlan.h"
#include "Downloads/FirmwareFilePolicy.h"
#include "Downloads/FirmwareFilePolicyError.h"
#include "Downloads/FirmwareIntegrityExpectation.h"
#include "Model/IPSWError.h"
#include "Model/IPSWFirmware.h"
#include "Net/RedirectDelegate.h"
#include "Support/Fixtures/Printers.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using OptionalText = std::optional<QString>;
using OptionalSize = std::optional<qint64>;
// Needed before these types can be table columns and be read with QFETCH. The macro specializes a
// Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(OptionalSize)

namespace {

// 64 hex digits, the length of a SHA-256 digest. It is only well formed: no test here compares it
// with the content of a file.
const QString sha256 = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
// 40 hex digits, the length of a SHA-1 digest.
const QString sha1 = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// Builds a record that passes every check of the plan as it stands, so a test changes just the
// part it is about. filename is left unset, which makes the plan take the name from the address.
IPSWFirmware
firmware(const QString& identifier,
         const QString& url = QStringLiteral("https://updates.cdn-apple.com/2024/iPad_17.1_21B80_Restore.ipsw"))
{
    IPSWFirmware build;
    build.identifier = identifier;
    build.version = QStringLiteral("17.1");
    build.buildid = QStringLiteral("21B80");
    build.sha256sum = sha256;
    // Larger than 32 bits can hold (4,294,967,295), so the size has to stay 64 bits wide on its
    // way through the plan.
    build.filesize = 6'000'000'000LL;
    build.url = url;
    return build;
}

// A folder environment with the given custom folder and access answer; counts access checks.
struct Environment
{
    std::optional<QString> custom;
    bool access = false;
    int accessChecks = 0;

    // The callbacks for the custom folder and for access refer to this object. It must outlive
    // what is returned, and later changes to custom or access are seen by environments already
    // made.
    FirmwareFolderEnvironment make()
    {
        FirmwareFolderEnvironment environment;
        environment.customDownloadDirectory = [this] { return custom; };
        environment.hasFullDiskAccess = [this] {
            ++accessChecks;
            return access;
        };
        // Read at the time of the call, so the HOME in force while the plan is built is the one
        // that counts.
        environment.home = [] { return qEnvironmentVariable("HOME"); };
        return environment;
    }
};

// Runs the operation and returns a copy of the IPSWError it throws, or nothing if it finishes. An
// exception of another type passes through and fails the test.
template<typename Operation>
std::optional<IPSWError> ipswErrorOf(Operation operation)
{
    try {
        operation();
    } catch (const IPSWError& error) {
        return error;
    }
    return std::nullopt;
}

// Gives the error kind as text, or "none" if nothing was thrown, so it can be compared directly
// with a table cell. Only FirmwareFilePolicyError is caught.
template<typename Operation>
QString policyErrorOf(Operation operation)
{
    try {
        operation();
    } catch (const FirmwareFilePolicyError& error) {
        return RawValues::text(error.kind());
    }
    return QStringLiteral("none");
}

// Replaces an existing file. The bytes reach the disk at the latest when the QFile is destroyed on
// return, so callers can look at the file right away.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, the same as an empty one, so callers compare with
// content that is not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names with a leading dot are listed only with the Hidden filter, and System adds entries such as
// broken links, so a leftover of either sort shows up.
QStringList hiddenLeftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".veltrane-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

// The class has no fields: each test sets up what it needs, so one can be run alone or in another
// order.
class FirmwareFilePolicyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trustedFirmwareURLs_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("trusted");    // isTrustedFirmwareDownloadURL: https only
        QTest::addColumn<QString>("planned"); // trustedFirmwareDownloadURL; empty: refused
        // A trusted https address plans as itself; a plain-http one only when `planned` says so.
        const auto row = [](const char* name, const QString& url, bool trusted, const QString& planned = {}) {
            QTest::newRow(name) << url << trusted << (trusted ? url : planned);
        };
        const QString base = QStringLiteral("https://updates.cdn-apple.com/2024/fall/");
        row("plain", base + "iPhone_17.1_Restore.ipsw", true);
        row("other trusted host", "https://secure-appldnld.apple.com/a/b.ipsw", true);
        row("third trusted host", "https://appldnld.apple.com/b.ipsw", true);
        // 443 is the default port of https, so naming it changes nothing; the next row shows that
        // a different port does.
        row("explicit 443", "https://updates.cdn-apple.com:443/a/b.ipsw", true);
        row("other port", "https://updates.cdn-apple.com:8443/a/b.ipsw", false);
        // Scheme and host do not depend on letter case and QUrl lower-cases them when parsing, so
        // this equals the lower-case address.
        row("upper-case scheme and host", "HTTPS://UPDATES.CDN-APPLE.COM/a/b.ipsw", true);
        // Not trusted as it stands, yet it can be planned: trustedFirmwareDownloadURL answers with
        // the same address over https.
        row("http", "http://updates.cdn-apple.com/a/b.ipsw", false, "https://updates.cdn-apple.com/a/b.ipsw");
        row("http to the older host",
            "http://appldnld.apple.com/iOS6/041-8358.20121119.ffrt4/iPhone1,2_4.2.1_8C148_Restore.ipsw", false,
            "https://appldnld.apple.com/iOS6/041-8358.20121119.ffrt4/iPhone1,2_4.2.1_8C148_Restore.ipsw");
        row("upper-case http scheme and host", "HTTP://SECURE-APPLDNLD.APPLE.COM/a/b.ipsw", false,
            "https://secure-appldnld.apple.com/a/b.ipsw");
        // Here the host changes along with the scheme, from updates-http to updates, while path
        // and query are carried over unchanged.
        row("plain-http CDN name", "http://updates-http.cdn-apple.com/2019/ios/a/b.ipsw?x=1", false,
            "https://updates.cdn-apple.com/2019/ios/a/b.ipsw?x=1");
        // The host is replaced only when upgrading from http. Over https this name is simply not
        // one of the trusted hosts.
        row("plain-http CDN name over https", "https://updates-http.cdn-apple.com/a/b.ipsw", false);
        // A port written into an http address rules out the upgrade. That includes 443 in the next
        // row, although the https form accepts it.
        row("http with a port", "http://updates.cdn-apple.com:8080/a/b.ipsw", false);
        row("http with port 443", "http://updates.cdn-apple.com:443/a/b.ipsw", false);
        row("http on another host", "http://evil.example/a/b.ipsw", false);
        // Hosts are compared as a whole, so a further label in front of the known name makes it a
        // different host.
        row("http on a look-alike of the CDN name", "http://x.updates-http.cdn-apple.com/a/b.ipsw", false);
        row("http with a user", "http://me@appldnld.apple.com/a/b.ipsw", false);
        row("http with a fragment", "http://appldnld.apple.com/a/b.ipsw#x", false);
        row("http with dot-dot", "http://appldnld.apple.com/a/../b.ipsw", false);
        row("http with a zip name", "http://appldnld.apple.com/a/b.zip", false);
        row("ftp", "ftp://appldnld.apple.com/a/b.ipsw", false);
        // The user name is empty here, but the @ is still there. Testing only for a non-empty user
        // name would accept this row.
        row("empty user", "https://@updates.cdn-apple.com/a/b.ipsw", false);
        row("empty user over http", "http://@updates.cdn-apple.com/a/b.ipsw", false);
        // One slash at the end is tolerated, and the file name is then the last segment before it,
        // as planSources shows with Good.ipsw.
        row("trailing slash", "https://updates.cdn-apple.com/a/b.ipsw/", true);
        row("subdomain", "https://x.updates.cdn-apple.com/a/b.ipsw", false);
        // The trusted name is only the beginning of this host, so comparing by prefix would be
        // wrong, just as comparing by suffix would be for the row above.
        row("other host", "https://updates.cdn-apple.com.evil.example/a/b.ipsw", false);
        row("user", "https://me@updates.cdn-apple.com/a/b.ipsw", false);
        row("user and password", "https://me:pw@updates.cdn-apple.com/a/b.ipsw", false);
        row("fragment", base + "b.ipsw#part", false);
        // A query is allowed where a fragment is not, and it does not count as part of the file
        // name: the extension is still .ipsw.
        row("query", base + "b.ipsw?token=1", true);
        // %2f and %5c decode to a slash and a backslash. The segment looks like one name while
        // encoded but would hold a separator once decoded, so both spellings of the hex digits are
        // refused.
        row("%2f", base + "a%2fb.ipsw", false);
        row("%2F", base + "a%2Fb.ipsw", false);
        row("%5c", base + "a%5cb.ipsw", false);
        row("%5C", base + "a%5Cb.ipsw", false);
        // Decodes to a NUL character, which cannot be part of a file name.
        row("%00", base + "a%00b.ipsw", false);
        row("double slash", "https://updates.cdn-apple.com/a//b.ipsw", false);
        row("dot segment", "https://updates.cdn-apple.com/a/./b.ipsw", false);
        row("dot-dot segment", "https://updates.cdn-apple.com/a/../b.ipsw", false);
        // Decodes to "..", so the segments have to be judged after decoding and not just as
        // written.
        row("encoded dot-dot", "https://updates.cdn-apple.com/a/%2e%2e/b.ipsw", false);
        // The byte FF occurs in no valid UTF-8 text, so this segment has no proper decoded name.
        row("not UTF-8", "https://updates.cdn-apple.com/a/%FF.ipsw", false);
        // An encoded blank inside the name is fine. Only the local file name is decoded, while the
        // address keeps its %20.
        row("encoded blank kept", "https://updates.cdn-apple.com/a/My%20File.ipsw", true);
        row("zip name", "https://updates.cdn-apple.com/a/firmware.zip", false);
        row("upper-case extension", "https://updates.cdn-apple.com/a/Firmware.IPSW", true);
        row("no path", "https://updates.cdn-apple.com", false);
        row("root path", "https://updates.cdn-apple.com/", false);
        row("hidden name", "https://updates.cdn-apple.com/a/.b.ipsw", false);
    }

    void trustedFirmwareURLs()
    {
        QFETCH(QString, url);
        QFETCH(bool, trusted);
        QFETCH(QString, planned);
        QCOMPARE(FirmwareFilePolicy::isTrustedFirmwareDownloadURL(QUrl(url)), trusted);
        const std::optional<QUrl> upgraded = FirmwareFilePolicy::trustedFirmwareDownloadURL(QUrl(url));
        // An empty cell means refusal. For a trusted address the cell is the address itself, so
        // the call must hand it back unchanged.
        QCOMPARE(upgraded, planned.isEmpty() ? std::nullopt : std::optional(QUrl(planned)));
        if (upgraded) {
            QCOMPARE(upgraded->scheme(), QStringLiteral("https"));
            QVERIFY(FirmwareFilePolicy::isTrustedFirmwareDownloadURL(*upgraded));
        }
    }

    void trustedHostsAreConfiguration()
    {
        // A given TrustedHosts replaces the built-in hosts and port and does not add to them: with
        // this one even updates.cdn-apple.com is refused, and so is port 443.
        TrustedHosts local;
        local.firmwareDownloadHosts = {QStringLiteral("127.0.0.1")};
        local.port = 8443;
        QVERIFY(FirmwareFilePolicy::isTrustedFirmwareDownloadURL(QUrl("https://127.0.0.1:8443/f/x.ipsw"), local));
        QVERIFY(!FirmwareFilePolicy::isTrustedFirmwareDownloadURL(QUrl("https://127.0.0.1:443/f/x.ipsw"), local));
        QVERIFY(
            !FirmwareFilePolicy::isTrustedFirmwareDownloadURL(QUrl("https://updates.cdn-apple.com/f/x.ipsw"), local));
        // Without the argument the built-in hosts apply again, so the calls above left nothing
        // behind.
        QVERIFY(!FirmwareFilePolicy::isTrustedFirmwareDownloadURL(QUrl("https://127.0.0.1:8443/f/x.ipsw")));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "iPhone15,2_17.1_21B80_Restore.ipsw" << true;
        QTest::newRow("upper-case extension") << "Firmware.IPSW" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading blank") << " iPhone.ipsw" << false;
        // Surrounding white space is refused and not trimmed, so a name is either used exactly as
        // given or not at all.
        QTest::newRow("trailing line break") << "iPhone.ipsw\n" << false;
        QTest::newRow("hidden") << ".iPhone.ipsw" << false;
        QTest::newRow("dot-dot") << ".." << false;
        QTest::newRow("slash") << "a/b.ipsw" << false;
        QTest::newRow("backslash") << "a\\b.ipsw" << false;
        QTest::newRow("colon") << "a:b.ipsw" << false;
        QTest::newRow("control character") << QStringLiteral("a\u0007b.ipsw") << false;
        // U+202E reverses the direction of the text after it, so the name on screen would differ
        // from the one on disk.
        QTest::newRow("format character") << QStringLiteral("a\u202Eb.ipsw") << false;
        // QString stores this character as two surrogates, neither of which is a format character
        // by itself. The check has to go by whole code points.
        QTest::newRow("format character beyond the BMP") << QStringLiteral("a\U000E0001b.ipsw") << false;
        // DEL is a control character too, but it lies above the block below U+0020, so a test for
        // small values alone would miss it.
        QTest::newRow("DEL") << QStringLiteral("a\u007Fb.ipsw") << false;
        // U+0130 is not the ASCII letter I. Ignoring case in the extension must not go so far as
        // to read this as "ipsw".
        QTest::newRow("dotted capital I in the extension") << QStringLiteral("a.\u0130PSW") << false;
        QTest::newRow("zip") << "firmware.zip" << false;
        // The name is the bare word without a dot, so it has no extension at all.
        QTest::newRow("no extension") << "ipsw" << false;
        // 250 letters and the 5 characters of ".ipsw" make exactly 255 bytes, the longest name
        // accepted; one more letter in the next row is too many.
        QTest::newRow("255 bytes") << QString(250, QLatin1Char('a')) + ".ipsw" << true;
        QTest::newRow("256 bytes") << QString(251, QLatin1Char('a')) + ".ipsw" << false;
        // 126 two-byte characters + ".ipsw" = 257 bytes but only 131 characters.
        QTest::newRow("counted in UTF-8 bytes") << QString(126, QChar(0x00E9)) + ".ipsw" << false;
    }

    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        // A name that passes has to come back unchanged. The inner comparison is reached only if
        // nothing was thrown, so for refused names it is the error below that gets checked.
        const std::optional<IPSWError> error =
            ipswErrorOf([&] { QCOMPARE(FirmwareFilePolicy::validatedFirmwareFileName(name), name); });
        QCOMPARE(!error.has_value(), safe);
        if (error)
            QCOMPARE(*error, IPSWError::unsafeFilename(name));
    }

    void redirects_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("followed");
        QTest::newRow("GET to trusted host") << QByteArray("GET") << "https://appldnld.apple.com/a/b.ipsw" << true;
        QTest::newRow("POST to trusted host") << QByteArray("POST") << "https://appldnld.apple.com/a/b.ipsw" << false;
        // HTTP methods are case-sensitive, so "get" is not GET.
        QTest::newRow("lower-case get") << QByteArray("get") << "https://appldnld.apple.com/a/b.ipsw" << false;
        QTest::newRow("no method") << QByteArray() << "https://appldnld.apple.com/a/b.ipsw" << false;
        QTest::newRow("GET leaving the trusted hosts") << QByteArray("GET") << "https://evil.example/a/b.ipsw" << false;
        // A redirect to plain http is refused outright. The upgrade to https that a plan performs
        // does not apply here.
        QTest::newRow("GET downgraded to http") << QByteArray("GET") << "http://appldnld.apple.com/a/b.ipsw" << false;
    }

    void redirects()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, url);
        QFETCH(bool, followed);
        QNetworkRequest request{QUrl(url)};
        // The comparison of the requests at the end covers headers, so this one shows that an
        // accepted request comes back whole and not rebuilt from its address.
        request.setRawHeader("X-Marker", "kept");
        const auto check = [](const QUrl& candidate) {
            return FirmwareFilePolicy::isTrustedFirmwareDownloadURL(candidate);
        };
        const std::optional<QNetworkRequest> accepted = RedirectDelegate::acceptedRedirect(request, method, check);
        QCOMPARE(accepted.has_value(), followed);
        if (accepted)
            QCOMPARE(*accepted, request);
    }

    void integrityExpectations_data()
    {
        QTest::addColumn<OptionalText>("sha256");
        QTest::addColumn<OptionalText>("sha1");
        QTest::addColumn<OptionalSize>("size");
        QTest::addColumn<QString>("outcome"); // "sha256:<hex>", "sha1:<hex>", "size", or the error key

        const OptionalText none;
        // A size without a digest is enough to go on; only a record with none of the three values
        // counts as missing.
        QTest::newRow("size only") << none << none << OptionalSize(10) << "size";
        QTest::newRow("upper-case sha256 kept lower")
            << OptionalText(sha256.toUpper()) << none << OptionalSize() << "sha256:" + sha256;
        // With both digests present the SHA-256 one is used, and the SHA-1 one only has to be well
        // formed.
        QTest::newRow("sha256 preferred")
            << OptionalText(sha256) << OptionalText(sha1) << OptionalSize(1) << "sha256:" + sha256;
        QTest::newRow("sha1 alone") << none << OptionalText(sha1.toUpper()) << OptionalSize() << "sha1:" + sha1;
        QTest::newRow("63-character sha256")
            << OptionalText(sha256.left(63)) << none << OptionalSize(1) << "error.invalid_integrity_metadata";
        QTest::newRow("sha256 with g") << OptionalText(sha256.left(63) + "g") << none << OptionalSize(1)
                                       << "error.invalid_integrity_metadata";
        // A malformed value spoils the whole record, even though the valid SHA-256 digest would
        // have been the one used.
        QTest::newRow("valid sha256, malformed sha1") << OptionalText(sha256) << OptionalText(sha1.left(39))
                                                      << OptionalSize() << "error.invalid_integrity_metadata";
        // The last character takes two bytes in UTF-8, so 63 + 2 gives 65 bytes in 64 characters.
        // Counting characters alone would find the right length.
        QTest::newRow("64 characters, 65 bytes") << OptionalText(sha256.left(63) + QChar(0x00E9)) << none
                                                 << OptionalSize() << "error.invalid_integrity_metadata";
        // A size that is given must be positive. 0 is an invalid value and does not mean that the
        // size is unknown, and the valid digest does not make up for it.
        QTest::newRow("size 0") << OptionalText(sha256) << none << OptionalSize(0)
                                << "error.invalid_integrity_metadata";
        QTest::newRow("negative size") << none << none << OptionalSize(-1) << "error.invalid_integrity_metadata";
        QTest::newRow("nothing") << none << none << OptionalSize() << "error.missing_integrity_metadata";
    }

    void integrityExpectations()
    {
        // The fetched values hide the digest constants of the same names for the rest of this
        // function.
        QFETCH(OptionalText, sha256);
        QFETCH(OptionalText, sha1);
        QFETCH(OptionalSize, size);
        QFETCH(QString, outcome);
        try {
            const FirmwareIntegrityExpectation expectation(sha256, sha1, size);
            // The size is kept even when a digest is available, so both can be checked later.
            QCOMPARE(expectation.fileSize(), size);
            QString found = QStringLiteral("size");
            if (const auto& digest = expectation.digest()) {
                const bool isSha256 = digest->algorithm == FirmwareIntegrityExpectation::Digest::Algorithm::sha256;
                found = (isSha256 ? QStringLiteral("sha256:") : QStringLiteral("sha1:")) + digest->hex;
            }
            // Also catches a row that expects an error when none is thrown, because the text built
            // above is never an error key.
            QCOMPARE(found, outcome);
        } catch (const IPSWError& error) {
            QCOMPARE(error.description().key, outcome);
        }
    }

    void planWithCustomFolder_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("folder");
        QTest::newRow("iPad") << "iPad13,4" << "iPad Software Updates";
        // The device family is recognized whatever the letter case of the identifier.
        QTest::newRow("iPad in other letter case") << "IPAD7,5" << "iPad Software Updates";
        QTest::newRow("iPhone") << "iPhone15,2" << "iPhone Software Updates";
        QTest::newRow("iPod") << "iPod9,1" << "iPod Software Updates";
        QTest::newRow("Mac") << "Mac14,2" << "Configurator Firmware";
        QTest::newRow("Apple TV") << "AppleTV14,1" << "Configurator Firmware";
    }

    void planWithCustomFolder()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, folder);
        TemporaryHome home;
        QVERIFY(home.isValid());
        // Nothing in this test creates the custom folder or the one below it, so the isDir check
        // further down shows that building the plan does.
        Environment environment{home.filePath(QStringLiteral("Downloads/Firmware")), false};
        const FirmwareDownloadPlan plan(firmware(identifier), environment.make());

        const QString expectedFolder = QDir(*environment.custom).filePath(folder);
        QVERIFY(QFileInfo(expectedFolder).isDir());
        // The plan gives the path with links resolved, so the expected one is resolved as well.
        // The two would otherwise differ wherever the temporary folder is reached through a link.
        QCOMPARE(plan.destinationDirectory(), QUrl::fromLocalFile(QFileInfo(expectedFolder).canonicalFilePath()));
        QCOMPARE(plan.destinationURL().toLocalFile(),
                 QFileInfo(expectedFolder).canonicalFilePath() + QStringLiteral("/iPad_17.1_21B80_Restore.ipsw"));
        QCOMPARE(plan.sourceURL(), QUrl(firmware(identifier).url));
        QCOMPARE(plan.expectation().digest(), std::optional(FirmwareIntegrityExpectation::Digest::sha256(sha256)));
        QCOMPARE(environment.accessChecks, 0); // a custom folder never needs Full Disk Access
    }

    void planWithoutCustomFolderNeedsAccess()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        Environment environment;
        environment.access = false;
        std::optional<IPSWError> error =
            ipswErrorOf([&] { FirmwareDownloadPlan(firmware("iPad13,4"), environment.make()); });
        QCOMPARE(error, std::optional(IPSWError::fullDiskAccessRequired()));
        // The refusal comes before anything is created: the home still has no Library folder.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("Library"))));
        // The list of managed folders is empty without access, where building a plan throws.
        QCOMPARE(FirmwareFilePolicy::allManagedFirmwareDirectories(environment.make()), QList<QUrl>());

        environment.access = true;
        const FirmwareDownloadPlan plan(firmware("iPad13,4"), environment.make());
        // canonicalFilePath is empty for a path that does not exist, so a match with the plan's
        // folder also means the folder has been created.
        QCOMPARE(plan.destinationDirectory().toLocalFile(),
                 QFileInfo(home.filePath(QStringLiteral("Library/iTunes/iPad Software Updates"))).canonicalFilePath());
        // A Mac goes to a different place in the home than an iPad, whereas under a custom folder
        // both are plain subfolders.
        const FirmwareDownloadPlan mac(firmware("Mac14,2"), environment.make());
        QCOMPARE(
            mac.destinationDirectory().toLocalFile(),
            QFileInfo(home.filePath(QStringLiteral("Library/Group Containers/K36BKF7T3D.group.com.apple.configurator/"
                                                   "Library/Caches/Firmware")))
                .canonicalFilePath());
    }

    void planSources_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("https unchanged") << "https://updates.cdn-apple.com/a/Good.ipsw"
                                         << "https://updates.cdn-apple.com/a/Good.ipsw" << "Good.ipsw";
        QTest::newRow("http upgraded") << "http://appldnld.apple.com/iOS5/Old.ipsw"
                                       << "https://appldnld.apple.com/iOS5/Old.ipsw" << "Old.ipsw";
        QTest::newRow("plain-http CDN name") << "http://updates-http.cdn-apple.com/2019/a/Old.ipsw"
                                             << "https://updates.cdn-apple.com/2019/a/Old.ipsw" << "Old.ipsw";
        // The slash stays in the source address but is ignored when the file name is taken from
        // it.
        QTest::newRow("trailing slash") << "https://updates.cdn-apple.com/a/Good.ipsw/"
                                        << "https://updates.cdn-apple.com/a/Good.ipsw/" << "Good.ipsw";
        QTest::newRow("encoded blank decoded") << "https://updates.cdn-apple.com/a/My%20File.ipsw"
                                               << "https://updates.cdn-apple.com/a/My%20File.ipsw" << "My File.ipsw";
    }

    void planSources()
    {
        QFETCH(QString, url);
        QFETCH(QString, source);
        QFETCH(QString, fileName);
        TemporaryHome home;
        Environment environment{home.filePath(QStringLiteral("custom")), false};
        const FirmwareDownloadPlan plan(firmware("iPhone15,2", url), environment.make());
        QCOMPARE(plan.sourceURL(), QUrl(source));
        // The name on disk is the decoded last segment of the address, so My%20File.ipsw is stored
        // as "My File.ipsw".
        QCOMPARE(plan.destinationURL().fileName(), fileName);
    }

    // Every restore-image link of the recorded catalogue answers (older builds at plain-http
    // addresses) plans to a trusted https address. (The over-the-air answer lists zip
    // archives, which are not restore images and never planned.)
    void recordedCatalogueLinksPlan()
    {
        TemporaryHome home;
        Environment environment{home.filePath(QStringLiteral("custom")), false};
        int links = 0;
        QDirIterator files(QStringLiteral(":/catalogue-v4"), {QStringLiteral("*.json")}, QDir::Files);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray body = file.readAll();
            QRegularExpressionMatchIterator urls =
                QRegularExpression(QStringLiteral("\"url\"\\s*:\\s*\"([^\"]+)\"")).globalMatch(QString::fromUtf8(body));
            while (urls.hasNext()) {
                const QString url = urls.next().captured(1);
                ++links;
                // The identifier only selects the folder, so one value does for every link. A
                // refused link throws here and fails the test.
                const FirmwareDownloadPlan plan(firmware("iPhone8,1", url), environment.make());
                QVERIFY2(plan.sourceURL().scheme() == u"https", qPrintable(url));
                QVERIFY2(FirmwareFilePolicy::isTrustedFirmwareDownloadURL(plan.sourceURL()), qPrintable(url));
                // Scheme and host may be replaced by the upgrade, but the path has to stay as
                // recorded.
                QCOMPARE(plan.sourceURL().path(), QUrl(url).path());
            }
        }
        // If the resource folder were empty, the loop would check nothing and still pass. Adding
        // or removing a recording means adjusting this number.
        QCOMPARE(links, 13); // every recording was read
    }

    void planFailsInItsOrder_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<OptionalText>("sha");
        QTest::addColumn<OptionalText>("filename");
        QTest::addColumn<QString>("error");
        const QString good = QStringLiteral("https://updates.cdn-apple.com/a/Good.ipsw");
        const OptionalText noName;
        // Rows may carry more than one fault; the error shows which check comes first. Here the
        // digest "x" is malformed too, but the address is looked at before it.
        QTest::newRow("empty URL") << "" << OptionalText("x") << noName << "error.invalid_url";
        // A blank in the host makes the address unparsable, so it is reported as invalid and not
        // as untrusted.
        QTest::newRow("no URL") << "https://exa mple.com/a.ipsw" << OptionalText("x") << noName << "error.invalid_url";
        QTest::newRow("untrusted before integrity") << "https://evil.example/a/b.ipsw" << OptionalText("x") << noName
                                                    << "error.untrusted_url https://evil.example/a/b.ipsw";
        // Both the digest and the name ".bad" would be refused, and the digest is checked first.
        QTest::newRow("integrity before name")
            << good << OptionalText("x") << OptionalText(".bad") << "error.invalid_integrity_metadata";
        // A name given in the record is used instead of the one in the address. If it is unsafe
        // the plan fails and does not fall back on Good.ipsw.
        QTest::newRow("unsafe given name beats a safe URL name")
            << good << OptionalText(sha256) << OptionalText("bad.zip") << "error.unsafe_filename bad.zip";
    }

    void planFailsInItsOrder()
    {
        QFETCH(QString, url);
        QFETCH(OptionalText, sha);
        QFETCH(OptionalText, filename);
        QFETCH(QString, error);
        TemporaryHome home;
        IPSWFirmware build = firmware("iPhone15,2", url);
        build.sha256sum = sha;
        build.filename = filename;
        Environment environment{home.filePath(QStringLiteral("custom")), true};
        // In this mode a description is the message key followed by its arguments, such as
        // "error.unsafe_filename bad.zip", so the comparison does not depend on the wording or the
        // language.
        L10n::setKeyEchoMode(true);
        const std::optional<IPSWError> thrown = ipswErrorOf([&] { FirmwareDownloadPlan(build, environment.make()); });
        QVERIFY(thrown);
        QCOMPARE(thrown->errorDescription(), error);
        L10n::setKeyEchoMode(false);
    }

    void planFolderThatIsNoDirectory()
    {
        TemporaryHome home;
        Environment environment{home.filePath(QStringLiteral("custom")), false};
        QVERIFY(QDir().mkpath(*environment.custom));
        // The managed folder's name is taken by a file: it is not examined, the plan refuses it.
        QVERIFY(writeFile(QDir(*environment.custom).filePath(QStringLiteral("iPhone Software Updates")), "x"));
        std::optional<IPSWError> error =
            ipswErrorOf([&] { FirmwareDownloadPlan(firmware("iPhone15,2"), environment.make()); });
        QCOMPARE(error, std::optional(IPSWError::downloadDirectoryUnavailable()));

        // A custom folder that is a file: creating the folder fails with the file system's error.
        environment.custom = QDir(*environment.custom).filePath(QStringLiteral("iPhone Software Updates"));
        // The folder for the iPad would have to be created below a regular file, which the file
        // system refuses. This error is not turned into an IPSWError.
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error,
                                 FirmwareDownloadPlan(firmware("iPad13,4"), environment.make()));
    }

    void allManagedFoldersInOrder()
    {
        TemporaryHome home;
        Environment environment{home.filePath(QStringLiteral("custom")), false};
        // There are four folders for more than four device families, because Macs and Apple TVs
        // share the last one.
        const QList<QUrl> folders = FirmwareFilePolicy::allManagedFirmwareDirectories(environment.make());
        QStringList names;
        for (const QUrl& folder : folders)
            names.append(QFileInfo(folder.toLocalFile()).fileName());
        QCOMPARE(names,
                 (QStringList{"iPhone Software Updates", "iPad Software Updates", "iPod Software Updates",
                              "Configurator Firmware"}));
    }

    void validateFirmwareFile_data()
    {
        QTest::addColumn<QString>("file");    // relative to the root, or a full URL
        QTest::addColumn<QString>("folder");  // managed folder relative to the root
        QTest::addColumn<bool>("library");    // library extensions instead of firmware ones
        QTest::addColumn<QString>("outcome"); // "ok" or the error case

        QTest::newRow("regular file") << "managed/a.ipsw" << "managed" << false << "ok";
        // The path is cleaned before it is judged. It leads back into the managed folder, and the
        // result is managed/a.ipsw without the detour.
        QTest::newRow("dot-dot in the path") << "managed/sub/../a.ipsw" << "managed" << false << "ok";
        // Whether a file lies inside is decided with links resolved on both sides, so it does not
        // matter whether the file or, in the next row, the folder is named through the link.
        QTest::newRow("through a linked parent") << "linked/a.ipsw" << "managed" << false << "ok";
        QTest::newRow("managed folder given as link") << "managed/a.ipsw" << "linked" << false << "ok";
        // Links are followed in parent folders but not for the file itself. The target lies
        // outside the managed folder, yet the error names the link.
        QTest::newRow("file is a link") << "managed/link.ipsw" << "managed" << false << "symbolicLink";
        QTest::newRow("outside") << "elsewhere/a.ipsw" << "managed" << false << "outsideManagedDirectory";
        // A managed folder does not contain itself, so the file has to lie below it.
        QTest::newRow("folder equals file")
            << "managed/a.ipsw" << "managed/a.ipsw" << false << "outsideManagedDirectory";
        // "manag" is a prefix of "managed" as text but not as a folder, so paths must be compared
        // by whole components.
        QTest::newRow("name-prefix sibling") << "managed/a.ipsw" << "manag" << false << "outsideManagedDirectory";
        // Only the last extension counts, so the .ipsw in the middle does not help; the library
        // set in the next row accepts .zip.
        QTest::newRow("zip with firmware extensions")
            << "managed/a.ipsw.zip" << "managed" << false << "unsupportedFileType";
        QTest::newRow("zip with library extensions") << "managed/a.ipsw.zip" << "managed" << true << "ok";
        // A file that does not exist gets the same error as a folder, notRegularFile, even though
        // its name and place are fine.
        QTest::newRow("missing") << "managed/missing.ipsw" << "managed" << false << "notRegularFile";
        QTest::newRow("folder named .ipsw") << "managed/dir.ipsw" << "managed" << false << "notRegularFile";
        QTest::newRow("not a file URL") << "https://appldnld.apple.com/a.ipsw" << "managed" << false << "notFileURL";
    }

    void validateFirmwareFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QFETCH(bool, library);
        QFETCH(QString, outcome);
        QTemporaryDir root;
        const QDir base(root.path());
        QVERIFY(base.mkpath("managed/sub") && base.mkpath("elsewhere") && base.mkpath("managed/dir.ipsw"));
        QVERIFY(writeFile(base.filePath("managed/a.ipsw"), "a") && writeFile(base.filePath("elsewhere/a.ipsw"), "e"));
        QVERIFY(writeFile(base.filePath("managed/a.ipsw.zip"), "z"));
        QVERIFY(QFile::link(base.filePath("managed"), base.filePath("linked")));
        QVERIFY(QFile::link(base.filePath("elsewhere/a.ipsw"), base.filePath("managed/link.ipsw")));

        const QUrl url = file.contains("://") ? QUrl(file) : QUrl::fromLocalFile(base.filePath(file));
        const QSet<QString>& extensions =
            library ? FirmwareFilePolicy::libraryFileExtensions() : FirmwareFilePolicy::firmwareFileExtensions();
        // The first entry is not a local folder. It must be passed over without an error and
        // without keeping the second from matching.
        const QList<QUrl> folders = {QUrl("https://appldnld.apple.com/"), QUrl::fromLocalFile(base.filePath(folder))};
        QUrl checked;
        const QString error =
            policyErrorOf([&] { checked = FirmwareFilePolicy::validateFirmwareFile(url, folders, extensions); });
        QCOMPARE(error, outcome == "ok" ? QStringLiteral("none") : outcome);
        if (outcome == "ok") {
            // The standardized path, links kept.
            QCOMPARE(checked, QUrl::fromLocalFile(QDir::cleanPath(base.filePath(file))));
            // Both functions have to agree on the path, including one reached through a link.
            QCOMPARE(FirmwareFilePolicy::validatedManagedFirmwareFile(url, folders, extensions), checked);
        }
        if (outcome == "ok") {
            // An empty list means that no folder is allowed, not that there is no restriction, so
            // a file accepted above is now refused.
            QCOMPARE(policyErrorOf([&] { FirmwareFilePolicy::validateFirmwareFile(url, {}, extensions); }),
                     QStringLiteral("outsideManagedDirectory"));
        }
    }

    void deletion()
    {
        QTemporaryDir root;
        const QDir base(root.path());
        QVERIFY(base.mkpath("managed") && base.mkpath("elsewhere"));
        QVERIFY(QFile::link(base.filePath("managed"), base.filePath("linked")));
        const QList<QUrl> folders = {QUrl::fromLocalFile(base.filePath("managed"))};
        const QSet<QString>& extensions = FirmwareFilePolicy::firmwareFileExtensions();
        // Runs the deletion and returns the error text. The hook is called between the checks and
        // the removal, which lets a test change the file at that point.
        const auto remove = [&](const QString& relative, const std::function<void()>& hook = {}) {
            return policyErrorOf([&] {
                FirmwareFilePolicy::deleteManagedFirmwareFilePermanently(QUrl::fromLocalFile(base.filePath(relative)),
                                                                         folders, extensions, hook);
            });
        };

        // A plain file goes.
        QVERIFY(writeFile(base.filePath("managed/a.ipsw"), "a"));
        QCOMPARE(remove("managed/a.ipsw"), QStringLiteral("none"));
        QVERIFY(!QFileInfo::exists(base.filePath("managed/a.ipsw")));

        // A symbolic link is refused and neither it nor its target is touched.
        QVERIFY(writeFile(base.filePath("elsewhere/target.ipsw"), "t"));
        QVERIFY(QFile::link(base.filePath("elsewhere/target.ipsw"), base.filePath("managed/link.ipsw")));
        QCOMPARE(remove("managed/link.ipsw"), QStringLiteral("symbolicLink"));
        // isSymLink looks at the link itself, so this shows that the link is still in place, and
        // the next line that its target kept its content.
        QVERIFY(QFileInfo(base.filePath("managed/link.ipsw")).isSymLink());
        QCOMPARE(readFile(base.filePath("elsewhere/target.ipsw")), QByteArray("t"));

        // A file reached through a linked parent folder goes.
        QVERIFY(writeFile(base.filePath("managed/b.ipsw"), "b"));
        QCOMPARE(remove("linked/b.ipsw"), QStringLiteral("none"));
        QVERIFY(!QFileInfo::exists(base.filePath("managed/b.ipsw")));

        // Swapped for another inode after the checks: refused, and the new file survives.
        QVERIFY(writeFile(base.filePath("managed/c.ipsw"), "old"));
        // Renaming puts another inode under the same path. Writing new bytes into c.ipsw would
        // keep the inode and not bring about the case meant here.
        const auto swap = [&] {
            QVERIFY(writeFile(base.filePath("managed/new.tmp"), "new"));
            QVERIFY(::rename(QFile::encodeName(base.filePath("managed/new.tmp")).constData(),
                             QFile::encodeName(base.filePath("managed/c.ipsw")).constData())
                    == 0);
        };
        QCOMPARE(remove("managed/c.ipsw", swap), QStringLiteral("fileChanged"));
        QCOMPARE(readFile(base.filePath("managed/c.ipsw")), QByteArray("new"));

        // Removed by someone else meanwhile: refused.
        QVERIFY(writeFile(base.filePath("managed/d.ipsw"), "d"));
        // The path is gone by the time of the removal. That is reported as a change and not taken
        // as a deletion that succeeded.
        QCOMPARE(remove("managed/d.ipsw", [&] { QFile::remove(base.filePath("managed/d.ipsw")); }),
                 QStringLiteral("fileChanged"));

        // Checked once for all cases above: neither a deletion nor a refusal may leave a
        // .veltrane- entry in the managed folder.
        QCOMPARE(hiddenLeftovers(base.filePath("managed")), QStringList());
    }

    // In either home the file lands in the home trash, never under the working folder.
    void trash_data()
    {
        QTest::addColumn<bool>("dataHomeMade");
        QTest::newRow("with ~/.local/share") << true;
        QTest::newRow("without ~/.local/share") << false;
    }

    void trash()
    {
        QFETCH(bool, dataHomeMade);
        TemporaryHome home(dataHomeMade ? TemporaryHome::DataHome::made : TemporaryHome::DataHome::missing);
        QVERIFY(home.isValid());
        QTemporaryDir working;
        const QString previousWorking = QDir::currentPath();
        // The working folder is a fresh, empty one, so a trash path resolved against it by mistake
        // would leave something there, which the check further down would find.
        QVERIFY(working.isValid() && QDir::setCurrent(working.path()));
        // Runs on each way out of the function, also after a failed check. Being declared after
        // `working`, it runs before that folder is removed, so the process does not stay in a
        // deleted folder.
        const auto restoreWorking = qScopeGuard([&] { QDir::setCurrent(previousWorking); });
        const QString folder = home.filePath(QStringLiteral("Firmware"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("a.ipsw"));
        QVERIFY(writeFile(file, "firmware"));
        const QList<QUrl> folders = {QUrl::fromLocalFile(folder)};

        FirmwareFilePolicy::trashManagedFirmwareFile(QUrl::fromLocalFile(file), folders,
                                                     FirmwareFilePolicy::firmwareFileExtensions());
        QVERIFY(!QFileInfo::exists(file));
        // The pattern leaves room for a changed name, since a trash may rename a file to avoid a
        // clash; the content check below confirms it is the right one.
        QDirIterator trashed(home.dataHome() + QStringLiteral("/Trash/files"), {QStringLiteral("a*.ipsw")},
                             QDir::Files);
        QVERIFY(trashed.hasNext());
        QCOMPARE(readFile(trashed.next()), QByteArray("firmware"));
        QCOMPARE(QDir(working.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        // elsewhere.ipsw is never created, so the link is broken. It is still refused as a link
        // and not reported as a missing file.
        QVERIFY(QFile::link(home.filePath(QStringLiteral("elsewhere.ipsw")),
                            QDir(folder).filePath(QStringLiteral("l.ipsw"))));
        QCOMPARE(policyErrorOf([&] {
                     FirmwareFilePolicy::trashManagedFirmwareFile(QUrl::fromLocalFile(QDir(folder).filePath("l.ipsw")),
                                                                  folders,
                                                                  FirmwareFilePolicy::firmwareFileExtensions());
                 }),
                 QStringLiteral("symbolicLink"));
    }

    void hexAndControlHelpers()
    {
        QVERIFY(!FirmwareFilePolicy::containsNonHexDigit(u"0123456789abcdefABCDEF"));
        QVERIFY(FirmwareFilePolicy::containsNonHexDigit(u"12 3"));
        // Unicode counts this character as a digit, so a general digit test would accept it; only
        // the ASCII digits and letters are hex digits here.
        QVERIFY(FirmwareFilePolicy::containsNonHexDigit(QStringView(QStringLiteral("\u0660")))); // Arabic-Indic zero
        QVERIFY(!FirmwareFilePolicy::containsControlCharacters(u"plain name.ipsw"));
        QVERIFY(FirmwareFilePolicy::containsControlCharacters(u"tab\there"));
        // U+200B is a format character, not a control character in the narrow sense. It is
        // invisible in a name, and the function covers this group as well.
        QVERIFY(FirmwareFilePolicy::containsControlCharacters(QStringView(QStringLiteral("zero\u200Bwidth"))));
    }
};

VELTRANE_GUILESS_TEST_MAIN(FirmwareFilePolicyTest)
#include "tst_firmwarefilepolicy.moc"
