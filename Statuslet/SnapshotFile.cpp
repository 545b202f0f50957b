#include "Statuslet/SnapshotFile.h"

#include <QFile>
#include <QFileInfo>

namespace Statuslet {

QString SnapshotFile::path()
{
    QString home = qEnvironmentVariable("HOME");
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    if (home.isEmpty())
        return {};
    if (home == QLatin1String("/"))
        home.clear();
    return home + QStringLiteral("/Library/Group Containers/") + QLatin1String(groupIdentifier) + u'/'
        + QLatin1String(fileName);
}

std::optional<QByteArray> SnapshotFile::read()
{
    const QString file = path();
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return std::nullopt;
    QFile handle(file);
    if (!handle.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read one byte past the limit: the size on disk may change under us, what was read decides.
    QByteArray bytes = handle.read(maximumSize + 1);
    if (handle.error() != QFileDevice::NoError || bytes.size() > maximumSize)
        return std::nullopt;
    return bytes;
}

} // namespace Statuslet
