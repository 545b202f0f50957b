/*
 * Creates download plans from templates, picks their symbol and converts them to and from JSON.
 * Reading is lenient where a default makes sense: missing members and unknown template, rule or
 * cleanup names fall back. A bad id, most members of the wrong type and a broken ledger entry
 * throw and reject the plan.
 */
#include "Model/DownloadPlan.h"

#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// The case named by an optional string member, or none when the member is missing, null,
// not a string, or a string that names no case.
template<RawRepresentable E>
std::optional<E> lenientRawValue(const Json::JsonReader& reader, QAnyStringView key)
{
    const std::optional<Json::JsonReader> member = reader.optional(key);
    // The type is tested before string() is called, because string() throws on a number and would
    // reject the whole plan.
    if (!member || !member->isString())
        return std::nullopt;
    return RawValues::parse<E>(member->string());
}

} // namespace

DownloadPlan DownloadPlan::make(PlanTemplate planTemplate, Date createdAt)
{
    DownloadPlan plan;
    plan.id = QUuid::createUuid();
    plan.name = PlanTemplates::title(planTemplate);
    plan.planTemplate = planTemplate;
    // Families and rule are stored in the plan itself, so later changes to them leave the template
    // untouched; symbolName() asks the template only for its symbol.
    plan.families = PlanTemplates::families(planTemplate);
    plan.rule = PlanTemplates::rule(planTemplate);
    plan.cleanup = PlanCleanup::deletePermanently;
    plan.keepsUpToDate = true;
    plan.createdAt = createdAt;
    return plan;
}

QString DownloadPlan::symbolName() const
{
    // The order of the tests decides: a template's symbol wins over a device list, and a device
    // list wins over a single family.
    if (planTemplate)
        return PlanTemplates::symbolName(*planTemplate);
    if (devices)
        return QStringLiteral("checklist");
    if (families.size() == 1)
        return PlanFamilies::symbolName(*families.cbegin());
    return QStringLiteral("square.stack.3d.up");
}

QJsonObject DownloadPlan::toJson() const
{
    // A QSet has no stable order, so without the sort two saves of the same plan could differ in
    // text.
    QStringList familyNames;
    familyNames.reserve(families.size());
    for (PlanFamily family : families)
        familyNames.append(RawValues::text(family));
    // The raw values are ASCII, where UTF-16 order and Unicode scalar order agree.
    std::sort(familyNames.begin(), familyNames.end());

    QJsonArray ledgerArray;
    for (const PlanLedgerEntry& entry : ledger)
        ledgerArray.append(entry.toJson());

    QJsonObject object;
    object.insert(QLatin1String("id"), Json::uuidText(id));
    object.insert(QLatin1String("name"), name);
    Json::insertOptional(object, QStringLiteral("template"), planTemplate);
    object.insert(QLatin1String("families"), QJsonArray::fromStringList(familyNames));
    // An empty list is written as [] and reads back as an empty list, not as none. The difference
    // matters, since a present list overrides the families.
    if (devices)
        object.insert(QLatin1String("devices"), QJsonArray::fromStringList(*devices));
    object.insert(QLatin1String("rule"), RawValues::text(rule));
    object.insert(QLatin1String("cleanup"), RawValues::text(cleanup));
    object.insert(QLatin1String("keepsUpToDate"), keepsUpToDate);
    object.insert(QLatin1String("createdAt"), Json::dateValue(createdAt));
    object.insert(QLatin1String("ledger"), ledgerArray);
    Json::insertOptional(object, QStringLiteral("lastRun"), lastRun);
    Json::insertOptional(object, QStringLiteral("knownReleaseVersion"), knownReleaseVersion);
    Json::insertOptional(object, QStringLiteral("releaseChangedAt"), releaseChangedAt);
    return object;
}

DownloadPlan DownloadPlan::fromJson(const Json::JsonReader& reader)
{
    return fromJson(reader, Date::now());
}

DownloadPlan DownloadPlan::fromJson(const Json::JsonReader& reader, Date readingTime)
{
    const auto readString = [](const Json::JsonReader& element) { return element.string(); };

    DownloadPlan plan;
    plan.id = reader.uuid("id");
    // The fallback covers only a missing or null name; a number here throws before value_or() is
    // reached.
    plan.name = reader.optionalString("name").value_or(QString());
    plan.planTemplate = lenientRawValue<PlanTemplate>(reader, "template");
    const std::optional<QStringList> familyNames = reader.optionalArray("families", readString);
    if (familyNames) {
        // Repeated names collapse in the set and unknown ones are dropped, so a plan can end with
        // fewer families than names, or with none.
        for (const QString& familyName : *familyNames) {
            if (const std::optional<PlanFamily> family = RawValues::parse<PlanFamily>(familyName))
                plan.families.insert(*family);
        }
    }
    plan.devices = reader.optionalArray("devices", readString);
    plan.rule = lenientRawValue<PlanRule>(reader, "rule").value_or(PlanRule::currentRelease);
    plan.cleanup = lenientRawValue<PlanCleanup>(reader, "cleanup").value_or(PlanCleanup::deletePermanently);
    plan.keepsUpToDate = reader.optionalBoolean("keepsUpToDate").value_or(true);
    // A plan without this date gets a new one at each reading, unless the caller passes the same
    // readingTime.
    plan.createdAt = reader.optionalDate("createdAt").value_or(readingTime);
    // No entry is skipped: if the second of three fails, the exception leaves this function and
    // the plan is lost with the other two.
    plan.ledger = reader.optionalArray("ledger", PlanLedgerEntry::fromJson).value_or(QList<PlanLedgerEntry>());
    if (const std::optional<Json::JsonReader> lastRun = reader.optional("lastRun")) {
        // Only a decoding error is absorbed; any other exception still reaches the caller.
        try {
            plan.lastRun = PlanRunRecord::fromJson(*lastRun);
        } catch (const Json::DecodingError&) {
            plan.lastRun = std::nullopt; // a damaged run record never costs the plan
        }
    }
    plan.knownReleaseVersion = reader.optionalString("knownReleaseVersion");
    plan.releaseChangedAt = reader.optionalDate("releaseChangedAt");
    return plan;
}
