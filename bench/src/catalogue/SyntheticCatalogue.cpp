/*
 * Computes every build from a device index and a build index alone, with no clock or random
 * source, so equal indices give equal values. `buildOf` feeds both `firmwares`, which fills model
 * objects, and `deviceDocument`, which writes the same builds as JSON with the MD5 digest and
 * upload date added. `snapshot` files the model lists under the device identifiers.
 */
#include "SyntheticCatalogue.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace {

struct Family
{
    const char* prefix;
    const char* name;
    int firstMajor; // OS major version of the family's first build
};

// The order counts: a device picks its row by index modulo the table's size, so devices 0 and 6
// are both iPhones. Reordering rows changes every generated identifier and version that depends on
// them.
constexpr Family families[] = {
    {"iPhone", "iPhone", 7},    {"iPad", "iPad", 7},         {"iPod", "iPod touch", 6},
    {"AppleTV", "Apple TV", 9}, {"Watch", "Apple Watch", 4}, {"Mac", "Mac", 11},
};

const Family& familyOf(int device)
{
    return families[device % std::size(families)];
}

QString hexDigest(const QByteArray& seed, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(seed, algorithm).toHex());
}

struct Build
{
    QString version;
    QString buildid;
    QString url;
    QString sha1;
    QString md5;
    qint64 filesize;
    QString releasedate;
    QString uploaddate;
    bool isSigned;
};

// Each run of 16 indices shares a major version and counts minor and patch down from 3.3 to 0.0.
// For device 0, index 0 gives 19.3.3, index 3 gives 19.3 (a zero patch is left out), index 15
// gives 19.0 and index 16 gives 18.3.3.
Build buildOf(int device, int index)
{
    const Family& family = familyOf(device);
    // Newest first: index 0 is the latest build.
    const int major = family.firstMajor + 12 - index / 16;
    const int minor = (15 - index % 16) / 4;
    const int patch = (15 - index % 16) % 4;
    Build build;
    build.version = patch ? QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch)
                          : QStringLiteral("%1.%2").arg(major).arg(minor);
    // Device 0, index 0 has major 19, minor 3 and patch 3: 19 + 4, the letter D and 100 + 39 + 0
    // make "23D139".
    build.buildid = QStringLiteral("%1%2%3").arg(major + 4).arg(QChar(u'A' + minor)).arg(100 + 13 * patch + index);
    const QByteArray seed = QStringLiteral("%1/%2").arg(device).arg(index).toLatin1();
    // MD4 serves only because its 128 bits give 32 hex digits, just enough for the 8-4-4-4-12
    // groups of the address.
    const QString uuid = hexDigest(seed, QCryptographicHash::Md4).toUpper();
    build.url = QStringLiteral("https://updates.cdn-apple.com/%1FallFCS/fullrestores/061-%2/%3-%4-%5-%6-%7/"
                               "%8_%9_%10_Restore.ipsw")
                    .arg(2007 + major)
                    .arg(10000 + (device * 37 + index * 11) % 90000)
                    .arg(uuid.mid(0, 8), uuid.mid(8, 4), uuid.mid(12, 4), uuid.mid(16, 4), uuid.mid(20, 12))
                    .arg(QString::fromLatin1(family.prefix), build.version, build.buildid);
    // The digests are of the short seed, "0/0" for the first build, and not of any image, so they
    // cannot verify a download.
    build.sha1 = hexDigest(seed, QCryptographicHash::Sha1);
    build.md5 = hexDigest(seed, QCryptographicHash::Md5);
    // Widened before multiplying, as sizes start above what 32 bits signed can hold.
    build.filesize = 2'500'000'000 + qint64(device) * 7919 + qint64(index) * 104'729;
    // Device 7, index 2 goes back 46 + 2 days, to 2024-07-30 at 17:00 UTC.
    const QDateTime released = QDateTime(QDate(2024, 9, 16), QTime(17, 0), Qt::UTC).addDays(-23 * index - device % 5);
    build.releasedate = released.toString(Qt::ISODate);
    build.uploaddate = released.addDays(-3).toString(Qt::ISODate);
    build.isSigned = index < 2;
    return build;
}

