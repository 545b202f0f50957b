// The preferences file through its store, as every start of the application reads it: any
// file gives the values its document decodes to, never fails. A file that does not decode
// is moved aside whole (the store starts empty, the bytes kept under another name), never
// written over. A value set afterwards keeps every value read, and a second store reads
// the same values of the same types. No temporary file is left behind.

#include "FuzzInput.h"
#include "SameTypedValues.h"

#include "Platform/JsonFileUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QVariantMap valuesOf(const JsonFileUserDefaults& store)
{
    QVariantMap values;
    for (const QString& key : store.keys())
        values.insert(key, *store.value(key));
    return values;
}

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(silence), true);
    (void)quiet;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Brenhold.Veltrane.json"));
    const QByteArray bytes = FuzzInput::bytes(data, size);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            FuzzInput::fail("cannot write the scratch file");
    }
    const std::optional<QVariantMap> decoded = JsonFileUserDefaults::decode(bytes);

    JsonFileUserDefaults store(path);
    const QVariantMap values = valuesOf(store);
    FuzzInput::require(FuzzInput::sameTyped(QVariant(values), QVariant(decoded.value_or(QVariantMap()))),
                       "the store reads other values than the document holds", bytes);
    QStringList entries = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    if (!decoded) {
        const QStringList aside = entries.filter(QStringLiteral("Brenhold.Veltrane.json.unreadable-"));
        FuzzInput::require(!QFile::exists(path) && aside.size() == 1, "an unreadable file is not moved aside", bytes);
        QFile moved(folder.filePath(aside.first()));
        FuzzInput::require(moved.open(QIODevice::ReadOnly) && moved.readAll() == bytes,
                           "the unreadable file is not kept whole");
    }

    const QString added = QStringLiteral("fuzz.added");
    FuzzInput::require(store.setValue(added, qint64(7)), "a value cannot be set");
    QVariantMap expected = values;
    expected.insert(added, qint64(7));
    FuzzInput::require(FuzzInput::sameTyped(QVariant(valuesOf(store)), QVariant(expected)),
                       "setting a value loses others", bytes);
    const JsonFileUserDefaults second(path);
    FuzzInput::require(FuzzInput::sameTyped(QVariant(valuesOf(second)), QVariant(expected)),
                       "another store reads other values after a write", bytes);
    entries = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : entries) {
        FuzzInput::require(name == QLatin1String("Brenhold.Veltrane.json")
                               || name == QLatin1String("Brenhold.Veltrane.json.lock")
                               || name.startsWith(QLatin1String("Brenhold.Veltrane.json.unreadable-")),
                           "a write leaves another file behind", name.toUtf8());
    }
    return 0;
}
