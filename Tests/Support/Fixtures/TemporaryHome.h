#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// Points the process at a fresh, empty home folder for the lifetime of the object.
// Sets HOME, XDG_DATA_HOME (<home>/.local/share, where the Trash lives),
// XDG_CONFIG_HOME (<home>/.config), XDG_CACHE_HOME (<home>/.cache) and
// XDG_RUNTIME_DIR (<home>/.runtime, mode 0700); TMPDIR is left alone. GLib, which keeps
// its own copy of these folders from its first look at the environment (GIO's Trash reads
// them), is pointed at the same folders. The previous values (or their absence) come back
// on destruction and the folder is removed.
// Not thread-safe: create it before starting work that reads the environment.
class TemporaryHome
{
public:
    enum class DataHome {
        made,    // <home>/.local/share exists and XDG_DATA_HOME names it
        missing, // a bare home: no <home>/.local/share and XDG_DATA_HOME unset (its default
                 // is that missing folder)
    };

    explicit TemporaryHome(DataHome dataHome = DataHome::made);
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    // False when the folder could not be made; the environment is then unchanged.
    bool isValid() const;
    QString path() const;
    // Absolute path of `relative` inside the home folder (nothing is created).
    QString filePath(const QString& relative) const;
    // Writes `bytes` to `relative`, creating the folders on the way. False on failure.
    bool write(const QString& relative, const QByteArray& bytes) const;
    // The whole file, or an empty array when it cannot be read.
    QByteArray read(const QString& relative) const;

    QString dataHome() const;
    // Points XDG_DATA_HOME (and GLib's copy of it) at `path`, which need not exist.
    void setDataHome(const QString& path);
    QString runtimeDirectory() const;

private:
    struct SavedVariable
    {
        QByteArray name;
        bool wasSet = false;
        QByteArray value;
    };

    void set(const char* name, const QString& value);
    void unset(const char* name);

    QTemporaryDir m_directory;
    QList<SavedVariable> m_saved;
    QList<SavedVariable> m_savedGLib;
};
