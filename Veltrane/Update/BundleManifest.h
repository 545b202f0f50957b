#pragma once

#include <QByteArray>
#include <QString>

// The signed list of a bundle's files. One line per regular file, sorted by its path
// relative to the bundle (byte order of its UTF-8 form): the file's SHA-256 in lower-case
// hex, two spaces, the path and a line feed, the form `sha256sum` prints, so a release can
// be signed with the usual tools. The signature folder itself is left out.
//
// A bundle holding anything but folders and regular files (a symbolic link, a device, a
// pipe) or a path with a line feed has no manifest: such an entry could point outside the
// bundle or change after the check, so it is refused rather than described.
struct BundleManifest
{
    // Where the manifest and its detached signature lie inside a bundle.
    static constexpr const char* signatureFolder = "Contents/Signature";
    static constexpr const char* manifestPath = "Contents/Signature/files.sha256";
    static constexpr const char* signaturePath = "Contents/Signature/files.sha256.sig";

    // The manifest text; empty when `problem` is set.
    QByteArray text;
    // What kept the bundle from being described ("unsupported entry: Contents/lib.so"), or
    // empty.
    QString problem;

    bool isValid() const { return problem.isEmpty(); }

    // Describes the bundle folder at `bundlePath` as it is now. Reads every file: call it
    // off the main thread.
    static BundleManifest compose(const QString& bundlePath);
};
