#pragma once

#include "Platform/ToolPaths.h"
#include "Update/SwapScript.h"
#include "Update/UpdateInstalling.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class CodeSignatureVerifying;

// The live installer. While the application still runs it attaches the update image
// (hdiutil), finds the one application in it, checks that it is this application at the
// announced or a newer version, copies it beside the installed bundle (ditto) and checks
// the copy's signature; then it writes and starts the SwapScript, which replaces the bundle
// once the application has quit. Nothing in the application's folder is moved before the
// script runs, and every failure removes what the install made (staging folder, mount)
// before its AppUpdateInstallError leaves.
//
// The image tools are taken from `tools` and run with exactly the arguments their
// platform forms expect; where a tool is missing the install fails with couldNotMount or
// stagingFailed, and the caller leaves the verified image to the user. The tools are
// awaited without a time limit (a large copy may take long) but not on a blocked thread.
//
// Each step is also callable on its own. Main thread; the signature check runs on a worker.
class AppUpdateInstaller final : public UpdateInstalling
{
public:
    // The stand-ins for hdiutil and ditto on Linux, beside the application's executable
    // (Update/ImageTools): the image is a tar archive that "attach" extracts into a private
    // folder, and the copy keeps modes, links and times.
    static constexpr const char* imageToolStandIn = "veltrane-hdiutil";
    static constexpr const char* copyToolStandIn = "veltrane-ditto";

    struct Configuration
    {
        // The running bundle (absolute path; empty when the program runs from no bundle).
        QString installedBundle;
        // Its identifier; none when it has none (only a bundle without one then matches).
        std::optional<QString> bundleIdentifier;
        // Its version, the reference for "newer".
        QString runningVersion;
        // The program inside a bundle that starts the application, relative to the bundle.
        QString executable = QStringLiteral("Contents/MacOS/Veltrane");
        ToolPaths tools;
        // Checks the staged copy; never one that accepts everything.
        std::shared_ptr<const CodeSignatureVerifying> verifier;
        // The signing team the staged copy's signature must come from.
        QString teamIdentifier;
        // Where the mount point and the swap script go.
        QString temporaryFolder;
        // The process the swap script waits for.
        qint64 processId = 0;
        // How long the swap script waits, in polls of 0.2 s.
        int swapPolls = 1500;

        // The running application: its bundle, identifier and version, the built-in
        // signing key, the system's tools (on Linux the image stand-ins beside the
        // executable) and temporary folder.
        static Configuration live();
    };

    explicit AppUpdateInstaller(Configuration configuration);

    std::optional<AppUpdateInstallError> installLocationProblem() override;
    QCoro::Task<void> install(QString diskImage, QString expectedVersion) override;

    static std::optional<AppUpdateInstallError> installLocationProblem(const Configuration& configuration);

    // Attaches the image at a fresh mount point in the temporary folder and returns it.
    // Throws couldNotMount (the empty mount-point folder is removed again).
    static QCoro::Task<QString> attach(Configuration configuration, QString diskImage);
    // The one ".app" entry at the volume's top level. Throws noAppInImage or
    // ambiguousImageContents.
    static QString locateApp(const QString& volume);
    // Throws noAppInImage, wrongBundleIdentifier or notNewer.
    static void verifyIdentity(const Configuration& configuration, const QString& app, const QString& expectedVersion);
    // Copies the application into a fresh hidden staging folder beside `installed`, under
    // the installed bundle's name, checks the copy's signature and returns the copy's path.
    // Throws stagingFailed or signatureRejected, with the staging folder removed.
    static QCoro::Task<QString> stageCopy(Configuration configuration, QString app, QString installed);
    // Throws signatureRejected.
    static QCoro::Task<void> verifySignature(Configuration configuration, QString staged);
    // Writes the swap script (mode 0700) to the temporary folder, starts it detached with
    // bash and returns its path. Throws unsupportedPath or stagingFailed, with the staging
    // folder removed.
    static QString startSwapScript(const Configuration& configuration, const QString& staged, const QString& installed,
                                   const QString& mountPoint);
    // Detaches the image; never fails.
    static QCoro::Task<void> detach(Configuration configuration, QString mountPoint);

    // The swap script startSwapScript() would write.
    static SwapScript swapScript(const Configuration& configuration, const QString& staged, const QString& installed,
                                 const QString& mountPoint);

private:
    Configuration m_configuration;
};
