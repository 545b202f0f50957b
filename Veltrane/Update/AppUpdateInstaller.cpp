/*
 * Installs an update from a disk image as a chain in which each step feeds the next: the mount
 * point leads to the application in it, that to a staged copy, and that to the swap script. The
 * steps are static and share no state but the Configuration passed to them and the files on disk.
 * A step that fails removes what it made itself, while install() detaches the image for all steps
 * after attach(). Once the script has started, the staging folder and the mount are left to it.
 */
#include "Update/AppUpdateInstaller.h"

#include "Diagnostics/AppVersion.h"
#include "Diagnostics/VersionOrder.h"
#include "Platform/BundleInfo.h"
#include "Platform/CodeSignatureVerifying.h"
#include "Platform/PropertyListStrings.h"
#include "Support/Async/AwaitFuture.h"
#include "Support/Async/AwaitProcess.h"
#include "Update/BundleSignatureVerifier.h"
#include "Update/ReadBuffer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/statvfs.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <system_error>

namespace {

// The random UUID keeps names from separate runs apart, so callers don't test whether the name is
// taken. With prefix "ipsw-update-swap-" and suffix ".sh" the result is
// "ipsw-update-swap-<UUID>.sh", the UUID in upper case and without braces.
QString freshName(const char* prefix, const char* suffix = "")
{
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1String(suffix);
}

// The test for an empty name matters: QDir("") means the working directory, which would then be
// deleted with everything in it. A failed removal is ignored, so the error that led here is the
// one reported.
void removeQuietly(const QString& folder)
{
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

// How a tool run ended.
struct ToolRun
{
    bool started = false;
    int exitCode = -1;
    bool crashed = false;
    // Set only when the program could not be started; the exit code then keeps its -1.
    QString launchError;

    bool succeeded() const { return started && !crashed && exitCode == 0; }
};

// Runs `program` with `arguments`, standard input and output on the null device, standard
// error into `errors` (none: the null device as well), and waits for it without a limit.
QCoro::Task<ToolRun> runTool(QString program, QStringList arguments, std::shared_ptr<ReadBuffer> errors)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // The buffer is shared with the connected lambda and filled while the tool runs, so the caller
    // can read it after this coroutine has ended.
    if (errors) {
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [&process, errors] { errors->append(process.readAllStandardError()); });
    } else {
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    process.start();
    co_await Async::await(&process, {});
    ToolRun run;
    // A program that never started has no exit status to read, so this is tested first and returns
    // with `started` still false.
    if (process.error() == QProcess::FailedToStart) {
        run.launchError = process.errorString();
        co_return run;
    }
    // Collects what arrived after the last readyRead signal, then cuts the connection, whose
    // lambda refers to the local process.
    if (errors) {
        errors->append(process.readAllStandardError());
        QObject::disconnect(&process, &QProcess::readyReadStandardError, nullptr, nullptr);
    }
    run.started = true;
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    co_return run;
}

// The bytes as UTF-8, or the empty text when they are not valid UTF-8.
QString strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error: bytes ending in a lone 0xC3
    // give the empty text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() works lazily. Storing the result as a QString does the decoding, so hasError() has
    // an answer only after this line.
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

AppUpdateInstaller::Configuration AppUpdateInstaller::Configuration::live()
{
    const BundleInfo& bundle = BundleInfo::main();
    Configuration configuration;
    configuration.installedBundle = bundle.bundlePath();
    configuration.bundleIdentifier = bundle.identifier();
    configuration.runningVersion = AppVersion::currentVersion();
    if (!bundle.bundlePath().isEmpty()) {
        // For /Applications/Veltrane.app running
        // /Applications/Veltrane.app/Contents/MacOS/Veltrane this gives Contents/MacOS/Veltrane. A
        // path that starts with ".." lies outside the bundle, and the default from the header
        // stays.
        const QString relative = QDir(bundle.bundlePath()).relativeFilePath(QCoreApplication::applicationFilePath());
        if (!relative.startsWith(QLatin1String("..")))
            configuration.executable = relative;
    }
#ifndef Q_OS_MACOS
    // The image tools' stand-ins sit beside the executable.
    const QString folder = QCoreApplication::applicationDirPath();
    if (!folder.isEmpty()) {
        configuration.tools.hdiutil = QDir(folder).filePath(QLatin1String(imageToolStandIn));
        configuration.tools.ditto = QDir(folder).filePath(QLatin1String(copyToolStandIn));
    }
#endif
    configuration.verifier = std::make_shared<BundleSignatureVerifier>(BundleSignatureVerifier::builtInKeys());
    configuration.teamIdentifier = BundleSignatureVerifier::builtInTeamIdentifier();
    configuration.temporaryFolder = QDir::tempPath();
    configuration.processId = QCoreApplication::applicationPid();
    return configuration;
}

AppUpdateInstaller::AppUpdateInstaller(Configuration configuration) : m_configuration(std::move(configuration)) {}

std::optional<AppUpdateInstallError> AppUpdateInstaller::installLocationProblem()
{
    return installLocationProblem(m_configuration);
}

// Asks the file system without changing anything, so it can run before an update is offered as
// well as at the start of install(). The first problem found is the answer; none means the
// bundle's folder can take the staging folder.
std::optional<AppUpdateInstallError> AppUpdateInstaller::installLocationProblem(const Configuration& configuration)
{
    const QString bundle = configuration.installedBundle;
    // A program started from a build folder has no bundle to replace.
    if (bundle.isEmpty() || !QFileInfo(bundle).isAbsolute())
        return AppUpdateInstallError::notInstalledInApplications(
            bundle.isEmpty() ? QCoreApplication::applicationFilePath() : bundle);
    const QString parent = QFileInfo(bundle).absolutePath();
    const QByteArray parentName = QFile::encodeName(parent);
    struct statvfs volume{};
    // Comes before the access() test, which fails on a read-only volume too and would report
    // destinationNotWritable instead. If statvfs() itself fails, the decision falls to access().
    if (::statvfs(parentName.constData(), &volume) == 0 && (volume.f_flag & ST_RDONLY))
        return AppUpdateInstallError::notInstalledInApplications(bundle);
    // The folder is tested and not the bundle, because adding the staging folder and exchanging
    // the bundle both change the folder's entries.
    if (::access(parentName.constData(), W_OK) != 0)
        return AppUpdateInstallError::destinationNotWritable(parent);
    // Caught here before any work is done; startSwapScript() asks the finished script again
    // through isQuotable().
    if (bundle.contains(QLatin1Char('\'')))
        return AppUpdateInstallError::unsupportedPath();
    return std::nullopt;
}

QCoro::Task<void> AppUpdateInstaller::install(QString diskImage, QString expectedVersion)
{
    // A copy: the steps below outlive a suspension, and the installer may not.
    const Configuration configuration = m_configuration;
    // Thrown before the image is attached, so there is nothing to undo yet.
    if (const std::optional<AppUpdateInstallError> problem = installLocationProblem(configuration))
        throw *problem;
    const QString mountPoint = co_await attach(configuration, diskImage);

    // C++ forbids co_await inside a catch handler, and detaching is awaited. The exception is
    // therefore kept here and thrown again after the detach.
    std::exception_ptr failure;
    try {
        const QString app = locateApp(mountPoint);
        // The identity is read from the mounted image, before the long copy; the signature is
        // checked afterwards on the copy, which is what gets installed.
        verifyIdentity(configuration, app, expectedVersion);
        const QString staged = co_await stageCopy(configuration, app, configuration.installedBundle);
        startSwapScript(configuration, staged, configuration.installedBundle, mountPoint);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the mount is left to undo, since stageCopy() and startSwapScript() remove the staging
    // folder themselves. Without a failure the image stays attached, and the script receives the
    // mount point and the detach tool.
    if (failure) {
        co_await detach(configuration, mountPoint);
        std::rethrow_exception(failure);
    }
}

// The coroutines here take their arguments by value: a reference could outlive its object while
// the coroutine is suspended.
QCoro::Task<QString> AppUpdateInstaller::attach(Configuration configuration, QString diskImage)
{
    const QString mountPoint = QDir(configuration.temporaryFolder).filePath(freshName("ipsw-update-"));
    QDir().mkpath(mountPoint);
    // Built before the co_await: GCC cannot keep a braced list's temporaries across one.
    const QStringList arguments{QStringLiteral("attach"),      diskImage,
                                QStringLiteral("-mountpoint"), mountPoint,
                                QStringLiteral("-nobrowse"),   QStringLiteral("-readonly"),
                                QStringLiteral("-noverify"),   QStringLiteral("-quiet")};
    const ToolRun run = co_await runTool(configuration.tools.hdiutil, arguments, nullptr);
    if (!run.succeeded()) {
        // Only when nothing was left mounted on it: rmdir refuses a folder that is not empty.
        QDir().rmdir(mountPoint);
        throw AppUpdateInstallError::couldNotMount();
    }
    co_return mountPoint;
}

// Looks at the top level only and matches the suffix "app" exactly, so a link named "Applications"
// beside Veltrane.app doesn't count. Two matches throw with the count 2 instead of picking one.
// QDir::System also lists broken links, which verifyIdentity() then turns down as not being a
// folder.
QString AppUpdateInstaller::locateApp(const QString& volume)
{
    const QFileInfoList entries =
        QDir(volume).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList apps;
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() == QLatin1String("app"))
            apps.append(entry.absoluteFilePath());
    }
    if (apps.isEmpty())
        throw AppUpdateInstallError::noAppInImage();
    if (apps.size() > 1)
        throw AppUpdateInstallError::ambiguousImageContents(apps.size());
    return apps.first();
}

