/*
 * Keeps user defaults in memory and in a JSON file that several processes may change. Reads
 * compare the file's identity with m_seen and reload only when it differs. A change goes into
 * m_pending, is laid over m_values, and persistLocked() then merges it into the newest file
 * contents under the file lock, so other writers' entries survive. m_pending is emptied only by a
 * successful save and is laid over each reload until then. The methods ending in "Locked", and
 * refreshIfChanged(), rely on the caller holding m_mutex, which also guards the state that const
 * methods refresh.
 */
#include "Platform/JsonFileUserDefaults.h"

#include "Platform/FileLock.h"
#include "Support/Json/JsonNumberScanner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QSet>
#include <QtDebug>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace {

// Types that JSON cannot tell apart are wrapped in an object with one of these as its single key.
// Maps are wrapped too: a stored map whose only key is "data" becomes {"dict": {"data": ...}} and
// cannot be mistaken for bytes.
const QString realTag = QStringLiteral("real");
const QString dataTag = QStringLiteral("data");
const QString dictTag = QStringLiteral("dict");

QJsonValue encodeValue(const QVariant& value);

// Adds no tag itself: the top level of the document is a bare object, and encodeValue() wraps the
// nested maps.
QJsonObject encodeMap(const QVariantMap& map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), encodeValue(it.value()));
    return object;
}

QJsonValue encodeValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    // Passed as a 64-bit integer, since a double would lose the last digit of 9007199254740993.
    case QMetaType::LongLong: return QJsonValue(qint64(value.toLongLong()));
    case QMetaType::QString: return value.toString();
    case QMetaType::Double: {
        const double d = value.toDouble();
        // JSON has no number for NaN or the infinities, so these are spelled as text that
        // decodeValue() knows.
        QJsonValue real;
        if (std::isnan(d))
            real = QStringLiteral("nan");
        else if (d == 0 && std::signbit(d))
            real = QStringLiteral("-0"); // Qt writes -0.0 as 0
        else if (std::isinf(d))
            real = d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
        else
            real = d;
        // The tag keeps the type: 3.0 may be written as 3, and without "real" around it would be
        // read back as an integer.
        return QJsonObject{{realTag, real}};
    }
    case QMetaType::QByteArray: return QJsonObject{{dataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList())
            array.append(encodeValue(item));
        return array;
    }
    case QMetaType::QVariantMap: return QJsonObject{{dictTag, encodeMap(value.toMap())}};
    default:
        // Values are normalised before they are stored, so nothing else arrives here.
        return QJsonValue(QJsonValue::Null);
    }
}

// The literal of each number in a document, by its coding path (JsonNumberScanner::pathKey):
// Qt's parser reads "1.0", "2.50e1" and "-0.0" as the integers 1, 25 and 0, and this
// format tells them by their text.
using NumberLiterals = QHash<QString, QByteArray>;

// Where a value lies in the document, to find its number literal.
struct Place
{
    // When this is null, literal() finds nothing and decoding relies on the number as Qt parsed
    // it.
    const NumberLiterals* literals = nullptr;
    Json::CodingPath path;

    Place member(const QString& key) const
    {
        // Extends a copy, so entries visited in a loop each start from the same parent path.
        Place inner = *this;
        inner.path.append(Json::CodingKey::member(key));
        return inner;
    }
    Place index(qsizetype i) const
    {
        Place inner = *this;
        inner.path.append(Json::CodingKey::index(i));
        return inner;
    }
    std::optional<QByteArray> literal() const
    {
        if (!literals)
            return std::nullopt;
        // The key has to be built by the same pathKey() that parseDocument() uses to fill the
        // table.
        const auto it = literals->constFind(Json::JsonNumberScanner::pathKey(path));
        return it == literals->cend() ? std::nullopt : std::optional<QByteArray>(*it);
    }
};

bool hasFractionOrExponent(QByteArrayView literal)
{
    return literal.contains('.') || literal.contains('e') || literal.contains('E');
}

// The double a number literal spells, with its sign ("-0" is -0.0); none for a literal
// that is not one.
std::optional<double> doubleOfLiteral(QByteArrayView literal)
{
    double d = 0;
    const char* const end = literal.data() + literal.size();
    const auto [rest, error] = std::from_chars(literal.data(), end, d);
    // The whole literal must be used up. One outside the range of a double, such as 1e999, also
    // gives none, and the caller falls back on Qt's value.
    if (error != std::errc() || rest != end)
        return std::nullopt;
    return d;
}

