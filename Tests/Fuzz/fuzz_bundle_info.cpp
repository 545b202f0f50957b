// The bundle's Info.plist, read from disk for the version, build and identifier: any file
// gives its text values or nothing, never fails, and the bundle values are never empty.
// A file the property-list reader takes as an XML dictionary gives the same text values
// through the lighter reader the bundle uses.

#include "FuzzInput.h"

#include "Automation/PropertyListReader.h"

#include "Platform/BundleInfo.h"
#include "Platform/PropertyListStrings.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("Info.plist"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            FuzzInput::fail("cannot write the scratch file");
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const std::optional<QHash<QString, QString>> strings = readPropertyListStrings(path);
    const BundleInfo info = BundleInfo::fromInfoPlist(path);
    FuzzInput::require(!info.version().isEmpty() && !info.build().isEmpty() && !info.identifier().isEmpty(),
                       "an empty bundle value");
    const QByteArray bytes = FuzzInput::bytes(data, size);
    const std::optional<PropertyListValue> list = PropertyListReader::read(bytes);
    if (!list || !list->isDictionary() || bytes.startsWith("bplist"))
        return 0;
    QHash<QString, QString> expected;
    for (auto it = list->toDictionary().cbegin(); it != list->toDictionary().cend(); ++it) {
        if (it.value().isString() && !it.key().isEmpty())
            expected.insert(it.key(), it.value().toString());
    }
    FuzzInput::require(strings.has_value(), "a dictionary the bundle reader refuses", bytes);
    FuzzInput::require(*strings == expected, "the bundle reader reads other values", bytes);
    return 0;
}
