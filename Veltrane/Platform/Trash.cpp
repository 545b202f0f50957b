/*
 * Hands one path to GIO's trash call and turns a refusal into a TrashError carrying GIO's own
 * message.
 */
#include "Platform/Trash.h"

#include "Platform/TrashError.h"

#include <QFile>

#include <gio/gio.h>

#include <memory>

namespace {

struct ObjectRelease
{
    void operator()(gpointer object) const { g_object_unref(object); }
};

struct ErrorRelease
{
    void operator()(GError* error) const { g_error_free(error); }
};

} // namespace

void Trash::moveToTrash(const QString& path)
{
    if (path.isEmpty())
        throw TrashError(path, QStringLiteral("no path"));
    // Kept in a named variable because constData() points into it; a temporary would be gone after
    // its statement.
    const QByteArray encoded = QFile::encodeName(path);
    const std::unique_ptr<GFile, ObjectRelease> file(g_file_new_for_path(encoded.constData()));
    GError* raw = nullptr;
    if (g_file_trash(file.get(), nullptr, &raw))
        return;
    // On failure the caller owns the GError, so it is wrapped before the throw, which would
    // otherwise leak it.
    const std::unique_ptr<GError, ErrorRelease> error(raw);
    throw TrashError(path, error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error"));
}