std::optional<QVariant> decodeValue(const QJsonValue& json, const Place& place);

QVariantMap decodeMap(const QJsonObject& object, const Place& place)
{
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::optional<QVariant> v = decodeValue(it.value(), place.member(it.key()));
        // An unreadable entry costs only itself here; its neighbours are still loaded.
        if (v)
            map.insert(it.key(), *v);
        else
            qWarning().noquote() << "User defaults: skipping unreadable entry"
                                 << Json::codingPathText(place.member(it.key()).path);
    }
    return map;
}

std::optional<QVariant> decodeValue(const QJsonValue& json, const Place& place)
{
    switch (json.type()) {
    case QJsonValue::Bool: return QVariant(json.toBool());
    case QJsonValue::String: return QVariant(json.toString());
    case QJsonValue::Double: {
        // A number with a fraction or an exponent is a double, whatever value it has.
        if (const std::optional<QByteArray> literal = place.literal(); literal && hasFractionOrExponent(*literal)) {
            if (const std::optional<double> d = doubleOfLiteral(*literal))
                return QVariant(*d);
        }
        // Reached for plain integers such as 25, and for literals that could not be converted. An
        // integer too large for 64 bits comes out as a double.
        const QVariant v = json.toVariant(); // qlonglong for integers, double otherwise
        if (v.typeId() == QMetaType::LongLong)
            return v;
        return QVariant(json.toDouble());
    }
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = json.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            std::optional<QVariant> v = decodeValue(array.at(i), place.index(i));
            // One unreadable item, a null for instance, rejects the whole list, because leaving it
            // out would shift the items after it. decodeMap() then skips the entry holding the
            // list.
            if (!v)
                return std::nullopt;
            list << *v;
        }
        return QVariant(list);
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        // An object in value position is readable only as a tag with its payload, so {} and
        // objects with two members are refused. An empty map is stored as {"dict": {}}.
        if (object.size() != 1)
            return std::nullopt;
        const QString tag = object.begin().key();
        const QJsonValue payload = object.begin().value();
        if (tag == realTag) {
            if (payload.isDouble()) {
                // The literal is looked up under the tag's own path. Here a whole number counts as
                // a double as well: {"real": 3} gives 3.0.
                if (const std::optional<QByteArray> literal = place.member(tag).literal()) {
                    if (const std::optional<double> d = doubleOfLiteral(*literal))
                        return QVariant(*d);
                }
                return QVariant(payload.toDouble());
            }
            // A payload that is neither a number nor one of the four spellings below makes the
            // value unreadable.
            const QString text = payload.toString();
            if (text == QLatin1String("nan"))
                return QVariant(std::numeric_limits<double>::quiet_NaN());
            if (text == QLatin1String("inf"))
                return QVariant(std::numeric_limits<double>::infinity());
            if (text == QLatin1String("-inf"))
                return QVariant(-std::numeric_limits<double>::infinity());
            if (text == QLatin1String("-0"))
                return QVariant(-0.0);
            return std::nullopt;
        }
        if (tag == dataTag && payload.isString()) {
            // Stops at the first invalid character; the lenient mode would skip it and return
            // different bytes.
            const auto decoded =
                QByteArray::fromBase64Encoding(payload.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return std::nullopt;
            return QVariant(*decoded);
        }
        if (tag == dictTag && payload.isObject())
            return QVariant(decodeMap(payload.toObject(), place.member(tag)));
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<QByteArray> readWholeFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll() returns what it got before a failure, so without this check half a file could pass
    // for the whole.
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

// A document as read: its entries as they stand in the file and the values they hold.
struct ParsedDocument
{
    // Also keeps entries that decodeMap() could not read, so a save writes them back instead of
    // losing them.
    QJsonObject object;
    QVariantMap values;
};

std::optional<ParsedDocument> parseDocument(const QByteArray& document)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;

    NumberLiterals literals;
    // The entries holding a number whose text says more than Qt keeps of it.
    QSet<QString> tellingEntries;
    // Notes each number's text by its path and marks the top-level entry around any number that Qt
    // would rewrite. In {"a": {"dict": {"b": 2.50e1}}} the entry marked is "a".
    Json::JsonNumberScanner::scan(document, [&](QByteArrayView literal, const Json::CodingPath& path) {
        literals.insert(Json::JsonNumberScanner::pathKey(path), literal.toByteArray());
        if (!path.isEmpty() && !path.first().isIndex() && (hasFractionOrExponent(literal) || literal.startsWith("-0")))
            tellingEntries.insert(path.first().stringValue);
    });

    ParsedDocument parsed{json.object(), decodeMap(json.object(), Place{&literals, {}})};
    // Written back as Qt would write them, such entries would change type or sign; they are
    // kept in their encoded form instead.
    for (const QString& key : std::as_const(tellingEntries)) {
        // "zoom": 1.0 is replaced by "zoom": {"real": 1}, which reads back as a double. An entry
        // that could not be decoded has no value here and stays as the file had it.
        if (const auto it = parsed.values.constFind(key); it != parsed.values.cend())
            parsed.object.insert(key, encodeValue(*it));
    }
    return parsed;
}

// Renames the file to "<path>.unreadable-<UTC timestamp>" (with "-2", "-3"... when that
// name is taken). Returns the new path, or none when the rename failed.
std::optional<QString> moveAside(const QString& path)
{
    const QString base = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = base;
    // exists() follows links and reports a dangling one as missing, so links are tested
    // separately. The name must be free because rename() would replace a file standing there.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        qWarning().noquote() << "User defaults: cannot move the unreadable file" << path << "aside -"
                             << QString::fromLocal8Bit(std::strerror(errno)) << "- it will not be written";
        return std::nullopt;
    }
    return aside;
}

} // namespace

