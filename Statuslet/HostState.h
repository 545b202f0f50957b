#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

namespace Statuslet {

// The two sizes the widget comes in.
enum class Family { small, medium };

QSize familySize(Family family);
QString familyName(Family family); // "small", "medium"
std::optional<Family> familyNamed(const QString& name);

// What the desktop host keeps between runs: where the widget is, its size and whether it
// may be moved. The widget itself stores nothing.
struct HostState
{
    Family family = Family::small;
    std::optional<QPoint> position; // top-left corner; none until the widget is placed
    bool locked = false;

    // $XDG_CONFIG_HOME/veltrane/statuslet.json ($HOME/.config when XDG_CONFIG_HOME is not
    // an absolute path).
    static QString path();
    // The folder of the host's files (state, instance lock).
    static QString folder();

    // Reading never fails: a missing, unreadable or malformed file, or a member of the
    // wrong type, gives the defaults for what it lacks.
    static HostState load(const QString& file = path());
    // Atomic replace; false when the file could not be written.
    bool save(const QString& file = path()) const;

    friend bool operator==(const HostState&, const HostState&) = default;
};

} // namespace Statuslet