void AppUpdateInstaller::verifyIdentity(const Configuration& configuration, const QString& app,
                                        const QString& expectedVersion)
{
    if (!QFileInfo(app).isDir())
        throw AppUpdateInstallError::noAppInImage();
    const std::optional<QHash<QString, QString>> values =
        readPropertyListStrings(QDir(app).filePath(QStringLiteral("Contents/Info.plist")));
    if (!values)
        throw AppUpdateInstallError::noAppInImage();
    // Keeps a missing key apart from an empty value: missing becomes nullopt, which equals the
    // configured identifier only when that is nullopt too.
    const auto identifier = values->find(QStringLiteral("CFBundleIdentifier"));
    const std::optional<QString> found =
        identifier == values->cend() ? std::nullopt : std::optional<QString>(identifier.value());
    if (found != configuration.bundleIdentifier)
        throw AppUpdateInstallError::wrongBundleIdentifier();
    const QString version = values->value(QStringLiteral("CFBundleShortVersionString"));
    // An empty expectation must not count as a match, or an image without a version would pass as
    // "" == "". With 2.3.0 running, an image at 2.3.0 passes only if 2.3.0 was announced, 2.4.0
    // passes whatever was announced, and 2.2.0 unannounced is refused.
    const bool expected = !expectedVersion.isEmpty() && version == expectedVersion;
    if (!expected && !isVersion(version, configuration.runningVersion))
        throw AppUpdateInstallError::notNewer(version);
}

