/*
 * Describes a bundle in two passes: a directory walk that screens and collects the entries, then a
 * hashing loop over the sorted list. The first entry that cannot be described or read ends the
 * work, so a result carries either the complete text or a problem. A folder without files gives
 * empty text and still counts as valid.
 */
#include "Update/BundleManifest.h"

#include "Update/UpdateImageDigester.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

BundleManifest refused(const QString& problem)
{
    return BundleManifest{{}, problem};
}

} // namespace

BundleManifest BundleManifest::compose(const QString& bundlePath)
{
    const QDir bundle(bundlePath);
    // The slash limits the skip to what lies below the signature folder: a sibling such as
    // Contents/SignatureOld is still listed.
    const QString skipped = QLatin1String(signatureFolder) + QLatin1Char('/');
    QList<std::pair<QByteArray, QString>> files; // relative path (UTF-8), absolute path
    QDirIterator entries(bundlePath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString relative = bundle.relativeFilePath(entry.filePath());
        if (relative == QLatin1String(signatureFolder) || relative.startsWith(skipped))
            continue;
        if (relative.contains(QLatin1Char('\n')))
            return refused(QStringLiteral("unsupported name: ") + relative.section(QLatin1Char('\n'), 0, 0));
        if (entry.isSymLink() || !(entry.isDir() || entry.isFile()))
            return refused(QStringLiteral("unsupported entry: ") + relative);
        if (entry.isFile())
            files.append({relative.toUtf8(), entry.filePath()});
    }
    // The directory walk promises no order, while the verifier compares whole texts, so the lines
    // need one fixed order. Comparing bytes keeps it independent of locale: "Zebra" sorts before
    // "apple".
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    BundleManifest manifest;
    for (const auto& [relative, absolute] : std::as_const(files)) {
        QString digest;
        try {
            digest = UpdateImageDigester::computeSha256Hex(absolute);
        } catch (const std::exception&) {
            return refused(QStringLiteral("unreadable file: ") + QString::fromUtf8(relative));
        }
        manifest.text += digest.toLatin1() + "  " + relative + '\n';
    }
    return manifest;
}