// Nothing is escaped, so the text must hold no quote, backslash or control character; the
// generated names, versions, addresses and dates hold none.
QByteArray quoted(const QString& text)
{
    return '"' + text.toUtf8() + '"';
}

} // namespace

namespace SyntheticCatalogue {

// The two numbers together fix device / 6, and the family tells the six devices of that group
// apart, so no two devices share an identifier. Device 31 is an iPad with 1 + 31 / 24 = 2 and 1 +
// 5 % 4 = 2, hence "iPad2,2". Uniqueness matters because catalogue entries are keyed by it.
QString identifier(int device)
{
    return QStringLiteral("%1%2,%3")
        .arg(QString::fromLatin1(familyOf(device).prefix))
        .arg(1 + device / 24)
        .arg(1 + (device / 6) % 4);
}

QString name(int device)
{
    return QStringLiteral("%1 (model %2)").arg(QString::fromLatin1(familyOf(device).name)).arg(device);
}

QList<IPSWFirmware> firmwares(int device, int builds)
{
    QList<IPSWFirmware> list;
    list.reserve(builds);
    for (int index = 0; index < builds; ++index) {
        const Build build = buildOf(device, index);
        IPSWFirmware firmware;
        firmware.identifier = identifier(device);
        firmware.version = build.version;
        firmware.buildid = build.buildid;
        firmware.sha1 = build.sha1;
        firmware.filesize = build.filesize;
        firmware.url = build.url;
        firmware.releasedate = build.releasedate;
        firmware.isSigned = build.isSigned;
        list.append(firmware);
    }
    return list;
}

QByteArray deviceDocument(int device, int builds)
{
    const QString id = identifier(device);
    QByteArray text = "{\"name\":" + quoted(name(device)) + ",\"identifier\":" + quoted(id)
        + ",\"boardconfig\":\"N71AP\",\"platform\":\"s8000\",\"cpid\":32768,\"bdid\":4,"
          "\"boards\":[{\"boardconfig\":\"N71AP\",\"platform\":\"s8000\",\"cpid\":32768,\"bdid\":4}],"
          "\"firmwares\":[";
    for (int index = 0; index < builds; ++index) {
        const Build build = buildOf(device, index);
        // The comma goes before each build but the first, so zero builds still leave a valid empty
        // array.
        if (index)
            text += ',';
        text += "{\"identifier\":" + quoted(id) + ",\"version\":" + quoted(build.version) + ",\"buildid\":"
            + quoted(build.buildid) + ",\"sha1sum\":" + quoted(build.sha1) + ",\"md5sum\":" + quoted(build.md5)
            + ",\"filesize\":" + QByteArray::number(build.filesize) + ",\"url\":" + quoted(build.url)
            + ",\"releasedate\":" + quoted(build.releasedate) + ",\"uploaddate\":" + quoted(build.uploaddate)
            + ",\"signed\":" + (build.isSigned ? "true" : "false") + '}';
    }
    return text + "]}";
}

CatalogSnapshot snapshot(int devices, int builds)
{
    QList<IPSWDevice> list;
    FirmwareCatalog::Entries entries;
    list.reserve(devices);
    for (int device = 0; device < devices; ++device) {
        list.append(IPSWDevice{name(device), identifier(device), std::nullopt});
        // 2024-09-16 plus a few minutes per device, as after one preload.
        entries.insert(identifier(device),
                       FirmwareCatalog::Entry{firmwares(device, builds), Date{748'198'800.0 + device * 0.731},
                                              FirmwareCatalog::Source::device});
    }
    return CatalogSnapshot(list, entries);
}

} // namespace SyntheticCatalogue
