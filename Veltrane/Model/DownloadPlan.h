#pragma once

#include "Model/PlanCleanup.h"
#include "Model/PlanFamily.h"
#include "Model/PlanLedgerEntry.h"
#include "Model/PlanRule.h"
#include "Model/PlanRunRecord.h"
#include "Model/PlanTemplate.h"
#include "Support/Json/Date.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace Json {
class JsonReader;
}

// The user's standing instruction to keep the firmware of a group of devices in the
// library: which devices, which build of each, what becomes of files no longer needed and
// whether the plan runs by itself when a new release comes out; beside these, the
// bookkeeping the plan engine keeps on it (ledger, last run, last seen release).
//
// This record only holds and codes a plan. Resolving it against the catalogue (which
// devices its families or device list cover, which build the rule picks, its release
// version) and computing its status with the updated ledger belong to the plan
// resolution and plan status operations, which take a DownloadPlan and give back the
// values the plan engine stores here (`ledger`, `knownReleaseVersion`,
// `releaseChangedAt`, `lastRun`).
struct DownloadPlan
{
    QUuid id;                                 // identity: plans are found, replaced and deleted by it
    QString name;                             // shown to the user; may be empty
    std::optional<PlanTemplate> planTemplate; // the template it was made from; none for a custom plan
    QSet<PlanFamily> families;                // the families covered when there is no device list
    std::optional<QStringList> devices;       // when present (even empty) it alone decides the devices
    PlanRule rule = PlanRule::currentRelease;
    PlanCleanup cleanup = PlanCleanup::deletePermanently;
    bool keepsUpToDate = true; // runs by itself when the plan's release changes
    Date createdAt;
    QList<PlanLedgerEntry> ledger; // the plan's files, in the order they were recorded
    std::optional<PlanRunRecord> lastRun;
    std::optional<QString> knownReleaseVersion; // the release version of the plan's resolution, as last recorded
    std::optional<Date> releaseChangedAt;       // when that release version last changed

    // A new plan from a template: a fresh id, the template's title in the language in use
    // (stored as text), the template's families and rule, no device list, cleanup
    // deletePermanently, keeping up to date, an empty ledger and none of the optional
    // bookkeeping.
    static DownloadPlan make(PlanTemplate planTemplate, Date createdAt);

    // The template's symbol; "checklist" for a custom plan with a device list (even an
    // empty one); the family's symbol for a custom plan of exactly one family;
    // "square.stack.3d.up" otherwise.
    QString symbolName() const;

    // JSON form: "id" (upper-case UUID text), "name", "template" (raw value, only when
    // present), "families" (raw values sorted in ascending text order, always, [] when
    // empty), "devices" (only when present), "rule", "cleanup", "keepsUpToDate",
    // "createdAt" (seconds since 2001-01-01Z), "ledger", "lastRun", "knownReleaseVersion"
    // and "releaseChangedAt" (the last three only when present).
    QJsonObject toJson() const;

    // Reads the JSON form key by key in the order above and throws Json::DecodingError at
    // the first key that rejects the plan:
    //  - "id" missing, null or no UUID (either case is read);
    //  - "name", "devices", "keepsUpToDate", "createdAt", "knownReleaseVersion" or
    //    "releaseChangedAt" of the wrong type; "families" not an array of strings;
    //    "ledger" not an array of complete entries.
    // Missing or null members take their defaults: empty name, no families, no device
    // list, keeping up to date, created at `readingTime`, an empty ledger. A "template",
    // "rule" or "cleanup" that is no raw value (or no string) falls back to no template,
    // currentRelease and deletePermanently; family names that are no raw value are
    // skipped; a "lastRun" that cannot be read is no last run. Unknown keys are ignored.
    static DownloadPlan fromJson(const Json::JsonReader& reader, Date readingTime);
    // The same, with the moment of reading as the creation date of a plan without one.
    static DownloadPlan fromJson(const Json::JsonReader& reader);

    // Equal when all thirteen fields are equal (families as sets, lists element by element).
    friend bool operator==(const DownloadPlan&, const DownloadPlan&) = default;
};
