#include "Support/Fixtures/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

TemporaryHome::TemporaryHome()
{
    if (!m_directory.isValid())
        return;
    const QDir home(m_directory.path());
    const QString runtime = home.filePath(QStringLiteral(".runtime"));
    const bool made = home.mkpath(QStringLiteral(".local/share")) && home.mkpath(QStringLiteral(".config"))
        && home.mkpath(QStringLiteral(".cache")) && home.mkpath(QStringLiteral(".runtime"))
        && QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!made) {
        m_directory.remove();
        return;
    }
    set("HOME", m_directory.path());
    set("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")));
    set("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")));
    set("XDG_CACHE_HOME", home.filePath(QStringLiteral(".cache")));
    set("XDG_RUNTIME_DIR", runtime);
}

TemporaryHome::~TemporaryHome()
{
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->wasSet)
            qputenv(it->name.constData(), it->value);
        else
            qunsetenv(it->name.constData());
    }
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
    return QDir(m_directory.path()).filePath(relative);
}

bool TemporaryHome::write(const QString& relative, const QByteArray& bytes) const
{
    if (!isValid())
        return false;
    const QString target = filePath(relative);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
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

QString TemporaryHome::runtimeDirectory() const
{
    return filePath(QStringLiteral(".runtime"));
}

void TemporaryHome::set(const char* name, const QString& value)
{
    m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv(name, QFile::encodeName(value));
}
