/*
 * Turns a program path into the text of a desktop entry and puts it on disk or takes it away
 * again. text() checks the path, looks up the English and Italian strings and escapes each value;
 * write() stores what text() returns, and Autostart::setEnabled() calls write() with the path from
 * autostartPath(). Nothing is kept in memory: whether autostart is on is read from the disk on
 * each call, so the file itself is the setting.
 */
#include "Statuslet/DesktopEntry.h"

#include "Support/L10n/StringsTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Statuslet {

namespace {

// An unset, empty or relative variable fails the absolute-path test and gives the fallback under
// the home folder. cleanPath() also drops a trailing slash, so the callers can append
// "/applications/" or "/autostart/" without doubling it.
QString homeRelative(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir::homePath() + u'/' + fallback;
}

// A value of a localestring key: the general escapes of the entry format.
QString escapedValue(const QString& value)
{
    // One pass over the input, so the backslashes added here are not escaped a second time.
    QString escaped;
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

// A key absent from the language's table stands for itself, so the entry's line is still written.
QString localized(const char* language, const QString& key)
{
    const L10n::StringsTable table =
        L10n::StringsTable::load(QStringLiteral(":/statuslet/l10n/%1/Statuslet.strings").arg(QLatin1String(language)));
    return table.contains(key) ? table.value(key) : key;
}

// A line break in the path would end the Exec line early and start another key, which is why
// text() refuses such a path instead of quoting it.
bool hasControlCharacter(const QString& text)
{
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

namespace DesktopEntry {

// The order matters: the quoting adds its backslashes first, and the doubling then covers those
// too. The path /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b"; a single backslash in the path
// ends up as four.
QString execArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // The value's own escapes come on top: a backslash doubles again, and % is the field code sign.
    quoted.replace(u'\\', QLatin1String("\\\\"));
    quoted.replace(u'%', QLatin1String("%%"));
    return quoted;
}

std::optional<QString> text(const QString& program, bool autostart)
{
    if (!QDir::isAbsolutePath(program) || hasControlCharacter(program))
        return std::nullopt;
    const QString name = QStringLiteral("Veltrane");
    const QString description = QStringLiteral("widget.description");
    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Version=1.4\n");
    // Each value fills a template of its own, so a %1 inside a value is not taken for the place of
    // a later one.
    entry += QStringLiteral("Name=%1\n").arg(escapedValue(localized("en", name)));
    entry += QStringLiteral("Name[it]=%1\n").arg(escapedValue(localized("it", name)));
    entry += QStringLiteral("Comment=%1\n").arg(escapedValue(localized("en", description)));
    entry += QStringLiteral("Comment[it]=%1\n").arg(escapedValue(localized("it", description)));
    entry += QStringLiteral("Exec=%1\n").arg(execArgument(program));
    entry += QStringLiteral("Terminal=false\n"
                            "Categories=Utility;\n"
                            "StartupNotify=false\n");
    if (autostart)
        entry += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return entry;
}

QString applicationsPath()
{
    return homeRelative("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/applications/")
        + QLatin1String(fileName);
}

QString autostartPath()
{
    return homeRelative("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/autostart/")
        + QLatin1String(fileName);
}

bool write(const QString& file, const QString& program, bool autostart)
{
    // The text comes before mkpath(), so a refused program path leaves no new folder behind.
    const std::optional<QString> entry = text(program, autostart);
    if (!entry || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QSaveFile handle(file);
    if (!handle.open(QIODevice::WriteOnly))
        return false;
    handle.write(entry->toUtf8());
    // commit() also fails when the write before it failed, and the old file then stays as it was.
    return handle.commit();
}

} // namespace DesktopEntry

namespace Autostart {

bool isEnabled()
{
    return QFileInfo(DesktopEntry::autostartPath()).isFile();
}

bool setEnabled(bool enabled, const QString& program)
{
    const QString file = DesktopEntry::autostartPath();
    if (enabled)
        return DesktopEntry::write(file, program, true);
    // An entry that is already absent counts as success, so switching off twice is harmless.
    return !QFileInfo::exists(file) || QFile::remove(file);
}

} // namespace Autostart

} // namespace Statuslet
