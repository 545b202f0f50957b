#include "Model/CatalogLoadProgress.h"

#include "Support/Json/JsonReader.h"
#include "Support/L10n/L10n.h"

namespace {

struct Row {
    CatalogLoadProgress::Phase phase;
    const char* raw;
    const char* titleKey;
};

constexpr Row rows[] = {
    {CatalogLoadProgress::Phase::devices, "devices", "catalog.loading.phase.devices"},
    {CatalogLoadProgress::Phase::latestVersion, "latestVersion", "catalog.loading.phase.latest_version"},
    {CatalogLoadProgress::Phase::firmwares, "firmwares", "catalog.loading.phase.firmwares"},
    {CatalogLoadProgress::Phase::histories, "histories", "catalog.loading.phase.histories"},
    {CatalogLoadProgress::Phase::betas, "betas", "catalog.loading.phase.betas"},
    {CatalogLoadProgress::Phase::library, "library", "catalog.loading.phase.library"},
    {CatalogLoadProgress::Phase::updates, "updates", "catalog.loading.phase.updates"},
};

const Row& rowFor(CatalogLoadProgress::Phase phase)
{
    for (const Row& row : rows) {
        if (row.phase == phase)
            return row;
    }
    return rows[0];
}

} // namespace

QList<CatalogLoadProgress::Phase> CatalogLoadProgress::allPhases()
{
    QList<Phase> phases;
    for (const Row& row : rows)
        phases.append(row.phase);
    return phases;
}

QString CatalogLoadProgress::rawValue(Phase phase) { return QString::fromLatin1(rowFor(phase).raw); }

std::optional<CatalogLoadProgress::Phase> CatalogLoadProgress::phaseFromRawValue(QStringView text)
{
    for (const Row& row : rows) {
        if (text == QLatin1String(row.raw))
            return row.phase;
    }
    return std::nullopt;
}

CatalogLoadProgress::Phase CatalogLoadProgress::phaseFromJson(const Json::JsonReader& reader)
{
    const QString raw = reader.string();
    const std::optional<Phase> phase = phaseFromRawValue(raw);
    if (!phase)
        reader.fail(QStringLiteral("Cannot initialize Phase from invalid String value %1").arg(raw));
    return *phase;
}

QString CatalogLoadProgress::titleKey(Phase phase) { return QString::fromLatin1(rowFor(phase).titleKey); }

QString CatalogLoadProgress::title(Phase phase) { return L10n::tr(titleKey(phase)); }

std::optional<QString> CatalogLoadProgress::unitsText() const
{
    if (unitsTotal < 1)
        return std::nullopt;
    return L10n::tr(QStringLiteral("catalog.loading.units %lld %lld"), unitsCompleted, unitsTotal);
}