QCoro::Task<QString> AppUpdateInstaller::stageCopy(Configuration configuration, QString app, QString installed)
{
    const QFileInfo installedInfo(installed);
    // A sibling of the installed bundle, in the folder installLocationProblem() found writable.
    // For /Applications/Veltrane.app it is /Applications/.veltrane-update-<UUID>.
    const QString staging = QDir(installedInfo.absolutePath()).filePath(freshName(".veltrane-update-"));
    // The error_code overload reports through its argument, so a failure leaves as stagingFailed
    // and not as a filesystem exception.
    std::error_code created;
    std::filesystem::create_directories(QFile::encodeName(staging).toStdString(), created);
    if (created)
        throw AppUpdateInstallError::stagingFailed(QString::fromStdString(created.message()));
    // Named after the installed bundle, not after the application in the image, so a renamed
    // bundle keeps its name through the update.
    const QString staged = QDir(staging).filePath(installedInfo.fileName());

    const auto errors = std::make_shared<ReadBuffer>();
    // The copy carries no resource forks, extended attributes or access control lists; the
    // signature is then checked on the copy in that form.
    const QStringList arguments{QStringLiteral("--norsrc"), QStringLiteral("--noextattr"), QStringLiteral("--noacl"),
                                app, staged};
    const ToolRun run = co_await runTool(configuration.tools.ditto, arguments, errors);
    // Two kinds of failure with different reasons: a tool that didn't start has only the launch
    // error, one that ran and failed has what it wrote to standard error.
    if (!run.started) {
        removeQuietly(staging);
        throw AppUpdateInstallError::stagingFailed(run.launchError);
    }
    if (!run.succeeded()) {
        removeQuietly(staging);
        throw AppUpdateInstallError::stagingFailed(strictUtf8(errors->data()));
    }

    std::exception_ptr rejected;
    try {
        co_await verifySignature(configuration, staged);
    } catch (...) {
        rejected = std::current_exception();
    }
    if (rejected) {
        removeQuietly(staging);
        std::rethrow_exception(rejected);
    }
    co_return staged;
}