bool JsonFileUserDefaults::FileIdentity::operator==(const FileIdentity& other) const
{
    if (exists != other.exists)
        return false;
    // Two missing files are equal whatever the other fields hold. The inode reveals a file
    // replaced by renaming, the size and the two times one rewritten in place.
    return !exists
        || (device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec);
}

JsonFileUserDefaults::JsonFileUserDefaults(QString path, AtomicFileWriter writer, Reader reader)
    : m_path(std::move(path)), m_writer(std::move(writer)), m_reader(reader ? std::move(reader) : Reader(readWholeFile))
{
    QMutexLocker lock(&m_mutex);
    if (!identityOnDisk().exists)
        return; // nothing to read; the first write creates the file (and the lock file)
    const FileLock fileLock(lockPath());
    reloadLocked();
}

JsonFileUserDefaults::FileIdentity JsonFileUserDefaults::identityOnDisk() const
{
    struct stat info{};
    // Any failure of stat counts as a missing file, not just an absent one.
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return FileIdentity();
    return FileIdentity{true, info.st_dev, info.st_ino, qint64(info.st_size), info.st_mtim, info.st_ctim};
}

void JsonFileUserDefaults::applyPendingLocked() const
{
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        // An invalid value in m_pending stands for a removal that still has to reach the file.
        if (it.value().isValid())
            m_values.insert(it.key(), it.value());
        else
            m_values.remove(it.key());
    }
}

void JsonFileUserDefaults::reloadLocked() const
{
    // The identity is taken before the read: should another writer replace the file in
    // between (one that does not take the lock), the next check reads it again.
    const FileIdentity identity = identityOnDisk();
    std::optional<ParsedDocument> document;
    if (identity.exists) {
        QString error;
        if (const std::optional<QByteArray> bytes = m_reader(m_path, &error)) {
            document = parseDocument(*bytes);
            if (!document)
                error = QStringLiteral("not a JSON object");
        }
        // Covers both a failed read and contents that are not a JSON object. A missing file does
        // not come here and simply loads as empty.
        if (!document) {
            qWarning().noquote() << "User defaults: cannot read" << m_path << "-" << error;
            const std::optional<QString> aside = moveAside(m_path);
            if (!aside) {
                // Keep what memory holds; the next write tries again.
                m_refusingWrites = true;
                // Recorded despite the failure, so that reads do not retry the same file until it
                // changes. A write does retry, as persistLocked() looks at m_refusingWrites.
                m_seen = identity;
                return;
            }
            qWarning().noquote() << "User defaults: moved the unreadable file to" << *aside << "and starting empty";
        }
    }
    m_refusingWrites = false;
    m_document = document ? document->object : QJsonObject();
    m_values = document ? document->values : QVariantMap();
    // Changes not yet saved go on top of the file's values, so a reload cannot undo them in
    // memory.
    applyPendingLocked();
    // After a file was moved aside, or when there was none, the identity of a missing file is
    // stored; a file that appears later then counts as a change.
    m_seen = document ? identity : FileIdentity();
}

