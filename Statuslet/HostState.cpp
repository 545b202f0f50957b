/*
 * Loads and saves the host's small JSON record of size, position and lock, and maps each widget
 * size to its pixels and its stored name. load() starts from the defaults and overwrites only the
 * members that pass their checks, so one bad member does not cost the others. save() writes the
 * same keys that load() looks for, and both take the file from path() unless the caller names
 * another.
 */
#include "Statuslet/HostState.h"

#include "Support/Json/JsonWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace Statuslet {

namespace {

constexpr qint64 maximumStateSize = 64 * 1024;

// Accepts whole numbers from -1000000 to 1000000, both ends included: 12 passes, 12.5 and the
// string "12" do not.
std::optional<int> coordinate(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != double(qint64(number)) || number < -1'000'000 || number > 1'000'000)
        return std::nullopt;
    return int(number);
}

} // namespace

QSize familySize(Family family)
{
    return family == Family::medium ? QSize(364, 170) : QSize(170, 170);
}

QString familyName(Family family)
{
    return family == Family::medium ? QStringLiteral("medium") : QStringLiteral("small");
}

// The inverse of familyName(); the match is exact, so "Small" gives none.
std::optional<Family> familyNamed(const QString& name)
{
    if (name == QLatin1String("small"))
        return Family::small;
    if (name == QLatin1String("medium"))
        return Family::medium;
    return std::nullopt;
}

QString HostState::folder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/veltrane"));
}

QString HostState::path()
{
    return folder() + QStringLiteral("/statuslet.json");
}

HostState HostState::load(const QString& file)
{
    HostState state;
    QFile handle(file);
    if (!QFileInfo(file).isFile() || !handle.open(QIODevice::ReadOnly))
        return state;
    // One byte past the limit is enough to tell a file that is too large from one that just fits.
    const QByteArray bytes = handle.read(maximumStateSize + 1);
    if (bytes.size() > maximumStateSize)
        return state;
    // Malformed JSON gives an empty object here, and every lookup below then leaves its default in
    // place.
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    if (const std::optional<Family> family = familyNamed(object.value(QLatin1String("family")).toString()))
        state.family = *family;
    const std::optional<int> x = coordinate(object.value(QLatin1String("x")));
    const std::optional<int> y = coordinate(object.value(QLatin1String("y")));
    // A position needs both coordinates; with only one valid, the widget counts as not yet placed.
    if (x && y)
        state.position = QPoint(*x, *y);
    if (object.value(QLatin1String("locked")).isBool())
        state.locked = object.value(QLatin1String("locked")).toBool();
    return state;
}

bool HostState::save(const QString& file) const
{
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QJsonObject object;
    object.insert(QLatin1String("family"), familyName(family));
    // Without a position both keys are left out, which load() reads back as none.
    if (position) {
        object.insert(QLatin1String("x"), position->x());
        object.insert(QLatin1String("y"), position->y());
    }
    object.insert(QLatin1String("locked"), locked);
    QSaveFile handle(file);
    if (!handle.open(QIODevice::WriteOnly))
        return false;
    handle.write(Json::writeCompact(object));
    return handle.commit();
}

} // namespace Statuslet
