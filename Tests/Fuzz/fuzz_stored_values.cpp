// Values the settings keep inside the preferences file: the last unattended run's report,
// the stored plan list, the webhook and automatic-install settings and a file bookmark.
// Any bytes decode to a value, to the defaults or to nothing as each reader promises,
// never fail otherwise; what decodes encodes to a form that decodes to an equal value
// (the webhook's secrets, which never go into its JSON, aside) and the same bytes again.

#include "FuzzInput.h"

#include "Model/AutoLaunchReport.h"
#include "Platform/FileBookmark.h"
#include "Settings/AutoInstallerSettings.h"
#include "Settings/SettingsLoading.h"
#include "Settings/WebhookSettings.h"
#include "Support/Json/DecodingError.h"
#include "Support/Json/EncodingError.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"

#include <optional>

namespace {

template<class T>
void roundTrip(const QByteArray& bytes, T (*decode)(const Json::JsonReader&), void (*prepare)(T&) = nullptr)
{
    std::optional<T> value;
    try {
        value = decode(Json::JsonReader::parse(bytes));
    } catch (const Json::DecodingError&) {
        return;
    }
    if (prepare)
        prepare(*value);
    QByteArray first;
    try {
        first = Json::writeCompact(value->toJson());
    } catch (const Json::EncodingError& error) {
        FuzzInput::fail("a decoded value does not encode", error.what());
    }
    std::optional<T> again;
    try {
        again = decode(Json::JsonReader::parse(first));
    } catch (const Json::DecodingError& error) {
        FuzzInput::fail("the encoded value does not decode", first + "\n" + error.what());
    }
    FuzzInput::require(*again == *value, "the encoded value decodes to another one", first);
    FuzzInput::require(Json::writeCompact(again->toJson()) == first, "encoding is not a fixed point", first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);

    roundTrip<AutoLaunchReport>(bytes, &AutoLaunchReport::fromJson);
    roundTrip<AutoInstallerSettings>(bytes, &AutoInstallerSettings::fromJson);
    roundTrip<WebhookSettings>(bytes, &WebhookSettings::fromJson,
                               [](WebhookSettings& settings) { settings.applySecrets({}); });
    const AutoInstallerSettings installer = AutoInstallerSettings::decodedOrDefaults(bytes);
    FuzzInput::require(AutoInstallerSettings::decodedOrDefaults(Json::writeCompact(installer.toJson())) == installer,
                       "the install settings read back otherwise");

    const QList<DownloadPlan> plans = SettingsLoading::decodeDownloadPlans(bytes);
    if (const std::optional<QByteArray> stored = SettingsLoading::encodeDownloadPlans(plans)) {
        const QList<DownloadPlan> again = SettingsLoading::decodeDownloadPlans(stored);
        FuzzInput::require(again == plans, "the stored plans read back otherwise", *stored);
        FuzzInput::require(SettingsLoading::encodeDownloadPlans(again) == stored, "storing plans is not a fixed point",
                           *stored);
    } else if (!plans.isEmpty()) {
        FuzzInput::fail("decoded plans cannot be stored", bytes);
    }

    if (const std::optional<FileBookmark> bookmark = FileBookmark::fromData(bytes)) {
        const QByteArray stored = bookmark->data();
        FuzzInput::require(FileBookmark::fromData(stored) == bookmark, "a bookmark reads back otherwise", stored);
    }
    return 0;
}
