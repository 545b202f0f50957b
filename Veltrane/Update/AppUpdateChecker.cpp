/*
 * Looks for a newer release in a manifest and, when asked, fetches its image, checks its digest,
 * places it in the downloads folder and passes it to the installer. The check path runs from
 * checkIfDue through checkNow, one at a time under m_inFlight, and ends in a state, a pending
 * update or a manual report. The update path runs from downloadAndInstall through performUpdate,
 * which receives, verifies, places and hands over the image in that order. A generation number and
 * a cancellation token tie an update task to the request that started it. Both paths are
 * coroutines, so after a suspension they test that the checker still exists, and update steps
 * mostly test the generation too, before they touch a member.
 */
#include "Update/AppUpdateChecker.h"

#include "Diagnostics/AppVersion.h"
#include "Diagnostics/DecodingErrorDescription.h"
#include "Diagnostics/VersionOrder.h"
#include "Net/TrustedRequest.h"
#include "Net/URLLoadingError.h"
#include "Platform/URLOpening.h"
#include "Support/Async/AwaitFuture.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/Spawn.h"
#include "Support/Json/DecodingError.h"
#include "Support/L10n/L10n.h"
#include "Support/Problems/ProblemReporting.h"
#include "Update/ApplicationQuitting.h"
#include "Update/FileRevealing.h"
#include "Update/StreamingImageDigest.h"
#include "Update/UpdateCheckSettings.h"
#include "Update/UpdateErrorText.h"
#include "Update/UpdateImageDigester.h"
#include "Update/UpdateImagePlacement.h"
#include "Update/UpdateImageSink.h"
#include "Update/UpdateInstalling.h"
#include "Update/UpdateRedirectGuard.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTemporaryFile>

#include <cerrno>
#include <system_error>

namespace {

// The manifest's digest trimmed and lower-cased, when it is 64 hexadecimal digits.
std::optional<QString> expectedDigest(const std::optional<QString>& sha256)
{
    if (!sha256)
        return std::nullopt;
    // The computed digests are later compared with this one as plain strings, so letter case and
    // surrounding white space have to be settled here.
    const QString digest = sha256->trimmed().toLower();
    if (digest.size() != 64)
        return std::nullopt;
    for (const QChar c : digest) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return std::nullopt;
    }
    return digest;
}

// The target of a redirect answer that was not followed, or none.
std::optional<QUrl> refusedRedirectTarget(const TrustedRequest::Answer& answer)
{
    if (!answer.status || *answer.status < 300 || *answer.status > 399)
        return std::nullopt;
    const std::optional<QByteArray> location = answer.rawHeader(QByteArrayLiteral("Location"));
    if (!location || location->isEmpty())
        return std::nullopt;
    // The header may hold a relative address: "/files/a.dmg" is completed with the scheme and host
    // of the address that answered. An absolute one is taken as it is.
    return answer.url.resolved(QUrl::fromEncoded(*location));
}

QString downloadFailureText(const std::exception_ptr& error)
{
    return L10n::tr(QStringLiteral("update.error.download %@"), describeUpdateError(error));
}

// How a task that ended with `error` ends: cancelled (publish idle) or failed.
bool isCancellation(const std::exception_ptr& error)
{
    // Rethrowing is the way to learn the type behind an exception_ptr; the pointer must not be
    // null. A cancel can surface as the token's own error or as a network error with the cancelled
    // code, and both count.
    try {
        std::rethrow_exception(error);
    } catch (const Async::CancellationError&) {
        return true;
    } catch (const URLLoadingError& failure) {
        return failure.code() == URLLoadingError::Code::cancelled;
    } catch (...) {
        return false;
    }
}

} // namespace

