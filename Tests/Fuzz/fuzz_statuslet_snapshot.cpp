// The widget program's own reading of the snapshot: any bytes give a snapshot or none,
// never an exception; what it reads, written back as JSON, reads as the same snapshot.

#include "FuzzInput.h"

#include "Statuslet/WidgetSnapshot.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Statuslet::WidgetSnapshot> snapshot =
        Statuslet::WidgetSnapshot::decode(FuzzInput::bytes(data, size));
    if (!snapshot)
        return 0;
    const QByteArray written = QJsonDocument(snapshot->toJson()).toJson(QJsonDocument::Compact);
    const std::optional<Statuslet::WidgetSnapshot> again = Statuslet::WidgetSnapshot::decode(written);
    FuzzInput::require(again.has_value(), "a snapshot read does not read back", written);
    FuzzInput::require(*again == *snapshot, "a snapshot reads back different", written);
    return 0;
}
