#pragma once

#include "Catalogue/CatalogSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A made-up catalogue shaped like the service's real answers: product identifiers of
// several families, builds with versions, build numbers, SHA-1 digests, sizes, restore
// image addresses on the vendor's host, release dates and the signed flag. The same
// arguments always give the same catalogue.
namespace SyntheticCatalogue {

QString identifier(int device);
QString name(int device);
// The device's builds, newest first.
QList<IPSWFirmware> firmwares(int device, int builds);
// The service's answer for one device ("/device/<identifier>?type=ipsw"), as it sends it:
// its boards and the builds with "sha1sum", "md5sum" and "uploaddate".
QByteArray deviceDocument(int device, int builds);
// `devices` devices with `builds` builds each, every entry from the per-device source.
CatalogSnapshot snapshot(int devices, int builds);

} // namespace SyntheticCatalogue
