#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// One of the eight device families that product types (catalogue device identifiers) are
// sorted into: the catalogue's sort by device type and its family chips, the hidden
// families of the settings and the devices a download plan covers all use this one table.
struct ProductTypeFamily
{
    // "iPhone", "iPad", "iPod", "AppleTV", "AudioAccessory", "RealityDevice", "iBridge" or
    // "AppleSiliconMac"; stored as it stands in the hidden-families setting.
    QString key;
    QString displayName; // shown as it stands in every language
    QString symbolName;

    // The eight families in their fixed order (the order of the family chips).
    static const QList<ProductTypeFamily>& all();

    // The family key of a product type: the first family whose prefix the lower-cased
    // product type starts with, testing "iphone", "ipad", "ipod", "appletv",
    // "audioaccessory", "realitydevice", "ibridge", then "macbook", "macpro", "macmini",
    // "imac" and "mac" for AppleSiliconMac. None for anything else (a Watch, or
    // "VirtualMac2,1", which begins with none of them). Pure; any thread.
    static std::optional<QString> familyKey(QStringView productType);

    friend bool operator==(const ProductTypeFamily&, const ProductTypeFamily&) = default;
};
