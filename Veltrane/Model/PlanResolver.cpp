#include "Model/PlanResolver.h"

#include "Model/LocalizedStandardOrder.h"
#include "Model/NumericStringOrder.h"
#include "Model/PlanFamily.h"
#include "Model/ProductTypeFamily.h"

#include <QCollatorSortKey>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace {

// A developer board and the virtual Macs: never firmware a plan should fetch, whatever
// family key their identifiers give and even when a plan lists them.
bool isNeverCovered(const QString& identifier)
{
    return identifier == QLatin1String("ADP3,2")
        || identifier.startsWith(QLatin1String("virtualmac"), Qt::CaseInsensitive);
}

// Indexes of `items` ordered by `rankOf(item)`, equal ranks keeping their order.
template<class T, class RankOf>
std::vector<qsizetype> stableOrder(const std::vector<T>& items, RankOf rankOf)
{
    std::vector<qsizetype> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return rankOf(items[a]) < rankOf(items[b]); });
    return order;
}

} // namespace

PlanResolver::PlanResolver(const QList<IPSWDevice>& devices)
{
    QSet<QString> seen;
    seen.reserve(devices.size());
    m_devices.reserve(devices.size());
    for (const IPSWDevice& device : devices) {
        // The special devices are skipped before the repeat test: they never count as seen.
        if (isNeverCovered(device.identifier) || seen.contains(device.identifier))
            continue;
        seen.insert(device.identifier);
        m_devices.push_back(Device{device, ProductTypeFamily::familyKey(device.identifier), 0});
    }

    // One sort key per name, so that ordering costs one collation per device rather than
    // one per comparison; names that collate equal share a rank and keep their order.
    const QCollator collator = LocalizedStandardOrder::collator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(m_devices.size());
    for (const Device& device : m_devices)
        keys.push_back(collator.sortKey(device.device.name));
    std::vector<qsizetype> order(m_devices.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; });
    for (size_t i = 0; i < order.size(); ++i) {
        const bool tiesPrevious = i > 0 && keys[order[i - 1]].compare(keys[order[i]]) == 0;
        m_devices[order[i]].nameRank = tiesPrevious ? m_devices[order[i - 1]].nameRank : qsizetype(i);
    }
}

std::vector<qsizetype> PlanResolver::coveredIndexes(const DownloadPlan& plan) const
{
    std::vector<qsizetype> covered;
    if (plan.devices) {
        const QSet<QString> listed(plan.devices->cbegin(), plan.devices->cend());
        for (size_t i = 0; i < m_devices.size(); ++i) {
            if (listed.contains(m_devices[i].device.identifier))
                covered.push_back(qsizetype(i));
        }
        return covered;
    }
    QSet<QString> familyKeys;
    for (PlanFamily family : plan.families)
        familyKeys.insert(PlanFamilies::familyKey(family));
    for (size_t i = 0; i < m_devices.size(); ++i) {
        const std::optional<QString>& key = m_devices[i].familyKey;
        if (key && familyKeys.contains(*key))
            covered.push_back(qsizetype(i));
    }
    return covered;
}

QList<IPSWDevice> PlanResolver::coveredDevices(const DownloadPlan& plan) const
{
    QList<IPSWDevice> covered;
    for (qsizetype index : coveredIndexes(plan))
        covered.append(m_devices[size_t(index)].device);
    return covered;
}

PlanResolution PlanResolver::resolve(const DownloadPlan& plan, const FirmwareCatalog& catalog) const
{
    struct Candidate
    {
        qsizetype device;
        const IPSWFirmware* build; // owned by the catalogue, which outlives this call
        std::optional<qint64> major;
    };
    struct Excluded
    {
        qsizetype device;
        PlanExclusion::Reason reason;
    };

    std::vector<Candidate> candidates;
    std::vector<Excluded> exclusions;
    const FirmwareCatalog::Digests& digests = catalog.digests();
    for (qsizetype index : coveredIndexes(plan)) {
        const auto digest = digests.constFind(m_devices[size_t(index)].device.identifier);
        if (digest != digests.constEnd() && digest->newestSigned) {
            const IPSWFirmware& build = *digest->newestSigned;
            candidates.push_back(Candidate{index, &build, PlanResolution::majorVersion(build.version)});
        } else {
            const bool knowsBuilds = digest != digests.constEnd() && digest->newest;
            exclusions.push_back(
                Excluded{index, knowsBuilds ? PlanExclusion::Reason::notSigned() : PlanExclusion::Reason::unknown()});
        }
    }

    // Each platform has its own current release: a plan of iPhones and iPads takes each
    // iPad at the newest iPadOS release, whatever the newest iOS release is, so it covers
    // the iPads a plan of iPads alone covers. Devices without a family key share one.
    PlanResolution resolution;
    QHash<QString, std::optional<qint64>> familyRelease;
    const auto familyOf = [this](const Candidate& candidate) {
        return m_devices[size_t(candidate.device)].familyKey.value_or(QString());
    };
    for (const Candidate& candidate : candidates) {
        if (!candidate.major)
            continue;
        if (!resolution.release || *resolution.release < *candidate.major)
            resolution.release = candidate.major;
        std::optional<qint64>& release = familyRelease[familyOf(candidate)];
        if (!release || *release < *candidate.major)
            release = candidate.major;
    }

    std::vector<Candidate> targets;
    for (const Candidate& candidate : candidates) {
        // Without any major the release is absent, and a build without a major matches it.
        if (plan.rule == PlanRule::newestSigned || candidate.major == familyRelease.value(familyOf(candidate)))
            targets.push_back(candidate);
        else
            exclusions.push_back(
                Excluded{candidate.device, PlanExclusion::Reason::olderRelease(candidate.major.value_or(0))});
    }

    const auto rankOf = [this](const auto& item) { return m_devices[size_t(item.device)].nameRank; };
    for (qsizetype position : stableOrder(targets, rankOf)) {
        const Candidate& target = targets[size_t(position)];
        const IPSWDevice& device = m_devices[size_t(target.device)].device;
        resolution.targets.append(PlanTarget{device.identifier, device.name, *target.build});
    }
    for (qsizetype position : stableOrder(exclusions, rankOf)) {
        const Excluded& exclusion = exclusions[size_t(position)];
        const IPSWDevice& device = m_devices[size_t(exclusion.device)].device;
        resolution.excluded.append(PlanExclusion{device.identifier, device.name, exclusion.reason});
    }

    for (const PlanTarget& target : std::as_const(resolution.targets)) {
        if (!resolution.releaseVersion || NumericStringOrder::less(*resolution.releaseVersion, target.firmware.version))
            resolution.releaseVersion = target.firmware.version;
    }
    return resolution;
}