// A missing digester is replaced once here, so later uses need no null test. The function members
// may stay empty; their accessors choose the fallback at each call. The network manager is a child
// of this object and goes with it.
AppUpdateChecker::AppUpdateChecker(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      m_settings(dependencies.settings),
      m_problems(std::move(dependencies.problems)),
      m_installerService(dependencies.installer),
      m_revealer(dependencies.revealer),
      m_quitter(dependencies.quitter),
      m_browser(dependencies.browser),
      m_endpoint(std::move(dependencies.endpoint)),
      m_tls(std::move(dependencies.tls)),
      m_digester(dependencies.digester ? std::move(dependencies.digester) : std::make_shared<UpdateImageDigester>()),
      m_downloadsFolder(std::move(dependencies.downloadsFolder)),
      m_now(std::move(dependencies.now)),
      m_systemRequirement(std::move(dependencies.systemRequirement)),
      m_runningVersion(std::move(dependencies.runningVersion)),
      m_network(new QNetworkAccessManager(this))
{
}

AppUpdateChecker::~AppUpdateChecker()
{
    // QObject clears the tasks' QPointers only after this body has run, so a task woken by the
    // cancel still finds the checker; the advanced generation is what tells it to stop.
    supersedeTask();
}

QString AppUpdateChecker::currentVersion()
{
    return AppVersion::currentVersion();
}

QString AppUpdateChecker::currentBuild()
{
    return AppVersion::currentBuild();
}

// Like the three accessors below, this prefers the function given at construction and falls back
// to the real source when it is empty. Both the due test and the stored check time use this clock,
// so they stay comparable.
QDateTime AppUpdateChecker::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

QString AppUpdateChecker::runningVersion() const
{
    return m_runningVersion ? m_runningVersion() : currentVersion();
}

VersionOrder::SystemRequirement AppUpdateChecker::systemRequirement(const std::optional<QString>& minimum) const
{
    return m_systemRequirement ? m_systemRequirement(minimum) : VersionOrder::systemRequirement(minimum);
}

QString AppUpdateChecker::downloadsFolder() const
{
    return m_downloadsFolder ? m_downloadsFolder() : UpdateImagePlacement::defaultDownloadsFolder();
}

// This and the next three setters are the way to change published values. An equal value is
// dropped without a signal, and the member is assigned before the signal, so a slot that reads it
// back sees the new value.
void AppUpdateChecker::setState(const UpdateCheckState& state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void AppUpdateChecker::setInstaller(const UpdateInstallerState& state)
{
    if (m_installer == state)
        return;
    m_installer = state;
    Q_EMIT installerChanged();
}

void AppUpdateChecker::setPendingUpdate(const std::optional<AppUpdateManifest>& manifest)
{
    if (m_pendingUpdate == manifest)
        return;
    m_pendingUpdate = manifest;
    Q_EMIT pendingUpdateChanged();
}

void AppUpdateChecker::setManualCheckReport(const std::optional<ManualCheckReport>& report)
{
    if (m_manualCheckReport == report)
        return;
    m_manualCheckReport = report;
    Q_EMIT manualCheckReportChanged();
}

QCoro::Task<void> AppUpdateChecker::checkIfDue()
{
    if (!m_settings.automaticUpdateChecks())
        co_return;
    // With no stored time a check is due at once; with one, it is due from exactly the full
    // interval onwards.
    if (const std::optional<QDateTime> last = m_settings.lastUpdateCheck()) {
        // Milliseconds, so that one second short of the interval is still not due.
        if (last->msecsTo(now()) < automaticIntervalSeconds * 1000)
            co_return;
    }
    co_await checkNow(false);
}

// Shared end of the failing checks. Only an attempted request moves the stored time, and only a
// manual check leaves a report. The in-flight flag falls last, so a slot that answers one of these
// signals by calling checkNow directly does not start a second check halfway through this one.
void AppUpdateChecker::finishCheckWithFailure(const QString& message, bool manual, bool attempted)
{
    if (attempted)
        m_settings.setLastUpdateCheck(now());
    setState(UpdateCheckState::failed(message));
    if (manual)
        setManualCheckReport(ManualCheckReport::failed(message));
    m_inFlight = false;
}

QCoro::Task<void> AppUpdateChecker::checkNow(bool manual)
{
    // A call during a running check neither waits for it nor starts another.
    if (m_inFlight)
        co_return;
    m_inFlight = true;
    setState(UpdateCheckState::checking());

    const std::optional<QUrl> address = m_endpoint.manifestURL();
    if (!address) {
        // Nothing was asked of anyone, so the next automatic check is not pushed back.
        finishCheckWithFailure(L10n::tr(QStringLiteral("update.error.not_configured")), manual, false);
        co_return;
    }

    // The checker may be destroyed while the request is under way. The normal path tests this
    // pointer right after the wait; a thrown error only fills the local text and meets the test
    // below the try block.
    const QPointer<AppUpdateChecker> self(this);
    std::optional<AppUpdateManifest> manifest;
    QString failure;
    try {
        TrustedRequest::Options options;
        options.tls = m_tls;
        options.totalLimit = std::chrono::milliseconds(manifestTimeoutMs);
        auto request = TrustedRequest::get(m_network, *address, UpdateRedirectGuard::manifestRedirects(m_endpoint),
                                           std::move(options));
        const TrustedRequest::Answer answer = co_await std::move(request);
        if (!self)
            co_return;
        // An answer without a status goes on to decoding, where the body alone decides.
        if (answer.status && !answer.isSuccess()) {
            failure = L10n::tr(QStringLiteral("update.error.http %lld"), *answer.status);
        } else {
            // A body that cannot be decoded is caught separately because it is also reported as a
            // problem and described by its own function; network errors go to the outer handler.
            try {
                manifest = AppUpdateManifest::decode(answer.body);
            } catch (const std::exception& decoding) {
                m_problems->reportProblem(ProblemCode::updateManifestUndecodable, QString(), VELTRANE_HERE);
                failure = describeDecodingError(decoding);
            }
        }
    } catch (...) {
        failure = describeUpdateError(std::current_exception());
    }
    if (!self)
        co_return;
    if (!manifest) {
        // A request was made, so the time is stored although it failed: the next automatic check
        // waits the full interval instead of asking again at once.
        finishCheckWithFailure(failure, manual, true);
        co_return;
    }

    m_settings.setLastUpdateCheck(now());
    const QString running = runningVersion();
    if (isVersion(manifest->version, running)) {
        // Only a minimum for this system can hold a release back; one for another system
        // does not apply here.
        const std::optional<QString> minimum = manifest->minimumVersionForThisSystem();
        // Only notMet holds a release back; any other result lets it be offered.
        if (systemRequirement(minimum) != VersionOrder::SystemRequirement::notMet) {
            setState(UpdateCheckState::available(*manifest));
            // A skipped version is still published as available, but an automatic check does not
            // offer it. With "2.1" skipped, an automatic check that finds 2.1 sets no pending
            // update, a manual one does, and 2.2 is offered either way, since the strings differ.
            if (manual || manifest->version != m_settings.skippedUpdateVersion())
                setPendingUpdate(*manifest);
        } else {
            setState(UpdateCheckState::blockedBySystem(*manifest));
            if (manual)
                setManualCheckReport(
                    ManualCheckReport::blockedBySystem(manifest->version, minimum.value_or(QString())));
        }
    } else {
        setState(UpdateCheckState::upToDate());
        if (manual)
            setManualCheckReport(ManualCheckReport::upToDate(running));
    }
    // Cleared after the signals above, for the same reason as in finishCheckWithFailure.
    m_inFlight = false;
}

// Withdraws the offer but leaves the check state as it is, so the release still shows as
// available.
void AppUpdateChecker::skipVersion(const AppUpdateManifest& manifest)
{
    m_settings.setSkippedUpdateVersion(manifest.version);
    setPendingUpdate(std::nullopt);
}

void AppUpdateChecker::openInBrowser(const AppUpdateManifest& manifest)
{
    const std::optional<QUrl> url = m_endpoint.isAllowedUpdateURL(manifest.downloadURL);
    if (!url) {
        // The refusal is published through the installer state although no task runs, and the
        // pending update stays; it is withdrawn only after the address has gone to the browser.
        setInstaller(UpdateInstallerState::failed(L10n::tr(QStringLiteral("update.error.untrusted_url"))));
        return;
    }
    m_browser.open(*url);
    setPendingUpdate(std::nullopt);
}

void AppUpdateChecker::supersedeTask()
{
    // The generation first: a task that wakes inside cancel() below must already see that
    // it is stale.
    ++m_generation;
    if (m_installerToken)
        m_installerToken->cancel();
    m_installerToken.reset();
}

void AppUpdateChecker::downloadAndInstall(const AppUpdateManifest& manifest)
{
    // Any earlier task becomes stale before the new one is set up, and the generation is read only
    // after that. If it was 4, this call makes it 5 and the new task carries 5; a further call
    // makes it 6, and the task with 5 stops at its next test.
    supersedeTask();
    setInstaller(UpdateInstallerState::downloading());
    const quint64 generation = m_generation;
    const Async::CancellationToken token;
    m_installerToken = token;
    m_installerTask.emplace(
        Async::spawn([self = QPointer<AppUpdateChecker>(this), manifest, generation, token]() -> QCoro::Task<void> {
            if (!self || !self->isCurrent(generation))
                co_return;
            co_await self->performUpdate(manifest, generation, token);
        }));
}

void AppUpdateChecker::cancelUpdate()
{
    // The installer cannot be stopped once it runs: cancelling then would only publish an
    // idle state that is not true while the copy goes on.
    if (m_installer.kind() == UpdateInstallerState::Kind::installing)
        return;
    // Superseding comes before the idle state: the old task is stale by then, so the error its
    // cancel raises cannot replace idle with a failure.
    supersedeTask();
    m_installerTask.reset();
    setInstaller(UpdateInstallerState::idle());
}

void AppUpdateChecker::resetInstaller()
{
    // Refused during an install as in cancelUpdate, so that idle does not hide a copy still going
    // on.
    if (m_installer.kind() == UpdateInstallerState::Kind::installing)
        return;
    m_installerTask.reset();
    setInstaller(UpdateInstallerState::idle());
}

void AppUpdateChecker::applyDownloadProgress(std::optional<double> fraction)
{
    // Progress that arrives once the state has moved on is dropped; otherwise it would turn
    // verifying back into downloading.
    if (m_installer.kind() != UpdateInstallerState::Kind::downloading)
        return;
    setInstaller(UpdateInstallerState::downloading(fraction));
}

// What one download leaves behind: the image beside its final place (removed by its
// destructor on every way out until it is placed), the sink that writes it, and the first
// digest, computed on a worker while the bytes arrive.
struct AppUpdateChecker::ImageDownload
{
    QString folder;
    // Declared before the sink and the digest because members are destroyed in reverse order: the
    // sink writes to this file and the digest holds its handle, so both must go first.
    std::unique_ptr<QTemporaryFile> image;
    std::unique_ptr<UpdateImageSink> sink;
    std::optional<StreamingImageDigest> streamed;
};

// Runs the steps in order. A step that returns false has either published its own outcome or found
// itself stale, so nothing is left to do here; errors that are thrown are published in the one
// handler below. The arguments are taken by value because the coroutine needs them across its
// suspensions.
QCoro::Task<void> AppUpdateChecker::performUpdate(AppUpdateManifest manifest, quint64 generation,
                                                  Async::CancellationToken token)
{
    const QPointer<AppUpdateChecker> self(this);
    // After every suspension: the checker may be gone, or this task replaced.
    const auto current = [&self, generation] { return self && self->isCurrent(generation); };

    const std::optional<QUrl> address = m_endpoint.isAllowedUpdateURL(manifest.downloadURL);
    if (!address) {
        setInstaller(UpdateInstallerState::failed(L10n::tr(QStringLiteral("update.error.untrusted_url"))));
        co_return;
    }
    // Tested before any request: without a usable digest the image could not be verified, so it is
    // not downloaded at all.
    const std::optional<QString> expected = expectedDigest(manifest.sha256);
    if (!expected) {
        m_problems->reportProblem(ProblemCode::updateManifestInvalid, QStringLiteral("sha256"), VELTRANE_HERE);
        setInstaller(UpdateInstallerState::failed(L10n::tr(QStringLiteral("update.error.no_checksum"))));
        co_return;
    }

    // Lives in this coroutine's frame, which waits for the steps below, so the references they
    // take stay valid while they are suspended.
    ImageDownload download{downloadsFolder(), nullptr, nullptr, std::nullopt};
    try {
        if (!co_await receiveImage(download, *address, generation, token))
            co_return;
        if (!co_await verifyReceivedImage(download, *expected, generation, token))
            co_return;
        const QString placed = placeImage(download, *address);
        co_await handOverImage(placed, *expected, manifest.version, generation, token);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // After cancelUpdate or a newer download the generation has moved on, and the task ends
        // here silently. A cancellation that gets past this test came from elsewhere and is shown
        // as idle rather than as a failure.
        if (!current())
            co_return;
        setInstaller(isCancellation(error) ? UpdateInstallerState::idle()
                                           : UpdateInstallerState::failed(downloadFailureText(error)));
    }
}

QCoro::Task<bool> AppUpdateChecker::receiveImage(ImageDownload& download, const QUrl& address, quint64 generation,
                                                 Async::CancellationToken token)
{
    const QPointer<AppUpdateChecker> self(this);
    // Beside its final place, so that placing it is a rename on one file system.
    if (!QDir().mkpath(download.folder))
        throw std::system_error(EACCES, std::generic_category());
    // Qt replaces the six X with random characters, so the name does not clash with a file left by
    // another run.
    download.image = std::make_unique<QTemporaryFile>(
        QDir(download.folder).filePath(QStringLiteral(".Veltrane-update-XXXXXX.part")));
    if (!download.image->open())
        throw std::system_error(EACCES, std::generic_category());
    // Should the digest fall behind the network, it reads the rest back from the image.
    download.streamed.emplace(StreamingImageDigest::defaultMaximumPendingBytes, download.image->handle());

    TrustedRequest::Options options;
    options.tls = m_tls;
    options.idleLimit = std::chrono::milliseconds(downloadIdleTimeoutMs);
    // Only the idle limit bounds a download; this is a backstop for a trickle.
    options.totalLimit = std::chrono::hours(12);
    // Called with the head of the answer, before the body is stored. Capturing the download by
    // reference is sound because performUpdate keeps it while it waits for this request.
    options.sink = [&download, self, generation](const TrustedRequest::Answer& head) -> QIODevice* {
        // The body of a refused answer is not worth a write.
        if (head.status && !head.isSuccess())
            return nullptr;
        download.sink = std::make_unique<UpdateImageSink>(
            *download.image, head.contentLength(),
            [self, generation](std::optional<double> fraction) {
                // The generation has to be tested here, since applyDownloadProgress looks only at
                // the kind of state: a replacement download is in the downloading state too and
                // would take over the old one's fraction.
                if (self && self->isCurrent(generation))
                    self->applyDownloadProgress(fraction);
            },
            [&download](const char* data, qint64 size) { download.streamed->append(data, size); });
        return download.sink.get();
    };
    auto request = TrustedRequest::get(m_network, address, UpdateRedirectGuard(m_endpoint), std::move(options), token);
    const TrustedRequest::Answer answer = co_await std::move(request);
    if (!self || !self->isCurrent(generation))
        co_return false;

    // The address that finally answered is held to the same rule as the one in the manifest.
    if (!answer.url.isEmpty() && !m_endpoint.isAllowedUpdateURL(answer.url)) {
        setInstaller(UpdateInstallerState::failed(L10n::tr(QStringLiteral("update.error.untrusted_url"))));
        co_return false;
    }
    // A redirect the guard refused ends the download here; where it pointed decides the
    // text, since the image would have come from there.
    if (const std::optional<QUrl> target = refusedRedirectTarget(answer);
        target && !m_endpoint.isAllowedUpdateURL(*target)) {
        setInstaller(UpdateInstallerState::failed(L10n::tr(QStringLiteral("update.error.untrusted_url"))));
        co_return false;
    }
    // This has to follow the redirect test: a refused 302 is not a success either and would
    // otherwise show as a plain HTTP error. A 302 to an allowed address that was not followed does
    // end here.
    if (answer.status && !answer.isSuccess()) {
        const QString http = L10n::tr(QStringLiteral("update.error.http %lld"), *answer.status);
        setInstaller(UpdateInstallerState::failed(L10n::tr(QStringLiteral("update.error.download %@"), http)));
        co_return false;
    }
    // Bytes still in the file object's buffer are invisible to a reader that uses the handle or
    // opens the file by name, as the digests do, so they must reach the file before verification.
    if (!download.image->flush())
        throw std::system_error(EIO, std::generic_category());
    token.throwIfCancelled();
    co_return true;
}

QCoro::Task<bool> AppUpdateChecker::verifyReceivedImage(ImageDownload& download, const QString& expected,
                                                        quint64 generation, Async::CancellationToken token)
{
    const QPointer<AppUpdateChecker> self(this);
    const auto current = [&self, generation] { return self && self->isCurrent(generation); };
    setInstaller(UpdateInstallerState::verifying());

    std::optional<QString> downloadedDigest = co_await Async::await(download.streamed->finish(), token);
    if (!current())
        co_return false;
    if (!downloadedDigest) {
        // The stream fell behind the network and gave up: hash the file instead.
        downloadedDigest = co_await Async::await(m_digester->sha256Hex(download.image->fileName()), token);
        if (!current())
            co_return false;
    }
    token.throwIfCancelled();
    // Nothing has to be deleted here: the image is still a temporary file and is removed when
    // performUpdate ends.
    if (*downloadedDigest != expected) {
        m_problems->reportProblem(ProblemCode::updateInstallerDigestMismatch, QStringLiteral("download"),
                                  VELTRANE_HERE);
        setInstaller(UpdateInstallerState::failed(L10n::tr(QStringLiteral("update.error.checksum"))));
        co_return false;
    }
    co_return true;
}

QString AppUpdateChecker::placeImage(ImageDownload& download, const QUrl& address)
{
    // Asking for the name gives the file one: until then it may have none at all.
    const QString temporaryPath = download.image->fileName();
    download.image->close();
    const QString placed =
        UpdateImagePlacement::place(temporaryPath, download.folder, UpdateImagePlacement::fileName(address));
    // Switched off only once the file has its final place. If placing throws, the object still
    // owns the temporary file and removes it.
    download.image->setAutoRemove(false);
    download.image.reset();
    return placed;
}

// From here on the image is an ordinary file that no destructor removes. The strings are held by
// value for the suspensions below.
QCoro::Task<void> AppUpdateChecker::handOverImage(QString placed, QString expected, QString version, quint64 generation,
                                                  Async::CancellationToken token)
{
    const QPointer<AppUpdateChecker> self(this);
    const auto current = [&self, generation] { return self && self->isCurrent(generation); };

    // Install in place when the application can replace itself, else leave the verified
    // image to the user.
    if (m_installerService.installLocationProblem()) {
        setInstaller(UpdateInstallerState::ready(placed, true));
        m_revealer.reveal(placed);
        co_return;
    }
    // Again, right before the installer: the file has lain in a folder the user owns.
    const QString placedDigest = co_await Async::await(m_digester->sha256Hex(placed), token);
    if (!current())
        co_return;
    token.throwIfCancelled();
    if (placedDigest != expected) {
        // Unlike after the first digest test, the file is no longer temporary and has to be
        // deleted explicitly. The word in the report tells the two tests apart.
        QFile::remove(placed);
        m_problems->reportProblem(ProblemCode::updateInstallerDigestMismatch, QStringLiteral("premount"),
                                  VELTRANE_HERE);
        setInstaller(UpdateInstallerState::failed(L10n::tr(QStringLiteral("update.error.checksum"))));
        co_return;
    }

    // Published before the wait because cancelUpdate and resetInstaller go by this state to
    // refuse.
    setInstaller(UpdateInstallerState::installing());
    // Once entered, the install runs to its end: a cancel meanwhile is refused, and a
    // started swap still needs the application to quit.
    std::exception_ptr installFailure;
    try {
        co_await m_installerService.install(placed, version);
    } catch (...) {
        // Kept for later instead of being handled here, so that the test for a living checker
        // comes first after success and failure alike.
        installFailure = std::current_exception();
    }
    // Only the checker's existence is tested, not the generation: a finished install leads to
    // quitting even if the task has become stale meanwhile.
    if (!self)
        co_return;
    if (!installFailure) {
        m_quitter.quitForUpdate();
        co_return;
    }
    try {
        std::rethrow_exception(installFailure);
    } catch (const AppUpdateInstallError& rejected) {
        // Reported before the staleness test, so a rejected install is recorded even when its
        // state is no longer published.
        VELTRANE_REPORT_DEFECT(*m_problems, rejected);
        if (!current())
            co_return;
        setInstaller(UpdateInstallerState::failed(
            L10n::tr(QStringLiteral("update.install.error.wrapper %@"), rejected.errorDescription())));
        m_revealer.reveal(placed);
    } catch (...) {
        if (!current())
            co_return;
        // Inside this handler the current exception is the install failure rethrown above. The
        // verified image is kept and shown, so the user still has it after the failure.
        setInstaller(UpdateInstallerState::failed(L10n::tr(QStringLiteral("update.install.error.wrapper %@"),
                                                           describeUpdateError(std::current_exception()))));
        m_revealer.reveal(placed);
    }
}
