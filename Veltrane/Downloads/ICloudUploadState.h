#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

// What the iCloud Drive copy is doing, as the settings show it. This system sets idle,
// copying, completed and failed; uploading and waitingForUpload exist for a drive that
// reports its own upload.
class ICloudUploadState
{
public:
    enum class Kind { uploading, completed, failed, idle, copying, waitingForUpload };

    ICloudUploadState() = default; // idle

    static ICloudUploadState uploading(double fractionCompleted);
    static ICloudUploadState completed(const QUrl& fileURL);
    static ICloudUploadState failed(const QString& description);
    static ICloudUploadState idle() { return ICloudUploadState(); }
    static ICloudUploadState copying() { return ICloudUploadState(Kind::copying); }
    static ICloudUploadState waitingForUpload() { return ICloudUploadState(Kind::waitingForUpload); }

    Kind kind() const { return m_kind; }
    double fractionCompleted() const { return m_fraction; }      // uploading
    const QUrl& fileURL() const { return m_fileURL; }            // completed
    const QString& description() const { return m_description; } // failed

    // Same case and, for uploading, fractions less than 0.001 apart; for completed the same
    // URL; for failed the same text.
    friend bool operator==(const ICloudUploadState& a, const ICloudUploadState& b);

private:
    explicit ICloudUploadState(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::idle;
    double m_fraction = 0;
    QUrl m_fileURL;
    QString m_description;
};

Q_DECLARE_METATYPE(ICloudUploadState)
