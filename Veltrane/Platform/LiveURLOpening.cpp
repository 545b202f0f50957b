/*
 * Passes the address to Qt's desktop services and returns their result unchanged.
 */
#include "Platform/LiveURLOpening.h"

#include <QDesktopServices>

bool LiveURLOpening::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
