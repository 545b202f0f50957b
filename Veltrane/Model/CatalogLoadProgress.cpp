#include "Model/CatalogLoadProgress.h"

#include "Support/L10n/L10n.h"

namespace {

struct ProgressRow
{
    CatalogLoadProgress::Phase value;
    const char* titleKey;
};

constexpr ProgressRow progressRows[] = {
    {CatalogLoadProgress::Phase::devices, "catalog.loading.phase.devices"},
    {CatalogLoadProgress::Phase::latestVersion, "catalog.loading.phase.latest_version"},
    {CatalogLoadProgress::Phase::firmwares, "catalog.loading.phase.firmwares"},
    {CatalogLoadProgress::Phase::histories, "catalog.loading.phase.histories"},
    {CatalogLoadProgress::Phase::betas, "catalog.loading.phase.betas"},
    {CatalogLoadProgress::Phase::library, "catalog.loading.phase.library"},
    {CatalogLoadProgress::Phase::updates, "catalog.loading.phase.updates"},
};
static_assert(RawValues::coversCases<CatalogLoadProgress::Phase>(progressRows));

} // namespace

QString CatalogLoadProgress::titleKey(Phase phase)
{
    return QString::fromLatin1(RawValues::rowOf(progressRows, phase).titleKey);
}

QString CatalogLoadProgress::title(Phase phase)
{
    return L10n::tr(titleKey(phase));
}

std::optional<QString> CatalogLoadProgress::unitsText() const
{
    if (unitsTotal < 1)
        return std::nullopt;
    return L10n::tr(QStringLiteral("catalog.loading.units %lld %lld"), unitsCompleted, unitsTotal);
}
