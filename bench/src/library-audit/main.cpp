// Makes stand-in firmware files, or audits a folder of them with FirmwareLibraryAuditor
// against a catalogue built from `sha256sum` output, as the library page would: records in
// name order, one device listing every file with its size and digest, the live verifier.
//   library-audit-bench generate <folder> <count> <bytes>
//   library-audit-bench audit <folder> <sha256sum output>
// The audit prints its summary and fails unless every file verified.
#include "Downloads/FirmwareFileOperations.h"
#include "Library/FirmwareLibraryAuditor.h"
#include "Library/LiveFirmwareFileVerifier.h"
#include "Support/Fixtures/IPSWFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

int generate(const QString& folder, int count, qint64 bytes)
{
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/iPhone15,%2_17.1_21B80_Restore.ipsw").arg(folder).arg(i + 1);
        if (!IPSWFixture::write(path, bytes, quint64(i + 1), IPSWFixture::Digests::skip)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
    }
    return 0;
}

int audit(QCoreApplication& app, const QString& folder, const QString& digestsFile)
{
    QFile digests(digestsFile);
    if (!digests.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(digestsFile));
        return 2;
    }
    IPSWDevice device;
    device.name = QStringLiteral("Bench");
    device.identifier = QStringLiteral("iPhone15,2");
    // The firmware list is optional and starts out absent; it has to exist before the loop appends
    // to it.
    device.firmwares.emplace();
    QList<LocalFirmwareRecord> records;
    while (!digests.atEnd()) {
        // "<sha256>  <path>" (or " *<path>" in binary mode)
        const QString line = QString::fromUtf8(digests.readLine()).trimmed();
        // The digest takes positions 0 to 63, a space 64 and the mode mark 65, so the name starts
        // at 66 and a usable line has at least 67 characters. Blank and shorter lines are passed
        // over.
        if (line.size() < 67 || line.at(64) != u' ')
            continue;
        // Only the file name is kept from the listed path, and it is looked up in the given
        // folder. A line for "/data/a.ipsw" audited in "/tmp/b" means "/tmp/b/a.ipsw", so the sums
        // may have been taken elsewhere.
        const QFileInfo inFolder(QDir(folder).filePath(QFileInfo(line.mid(66)).fileName()));
        LocalFirmwareRecord record;
        record.id = inFolder.absoluteFilePath();
        record.fileName = inFolder.fileName();
        record.location = QUrl::fromLocalFile(record.id);
        record.fileSize = inFolder.size();
        records.append(record);

        IPSWFirmware firmware;
        firmware.identifier = device.identifier;
        firmware.version = QStringLiteral("17.1");
        firmware.buildid = QStringLiteral("21B80");
        firmware.filename = record.fileName;
        // The expected size is the one just read from disk, so it agrees with the record by
        // construction; the digest is the value that comes from outside.
        firmware.filesize = record.fileSize;
        firmware.sha256sum = line.left(64);
        firmware.isSigned = true;
        device.firmwares->append(firmware);
    }
    // With no records, zero verified would equal zero expected and the audit would count as a
    // success.
    if (records.isEmpty()) {
        std::fprintf(stderr, "no files listed in %s\n", qPrintable(digestsFile));
        return 2;
    }

    FirmwareLibraryAuditor auditor(std::make_shared<LiveFirmwareFileVerifier>(FirmwareFileOperations::live()),
                                   FirmwareLibraryAuditor::liveFilesInFlight);
    QElapsedTimer timer;
    // Connected before the start so that no change is missed. A change that leaves no summary is
    // ignored, and the loop ends at the first one that brings a result.
    QObject::connect(&auditor, &FirmwareLibraryAuditor::summaryChanged, &app, [&] {
        if (auditor.summary())
            app.quit();
    });
    timer.start();
    auditor.start(records, {device});
    app.exec();
    const LibraryAuditSummary summary = auditor.summary().value_or(LibraryAuditSummary{});
    std::fprintf(stderr, "audited %d files, %lld bytes, in %.3f s: %d verified, %d problems, %d unverifiable\n",
                 int(records.size()), static_cast<long long>(summary.bytesRead), double(timer.nsecsElapsed()) / 1e9,
                 summary.verified, summary.problems, summary.unverifiable);
    // Compared with the number of records, so both problems and unverifiable files count as
    // failure: 9 verified out of 10 returns 1.
    return summary.verified == records.size() ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("generate"))
        return generate(arguments.at(2), arguments.at(3).toInt(), arguments.at(4).toLongLong());
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("audit"))
        return audit(app, arguments.at(2), arguments.at(3));
    std::fprintf(stderr,
                 "usage: library-audit-bench generate <folder> <count> <bytes> | audit <folder> <sha256sums>\n");
    return 2;
}
