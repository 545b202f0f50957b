// The identities of a connected device: ECIDs in any spelling, the ECID inside a UDID and
// the fields of a USB serial string. None may fail on any text; a normalised ECID is
// canonical ("0x", upper-case hexadecimal, no leading zero, at most 16 digits) and
// normalises to itself, also when spelt in lower case with spaces around; only a UDID of
// 8 characters and 16 (split at hyphens, empty pieces dropped) has an ECID, the
// normalised ECID of its second piece; serial fields have plain keys.

#include "FuzzInput.h"

#include "Devices/NormalizedECID.h"
#include "Devices/USBAppleDevice.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

bool isCanonical(const QString& ecid)
{
    static const QRegularExpression form(QStringLiteral("\\A0x[1-9A-F][0-9A-F]{0,15}\\z"));
    return form.match(ecid).hasMatch();
}

void checkECID(const std::optional<QString>& ecid, const QString& text)
{
    if (!ecid)
        return;
    FuzzInput::require(isCanonical(*ecid), "an ECID not in canonical form", text.toUtf8() + " -> " + ecid->toUtf8());
    FuzzInput::require(normalizedECID(*ecid) == ecid, "a canonical ECID does not normalise to itself", ecid->toUtf8());
    const QString respelt = QStringLiteral(" \t0X") + ecid->mid(2).toLower() + QStringLiteral("\r\n");
    FuzzInput::require(normalizedECID(respelt) == ecid, "another spelling normalises otherwise", respelt.toUtf8());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzInput::text(data, size);
    checkECID(normalizedECID(text), text);
    const std::optional<QString> fromUDID = ecidFromUDID(text);
    checkECID(fromUDID, text);
    if (fromUDID) {
        // Split at "-" with empty pieces dropped: 8 characters and the 16 of the ECID.
        const QStringList pieces = text.split(u'-', Qt::SkipEmptyParts);
        FuzzInput::require(pieces.size() == 2 && pieces[0].size() == 8 && pieces[1].size() == 16,
                           "a UDID of another shape", text.toUtf8());
        FuzzInput::require(normalizedECID(pieces[1]) == fromUDID, "the UDID's ECID differs", text.toUtf8());
    }

    const QHash<QString, QString> fields = USBAppleDevice::parseSerialString(text);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        FuzzInput::require(!it.key().isEmpty(), "an empty serial key", text.toUtf8());
        for (const QChar c : it.key())
            FuzzInput::require(c.isLetterOrNumber(), "a serial key with other characters", text.toUtf8());
    }
    USBAppleDevice device;
    device.productID = 0x12A8;
    device.serialString = text;
    checkECID(device.ecid(), text);
    (void)device.cpid();
    return 0;
}