void JsonFileUserDefaults::refreshIfChanged() const
{
    // The usual read costs one stat call and takes no file lock. A deleted file also counts as a
    // change: memory then keeps only the pending values.
    if (identityOnDisk() == m_seen)
        return;
    const FileLock fileLock(lockPath());
    reloadLocked();
}

QByteArray JsonFileUserDefaults::encode(const QVariantMap& values)
{
    return QJsonDocument(encodeMap(values)).toJson(QJsonDocument::Indented);
}

std::optional<QVariantMap> JsonFileUserDefaults::decode(const QByteArray& document)
{
    const std::optional<ParsedDocument> parsed = parseDocument(document);
    if (!parsed)
        return std::nullopt;
    return parsed->values;
}

std::optional<QVariant> JsonFileUserDefaults::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    refreshIfChanged();
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return it.value();
}

bool JsonFileUserDefaults::setValue(const QString& key, const QVariant& value)
{
    // Done before anything is locked or recorded, so a value that throws changes nothing.
    const QVariant v = normalizedOrThrow(key, value);
    QMutexLocker lock(&m_mutex);
    if (!v.isValid()) {
        refreshIfChanged();
        // Removing an unknown key needs no write. m_document is asked too, because an entry that
        // could not be decoded is in the file but not in m_values.
        if (!m_values.contains(key) && !m_document.contains(key))
            return true;
    }
    m_pending.insert(key, v);
    // Memory takes the change before the save. If that fails, the caller gets false, value() still
    // returns the new value, and the next call that saves tries again.
    applyPendingLocked();
    return persistLocked();
}

bool JsonFileUserDefaults::removeValue(const QString& key)
{
    return setValue(key, QVariant());
}

QStringList JsonFileUserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    refreshIfChanged();
    return m_values.keys();
}

int JsonFileUserDefaults::removeStaleTemporaries()
{
    QMutexLocker lock(&m_mutex);
    // Without the folder there can be no temporaries, and the lock file could not be created
    // either.
    if (!QFileInfo(QFileInfo(m_path).absolutePath()).isDir())
        return 0;
    const FileLock fileLock(lockPath());
    if (!fileLock.isHeld())
        return AtomicFileWriter::removeStaleTemporaries(m_path);
    // While the lock is held, no other lock holder can be in the middle of a write, so even a
    // brand-new temporary is a leftover. Without the lock it might be in use, and the writer's
    // default age applies.
    return AtomicFileWriter::removeStaleTemporaries(m_path, std::chrono::seconds(0));
}

bool JsonFileUserDefaults::persistLocked()
{
    // The writer makes the folder for the file; the lock file lives there too.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const FileLock fileLock(lockPath());
    if (!fileLock.isHeld())
        qWarning().noquote() << "User defaults: writing without the lock -" << fileLock.error();
    // Checked again under the lock, since another process may have saved in the meantime. If it
    // added "b" while "a" is pending here, the reload brings in "b" and the file ends up with
    // both.
    if (!(identityOnDisk() == m_seen) || m_refusingWrites)
        reloadLocked();
    if (m_refusingWrites) {
        qWarning().noquote() << "User defaults: not saving over the unreadable file" << m_path;
        return false;
    }

    // Edits a copy, so after a failed write m_document still mirrors the file. Only pending keys
    // are touched; the other entries go back as they were read.
    QJsonObject document = m_document;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it.value().isValid())
            document.insert(it.key(), encodeValue(it.value()));
        else
            document.remove(it.key());
    }
    QString error;
    if (!m_writer.write(m_path, QJsonDocument(document).toJson(QJsonDocument::Indented), &error)) {
        qWarning().noquote() << "User defaults: cannot save -" << error;
        // m_pending is left filled, which is what lets a later save include these changes.
        return false;
    }
    m_document = std::move(document);
    m_pending.clear();
    // Taken while the lock object is still alive, so that this write is not seen as a foreign
    // change on the next read.
    m_seen = identityOnDisk();
    return true;
}
