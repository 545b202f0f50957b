/*
 * Builds a private folder tree, points the process environment and GLib's cached folders at it,
 * and undoes both on destruction. The constructor creates the directories first and touches the
 * environment only once they all exist, so a failed set-up leaves nothing to restore. Environment
 * changes go through set() and unset(), which log the prior state in m_saved before changing it,
 * and the destructor replays that log backwards. GLib's earlier answers are kept apart in
 * m_savedGLib, a snapshot taken before the first change.
 */
#include "Support/Fixtures/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <glib.h>

// GLib's hook for tests that isolate the user's folders (what G_TEST_OPTION_ISOLATE_DIRS
// uses): it replaces the folders GLib cached from the environment. Exported by GLib since
// 2.60, declared only in a header GLib does not install.
extern "C" void g_set_user_dirs(const gchar* first_dir_type, ...) G_GNUC_NULL_TERMINATED;

namespace {

// The folders GLib answers with, read once per name.
const char* const glibFolderNames[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};

// The returned QByteArray is a copy of GLib's string, so a saved answer outlives the later switch
// to other folders. Any name not tested above the last line gets the runtime folder.
QByteArray glibFolder(const QByteArray& name)
{
    if (name == "HOME")
        return g_get_home_dir();
    if (name == "XDG_DATA_HOME")
        return g_get_user_data_dir();
    if (name == "XDG_CONFIG_HOME")
        return g_get_user_config_dir();
    if (name == "XDG_CACHE_HOME")
        return g_get_user_cache_dir();
    return g_get_user_runtime_dir();
}

void setGLibFolder(const QByteArray& name, const QByteArray& value)
{
    // The null pointer ends the variadic list of name and value pairs, so one call replaces one
    // folder.
    g_set_user_dirs(name.constData(), value.constData(), nullptr);
}

} // namespace

TemporaryHome::TemporaryHome(DataHome dataHome)
{
    if (!m_directory.isValid())
        return;
    const QDir home(m_directory.path());
    const QString runtime = home.filePath(QStringLiteral(".runtime"));
    const bool made = (dataHome == DataHome::missing || home.mkpath(QStringLiteral(".local/share")))
        && home.mkpath(QStringLiteral(".config")) && home.mkpath(QStringLiteral(".cache"))
        && home.mkpath(QStringLiteral(".runtime"))
        && QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!made) {
        m_directory.remove();
        return;
    }
    // What GLib answers now (read before the environment changes: GLib may not have looked yet).
    for (const char* name : glibFolderNames)
        m_savedGLib.append({QByteArray(name), true, glibFolder(name)});
    set("HOME", m_directory.path());
    if (dataHome == DataHome::made)
        set("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")));
    else
        unset("XDG_DATA_HOME");
    set("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")));
    set("XDG_CACHE_HOME", home.filePath(QStringLiteral(".cache")));
    set("XDG_RUNTIME_DIR", runtime);
    // GLib's view: what it would work out from the environment just set.
    for (const char* name : glibFolderNames) {
        // Only XDG_DATA_HOME may be unset here; its default is <home>/.local/share.
        const QByteArray value = qEnvironmentVariableIsSet(name)
            ? qgetenv(name)
            : QFile::encodeName(home.filePath(QStringLiteral(".local/share")));
        setGLibFolder(name, value);
    }
}

TemporaryHome::~TemporaryHome()
{
    // Backwards, because setDataHome() logs XDG_DATA_HOME again. If it was /a before, the log
    // holds /a first and the temporary folder later; the reverse walk writes /a last.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->wasSet)
            qputenv(it->name.constData(), it->value);
        else
            qunsetenv(it->name.constData());
    }
    for (const SavedVariable& folder : m_savedGLib)
        setGLibFolder(folder.name, folder.value);
}

bool TemporaryHome::isValid() const
{
    return m_directory.isValid();
}

QString TemporaryHome::path() const
{
    return m_directory.path();
}

QString TemporaryHome::filePath(const QString& relative) const
{
    // Pass a relative path: QDir::filePath() returns an absolute one unchanged.
    return QDir(m_directory.path()).filePath(relative);
}

bool TemporaryHome::write(const QString& relative, const QByteArray& bytes) const
{
    if (!isValid())
        return false;
    const QString target = filePath(relative);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and renames it in commit(), so a failed write leaves an
    // existing target as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QByteArray TemporaryHome::read(const QString& relative) const
{
    QFile file(filePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString TemporaryHome::dataHome() const
{
    return filePath(QStringLiteral(".local/share"));
}

void TemporaryHome::setDataHome(const QString& path)
{
    set("XDG_DATA_HOME", path);
    // GLib does not look at the environment again, so its copy has to be moved separately, with
    // the same encoded bytes.
    setGLibFolder("XDG_DATA_HOME", QFile::encodeName(path));
}

QString TemporaryHome::runtimeDirectory() const
{
    return filePath(QStringLiteral(".runtime"));
}

void TemporaryHome::set(const char* name, const QString& value)
{
    // The old state must be read before qputenv() replaces it. The flag tells a variable that was
    // unset from one that was set but empty.
    m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv(name, QFile::encodeName(value));
}

void TemporaryHome::unset(const char* name)
{
    m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name), qgetenv(name)});
    qunsetenv(name);
}
