/*
 * Finds desktop entry files by bundle identifier and starts the program such a file names. The
 * registry turns an identifier into the paths of matching entries; the launcher takes one path,
 * reads its Exec value, expands that into a program and its arguments, and starts it detached. An
 * empty string or list handed along this chain means there is nothing to run, and launch() then
 * returns false.
 */
#include "Devices/DesktopEntryApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

DesktopEntryRegistry::DesktopEntryRegistry(QStringList folders) : m_folders(std::move(folders)) {}

QStringList DesktopEntryRegistry::applications(const QString& bundleIdentifier) const
{
    const QString name = bundleIdentifier + QStringLiteral(".desktop");
    if (m_folders.isEmpty())
        return QStandardPaths::locateAll(QStandardPaths::ApplicationsLocation, name);
    QStringList found;
    for (const QString& folder : m_folders) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile())
            found.append(path);
    }
    return found;
}

bool DesktopEntryLauncher::launch(const QString& application, const QStringList& files)
{
    const QStringList arguments = command(execValue(application), files);
    if (arguments.isEmpty())
        return false;
    // The first element is the program. True means the process was started, not that it accepted
    // the files.
    return QProcess::startDetached(arguments.first(), arguments.mid(1));
}

QStringList DesktopEntryLauncher::command(const QString& exec, const QStringList& files)
{
    QStringList result;
    bool placedFiles = false;
    // The command is split before the files go in, so a path with spaces stays one argument.
    // "viewer --new %U" with files a and b gives viewer, --new, a, b.
    for (const QString& token : QProcess::splitCommand(exec)) {
        if (token == u"%f" || token == u"%u") {
            if (!files.isEmpty())
                result.append(files.first());
            placedFiles = true;
        } else if (token == u"%F" || token == u"%U") {
            result.append(files);
            placedFiles = true;
        } else if (token.size() == 2 && token.startsWith(u'%')) {
            // %i, %c, %k and the deprecated codes: nothing we hand over.
        } else {
            QString text = token;
            result.append(text.replace(QStringLiteral("%%"), QStringLiteral("%")));
        }
    }
    // Tested before the files are appended; otherwise an empty Exec value would make the first
    // file the program.
    if (result.isEmpty())
        return {};
    if (!placedFiles)
        result.append(files);
    return result;
}

QString DesktopEntryLauncher::execValue(const QString& entryPath)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Other groups, such as desktop actions, can carry their own Exec key, so each new
            // header switches the flag again.
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (inMainGroup && line.startsWith(u"Exec")) {
            const qsizetype equals = line.indexOf(u'=');
            // The prefix test also admits longer keys such as "ExecOther"; comparing the whole
            // trimmed key rejects them yet accepts "Exec = viewer".
            if (equals > 0 && QStringView(line).left(equals).trimmed() == u"Exec")
                return line.mid(equals + 1).trimmed();
        }
    }
    return {};
}
