/*
 * Writes a resume record as compact JSON and reads it back strictly. decode() checks the size, the
 * syntax and the format marker before the fields, and the first check that fails refuses the whole
 * record. encode() checks nothing itself, so a record that breaks the rules, such as one with a
 * negative byte count, is written but refused when it is read.
 */
#include "Downloads/DownloadResumeRecord.h"

#include "Downloads/TransferFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

constexpr QLatin1StringView formatKey("format");
constexpr QLatin1StringView formatValue("veltrane.resume.1");
constexpr QLatin1StringView originalKey("originalURL");
constexpr QLatin1StringView currentKey("currentURL");
constexpr QLatin1StringView partialKey("partial");
constexpr QLatin1StringView bytesKey("bytes");
constexpr QLatin1StringView validatorKey("validator");
constexpr QLatin1StringView folderKey("folder");

// Integers beyond this are not exact in a JSON number.
constexpr double largestExactInteger = 9007199254740992.0;

// No value means the record is refused, while an empty QUrl is a real answer, given only for empty
// text when allowEmpty is set. A missing key is not a string, so it is refused even then.
std::optional<QUrl> readURL(const QJsonValue& value, bool allowEmpty)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty())
        return allowEmpty ? std::optional<QUrl>(QUrl()) : std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    // In the form encode() writes: a URL read in another spelling of the same address (a
    // '#' inside the fragment, say, which is written as %23) is the same record again when
    // it is written and read back.
    const QUrl canonical(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!canonical.isValid())
        return std::nullopt;
    return canonical;
}

} // namespace

bool DownloadResumeRecord::isUsableValidator(const QByteArray& value)
{
    if (value.size() > maximumValidatorSize)
        return false;
    for (const char c : value) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
        // where it is unsigned, they fail the second.
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

QByteArray DownloadResumeRecord::encode() const
{
    QJsonObject object;
    object.insert(formatKey, formatValue);
    object.insert(originalKey, originalURL.toString(QUrl::FullyEncoded));
    object.insert(currentKey, currentURL.isEmpty() ? QString() : currentURL.toString(QUrl::FullyEncoded));
    object.insert(partialKey, partialName);
    object.insert(bytesKey, double(bytesOnDisk));
    // Latin-1 maps each byte to one character, so decode() can get the same bytes back.
    object.insert(validatorKey, QString::fromLatin1(validator));
    if (!folder.isEmpty())
        object.insert(folderKey, folder);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<DownloadResumeRecord> DownloadResumeRecord::decode(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > maximumEncodedSize)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing marker, or one that is not a string, reads as empty text and is refused here too.
    if (object.value(formatKey).toString() != formatValue)
        return std::nullopt;

    DownloadResumeRecord record;
    const std::optional<QUrl> original = readURL(object.value(originalKey), false);
    const std::optional<QUrl> current = readURL(object.value(currentKey), true);
    if (!original || !current)
        return std::nullopt;
    record.originalURL = *original;
    record.currentURL = *current;

    const QJsonValue partial = object.value(partialKey);
    if (!partial.isString() || !TransferFolder::isPartialName(partial.toString()))
        return std::nullopt;
    record.partialName = partial.toString();

    const QJsonValue bytes = object.value(bytesKey);
    if (!bytes.isDouble())
        return std::nullopt;
    const double count = bytes.toDouble();
    // The negated comparison also catches NaN. The range is tested before the cast, because
    // converting a double that does not fit qint64 is undefined. A fraction fails the last test:
    // 1.5 becomes 1, which differs.
    if (!(count >= 0) || count > largestExactInteger || count != double(qint64(count)))
        return std::nullopt;
    record.bytesOnDisk = qint64(count);

    const QJsonValue validator = object.value(validatorKey);
    if (!validator.isString())
        return std::nullopt;
    const QString text = validator.toString();
    const QByteArray latin = text.toLatin1();
    // toLatin1() replaces characters it cannot hold, so the text is converted back and compared. A
    // euro sign would come back as another character, and the record is refused instead of keeping
    // an altered validator.
    if (QString::fromLatin1(latin) != text || !isUsableValidator(latin))
        return std::nullopt;
    record.validator = latin;

    // Older records have none: their partial file is in the transfer folder.
    const QJsonValue folder = object.value(folderKey);
    if (!folder.isUndefined()) {
        if (!folder.isString())
            return std::nullopt;
        const QString path = folder.toString();
        // A relative path would depend on the working directory, and a null character would cut
        // the path short in system calls that take C strings. Empty text is accepted and means the
        // same as a missing key.
        if (!path.isEmpty() && (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))))
            return std::nullopt;
        record.folder = path;
    }
    return record;
}