QCoro::Task<void> AppUpdateInstaller::verifySignature(Configuration configuration, QString staged)
{
    const std::shared_ptr<const CodeSignatureVerifying> verifier = configuration.verifier;
    // Without a verifier the copy is refused, with the same reason text as a signature that misses
    // the requirement.
    if (!verifier)
        throw AppUpdateInstallError::signatureRejected(QStringLiteral("requirement"));
    const QString requirement = BundleSignatureVerifier::requirementFor(configuration.teamIdentifier);
    constexpr quint32 flags = CodeSignatureVerifying::checkAllArchitectures | CodeSignatureVerifying::checkNestedCode;
    // Made before the co_await: GCC destroys a lambda temporary inside one twice.
    QFuture<std::optional<CodeSignatureRefusal>> check =
        QtConcurrent::run([verifier, staged, requirement] { return verifier->refusal(staged, requirement, flags); });
    const std::optional<CodeSignatureRefusal> refusal = co_await Async::await(std::move(check));
    if (!refusal)
        co_return;
    switch (refusal->stage) {
    case CodeSignatureRefusal::Stage::unreadable:
        throw AppUpdateInstallError::signatureRejected(QStringLiteral("unreadable"));
    case CodeSignatureRefusal::Stage::requirement:
        throw AppUpdateInstallError::signatureRejected(QStringLiteral("requirement"));
    // Leaves the switch for the throw below, which prefers the verifier's description and falls
    // back to the number: status 5 without a description reads "OSStatus 5".
    case CodeSignatureRefusal::Stage::validity: break;
    }
    throw AppUpdateInstallError::signatureRejected(
        refusal->description.isEmpty() ? QStringLiteral("OSStatus %1").arg(refusal->status) : refusal->description);
}

SwapScript AppUpdateInstaller::swapScript(const Configuration& configuration, const QString& staged,
                                          const QString& installed, const QString& mountPoint)
{
    SwapScript script;
    script.processId = configuration.processId;
    // Relies on the copy lying directly in the staging folder, as stageCopy() puts it. A staged
    // path of another shape would name the wrong folder here, and startSwapScript() deletes this
    // folder on failure.
    script.staging = QFileInfo(staged).absolutePath();
    script.mountPoint = mountPoint;
    script.installed = installed;
    script.staged = staged;
    script.detachTool = configuration.tools.hdiutil;
    // Points into the installed place, not the staged one, because it is used after the exchange.
    script.relaunch = QDir(installed).filePath(configuration.executable);
    // The default of 1500 polls at 0.2 s each makes 300 s, or five minutes, for the application to
    // quit.
    script.maxPolls = configuration.swapPolls;
    return script;
}

QString AppUpdateInstaller::startSwapScript(const Configuration& configuration, const QString& staged,
                                            const QString& installed, const QString& mountPoint)
{
    const SwapScript script = swapScript(configuration, staged, installed, mountPoint);
    // Always throws, so the code after a call to it runs only when the step succeeded. It removes
    // the staging folder but not the script file, which the later steps delete themselves before
    // calling it.
    const auto fail = [&script](const AppUpdateInstallError& error) {
        removeQuietly(script.staging);
        throw error;
    };
    if (!script.isQuotable())
        fail(AppUpdateInstallError::unsupportedPath());

    const QString path = QDir(configuration.temporaryFolder).filePath(freshName("ipsw-update-swap-", ".sh"));
    // QSaveFile puts the content under its final name only at commit(), so a failed write leaves
    // no partial script at `path`.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.text().toUtf8()) < 0 || !file.commit())
        fail(AppUpdateInstallError::stagingFailed(file.errorString()));
    QFile written(path);
    if (!written.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        const QString reason = written.errorString();
        QFile::remove(path);
        fail(AppUpdateInstallError::stagingFailed(reason));
    }

    QProcess bash;
    bash.setProgram(configuration.tools.bash);
    bash.setArguments({path});
    bash.setStandardInputFile(QProcess::nullDevice());
    bash.setStandardOutputFile(QProcess::nullDevice());
    bash.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so that the script survives the application whose end it waits for. Success means
    // only that bash was started; how the script fares is not known here.
    if (!bash.startDetached()) {
        const QString reason = bash.errorString();
        QFile::remove(path);
        fail(AppUpdateInstallError::stagingFailed(reason));
    }
    return path;
}

// The tool's result is dropped, so a failed detach can't replace the error install() is about to
// rethrow. The -force option detaches the volume even while files on it are open.
QCoro::Task<void> AppUpdateInstaller::detach(Configuration configuration, QString mountPoint)
{
    const QStringList arguments{QStringLiteral("detach"), mountPoint, QStringLiteral("-force"),
                                QStringLiteral("-quiet")};
    co_await runTool(configuration.tools.hdiutil, arguments, nullptr);
}
