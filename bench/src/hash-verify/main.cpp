// Makes a stand-in firmware file, or verifies one with verifyFirmwareFile as the library
// audit would (size, ZIP signature and SHA-256 on the verification pool, awaited from the
// main thread), printing the computed digest.
//   hash-verify-bench generate <file> <bytes>
//   hash-verify-bench verify <file> <sha256> <bytes>
#include "Downloads/FirmwareFileVerification.h"
#include "Support/Fixtures/IPSWFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <cstdio>
#include <exception>

namespace {

QCoro::Task<void> verify(QUrl file, FirmwareIntegrityExpectation expectation, int* status)
{
    QElapsedTimer timer;
    timer.start();
    try {
        auto verification =
            FirmwareFileVerification::verifyFirmwareFile(file, expectation, {}, FirmwareFileOperations::live());
        const FirmwareVerificationResult result = co_await std::move(verification);
        std::printf("%s\n", qPrintable(result.digest.value_or(QString())));
        std::fprintf(stderr, "verified %lld bytes in %.3f s\n", static_cast<long long>(result.fileSize),
                     double(timer.nsecsElapsed()) / 1e9);
        *status = 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "verification failed: %s\n", error.what());
        *status = 1;
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("generate")) {
        const std::optional<IPSWFixture> fixture =
            IPSWFixture::write(arguments.at(2), arguments.at(3).toLongLong(), 1, IPSWFixture::Digests::skip);
        if (!fixture) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments.at(2)));
            return 2;
        }
        return 0;
    }
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("verify")) {
        int status = 2;
        const FirmwareIntegrityExpectation expectation(arguments.at(3), std::nullopt, arguments.at(4).toLongLong());
        verify(QUrl::fromLocalFile(arguments.at(2)), expectation, &status);
        app.exec();
        return status;
    }
    std::fprintf(stderr, "usage: hash-verify-bench generate <file> <bytes> | verify <file> <sha256> <bytes>\n");
    return 2;
}
