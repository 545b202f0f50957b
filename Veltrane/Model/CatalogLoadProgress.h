#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

#include <QString>

#include <optional>

// How far a catalogue load is: its phase and, for phases that count units, the count.
struct CatalogLoadProgress
{
    // The phases in the order the loading overlay lists them; raw values are the names.
    enum class Phase { devices, latestVersion, firmwares, histories, betas, library, updates };

    Phase phase = Phase::devices;
    qint64 unitsCompleted = 0;
    qint64 unitsTotal = 0;     // below 1 when the phase has nothing to count
    bool isInitialLoad = true; // a first load rather than a refresh

    // "catalog.loading.phase.devices", "catalog.loading.phase.latest_version", …
    static QString titleKey(Phase phase);
    static QString title(Phase phase);

    // None when `unitsTotal` is below 1; otherwise "catalog.loading.units %lld %lld" with
    // the completed and the total count. The completed count is not clamped.
    std::optional<QString> unitsText() const;

    friend bool operator==(const CatalogLoadProgress&, const CatalogLoadProgress&) = default;
};

// The JSON form of a phase is its raw value.
template<>
struct RawValueTable<CatalogLoadProgress::Phase>
{
    static constexpr const char* name = "CatalogLoadProgress.Phase";
    static constexpr RawValueRow<CatalogLoadProgress::Phase> rows[] = {
        {CatalogLoadProgress::Phase::devices, "devices"},
        {CatalogLoadProgress::Phase::latestVersion, "latestVersion"},
        {CatalogLoadProgress::Phase::firmwares, "firmwares"},
        {CatalogLoadProgress::Phase::histories, "histories"},
        {CatalogLoadProgress::Phase::betas, "betas"},
        {CatalogLoadProgress::Phase::library, "library"},
        {CatalogLoadProgress::Phase::updates, "updates"},
    };
};

template<>
struct TitleKeyTable<CatalogLoadProgress::Phase>
{
    static constexpr TitleKeyRow<CatalogLoadProgress::Phase> rows[] = {
        {CatalogLoadProgress::Phase::devices, "catalog.loading.phase.devices"},
        {CatalogLoadProgress::Phase::latestVersion, "catalog.loading.phase.latest_version"},
        {CatalogLoadProgress::Phase::firmwares, "catalog.loading.phase.firmwares"},
        {CatalogLoadProgress::Phase::histories, "catalog.loading.phase.histories"},
        {CatalogLoadProgress::Phase::betas, "catalog.loading.phase.betas"},
        {CatalogLoadProgress::Phase::library, "catalog.loading.phase.library"},
        {CatalogLoadProgress::Phase::updates, "catalog.loading.phase.updates"},
    };
};
static_assert(RawValues::coversCases<CatalogLoadProgress::Phase>(TitleKeyTable<CatalogLoadProgress::Phase>::rows));
