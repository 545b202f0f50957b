/*
 * Derives what the plans page shows from plan, status, preview and task values, and holds the plan
 * editor's form state. The functions keep no state between calls, so a widget can call them again
 * on each refresh; PlanEditorState alone carries values, from load() through the user's edits to
 * makePlan(). Several results feed one another: transferredFiles gives the figure planProgress
 * turns into a bar fraction, and planMissing decides what planDownloadLine offers. Files are
 * matched to their state by file name, and to downloads by device identifier. Unknown file sizes
 * count as 0 wherever sizes are summed here.
 */
#include "Workspaces/Plans/PlanPresentation.h"

#include "Model/LockedByteCountFormatter.h"
#include "Model/ProductTypeFamily.h"
#include "Shell/Kit/KitStyle.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "Support/Numeric/SaturatingAdd.h"
#include "Workspaces/PlanReleaseLabel.h"
#include "Workspaces/WorkspaceLocale.h"

#include <algorithm>
#include <cmath>

namespace PlanPresentation {

namespace {

// The one order in which families are listed. QSet iterates in no dependable order, so
// planScopeLine walks this array instead; a family left out of it would be missing from the scope
// line and from planFamilies.
constexpr PlanFamily familyOrder[] = {PlanFamily::iPhone,  PlanFamily::iPad,      PlanFamily::mac, PlanFamily::appleTV,
                                      PlanFamily::homePod, PlanFamily::visionPro, PlanFamily::iPod};

QString sizeText(qint64 bytes)
{
    return FirmwareStorage::byteCountFormatter().string(bytes);
}

const QChar middleDot(0x00B7);

// "devices · files · size", each count with its own plural form.
QString planSummary(qint64 devices, qint64 files, qint64 bytes)
{
    // Two counts in one sentence may need different plural forms, so each is turned into text
    // first and the outer string receives finished texts.
    return L10n::tr(QStringLiteral("plans.template.summary %@ %@ %@"),
                    L10n::countText(QStringLiteral("plans.template.summary.devices %lld"), devices),
                    L10n::countText(QStringLiteral("plans.template.summary.files %lld"), files), sizeText(bytes));
}

} // namespace

QColor color(Tone tone, bool dark)
{
    switch (tone) {
    case Tone::primary: return KitStyle::primaryLabel(dark);
    case Tone::secondary: return KitStyle::secondaryLabel(dark);
    case Tone::tertiary: return KitStyle::tertiaryLabel(dark);
    case Tone::green: return KitStyle::green();
    case Tone::blue: return KitStyle::blue();
    case Tone::orange: return KitStyle::orange();
    case Tone::red: return KitStyle::red();
    }
    // Reached just for a value outside the enumerators, as each of them returns above.
    return KitStyle::primaryLabel(dark);
}

// --- Template card ---------------------------------------------------------------------------

TemplateCardForm templateCardForm(PlanTemplate planTemplate, const std::optional<PlanPreview>& preview,
                                  bool hasExistingPlan, bool isLoading)
{
    TemplateCardForm form;
    // Set before the early return, so a card that is still loading already shows whether its plan
    // exists.
    form.showsCreate = !hasExistingPlan;
    // A missing preview counts as loading even when isLoading is false. This also guards the code
    // below, which dereferences the preview.
    form.loading = isLoading || !preview;
    if (form.loading)
        return form;
    form.releaseLine = planReleaseLabel(PlanTemplates::families(planTemplate),
                                        planTemplate == PlanTemplate::restorableMobile, preview->releaseVersion);
    form.summary = planSummary(preview->devices, preview->files, preview->totalBytes);
    if (preview->presentFiles >= 1)
        form.presentLine = L10n::tr(QStringLiteral("plans.template.present %lld %@"), qint64(preview->presentFiles),
                                    sizeText(preview->missingBytes));
    form.createEnabled = true;
    // Nothing is left to select when the files are all present: 5 of 5 turns the button off, 3 of
    // 5 leaves it on, and so does an empty preview turn it off, with 0 equal to 0.
    form.selectEnabled = preview->files != preview->presentFiles;
    return form;
}

// --- Plan editor -------------------------------------------------------------------------------

PlanEditorState::PlanEditorState(PlanEditorDraft draft) : m_draft(std::move(draft)), m_newID(QUuid::createUuid()) {}

// Must run before the form is shown or saved, since the constructor stores the draft without
// copying its values into the fields. A plan in the draft wins over a device list. With a list,
// name, cleanup and keepsUpToDate keep their initial values, so the name stays empty and
// resolvedName() supplies one.
void PlanEditorState::load()
{
    if (m_draft.plan) {
        name = m_draft.plan->name;
        families = m_draft.plan->families;
        devices = m_draft.plan->devices;
        rule = m_draft.plan->rule;
        cleanup = m_draft.plan->cleanup;
        keepsUpToDate = m_draft.plan->keepsUpToDate;
    } else if (m_draft.devices) {
        devices = m_draft.devices;
        families = planFamilies(*m_draft.devices);
        rule = PlanRule::newestSigned;
    }
}

QString PlanEditorState::resolvedName() const
{
    // A name of nothing but spaces counts as empty and gets the default name.
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    if (devices)
        return L10n::countText(QStringLiteral("plans.editor.default_name.devices %lld"), qint64(devices->size()));
    return osNamesForPlanFamilies(families);
}

bool PlanEditorState::canSave() const
{
    // An engaged but empty list blocks saving even when families are chosen, because the presence
    // of the list, not its length, decides which of the two is looked at.
    return devices ? !devices->isEmpty() : !families.isEmpty();
}

DownloadPlan PlanEditorState::makePlan(Date now) const
{
    DownloadPlan plan;
    if (m_draft.plan) {
        // Starts from the whole stored plan, so its id, creation date and other fields the form
        // does not show survive an edit.
        plan = *m_draft.plan;
    } else {
        // The id was drawn in the constructor, so calling makePlan() twice on one editor yields
        // the same plan id and not two plans.
        plan.id = m_newID;
        plan.createdAt = now;
    }
    plan.name = resolvedName();
    // Families are stored along with a device list; planScopeLine looks at the list first when
    // both are set.
    plan.families = families;
    plan.devices = devices;
    plan.rule = rule;
    plan.cleanup = cleanup;
    plan.keepsUpToDate = keepsUpToDate;
    return plan;
}

void PlanEditorState::useFamilies()
{
    if (!devices)
        return;
    // The families must be read from the list before it is reset. A list whose identifiers match
    // no family leaves the set empty, and canSave() is then false until one is toggled on.
    families = planFamilies(*devices);
    devices.reset();
}

void PlanEditorState::toggleFamily(PlanFamily family)
{
    // remove() returns true when the family was in the set, so one lookup both switches it off and
    // tells whether it has to be switched on.
    if (!families.remove(family))
        families.insert(family);
}

QSet<PlanFamily> PlanEditorState::planFamilies(const QStringList& identifiers)
{
    QSet<PlanFamily> found;
    for (const QString& identifier : identifiers) {
        const std::optional<QString> key = ProductTypeFamily::familyKey(identifier);
        if (!key)
            continue;
        // Compares family keys instead of parsing the identifier again. Repeated devices of one
        // family collapse in the set.
        for (const PlanFamily family : familyOrder) {
            if (PlanFamilies::familyKey(family) == *key)
                found.insert(family);
        }
    }
    return found;
}

PlanPreviewLines planPreviewLines(const DownloadPlan& plan, const PlanResolution& resolution,
                                  const QList<PlanFile>& files)
{
    qint64 total = 0;
    // Saturating addition holds the sum at the limit of qint64, where plain signed overflow would
    // be undefined.
    for (const PlanFile& file : files)
        total = saturatingAdd(total, file.firmware.filesize.value_or(0));
    // The device count comes from the resolution's targets and not from the files, because one
    // file can serve several devices: 6 targets may need just 2 files.
    return {planReleaseLabel(plan.families, plan.rule == PlanRule::newestSigned, resolution.releaseVersion),
            planSummary(resolution.targets.size(), files.size(), total)};
}

// --- File rows and exclusions -------------------------------------------------------------------

PlanFileRow planFileRow(const PlanFile& file, const PlanStatus& status)
{
    PlanFileRow row;
    // Up to two names are written out; from three on, the first name stands with the number of
    // others. For A, B and C the text receives A and 2. The second branch can call first() because
    // the list has at least three names there.
    if (file.deviceNames.size() < 3)
        row.devices = file.deviceNames.join(QStringLiteral(", "));
    else
        row.devices = L10n::tr(QStringLiteral("plans.file.shared %@ %lld"), file.deviceNames.first(),
                               qint64(file.deviceNames.size() - 1));
    row.toolTip = file.deviceNames.join(QLatin1Char('\n'));
    row.build = L10n::tr(QStringLiteral("plans.file.build %@ %@ %@"), file.firmware.version, file.firmware.buildid,
                         sizeText(file.firmware.filesize.value_or(0)));
    // The order of the tests settles a file name found in several sets: one that is both failed
    // and transferring again is shown as transferring. Text, symbol and tone are set together in
    // each branch, and PlanFileList relies on this when it compares rows without their symbol.
    if (status.present.contains(file.fileName)) {
        row.stateText = L10n::tr(QStringLiteral("plans.file.present"));
        row.stateSymbol = "checkmark.circle.fill"_sym;
        row.stateTone = Tone::green;
    } else if (status.transferring.contains(file.fileName)) {
        row.stateText = L10n::tr(QStringLiteral("plans.file.transferring"));
        row.stateSymbol = "arrow.down.circle.fill"_sym;
        row.stateTone = Tone::blue;
    } else if (status.failed.contains(file.fileName)) {
        row.stateText = L10n::tr(QStringLiteral("plans.file.failed"));
        row.stateSymbol = "exclamationmark.triangle.fill"_sym;
        row.stateTone = Tone::red;
    } else {
        row.stateText = L10n::tr(QStringLiteral("plans.file.missing"));
        row.stateSymbol = "arrow.down.circle"_sym;
        row.stateTone = Tone::secondary;
    }
    return row;
}

std::optional<PlanExclusionBlock> planExclusionBlock(const QList<PlanExclusion>& excluded)
{
    if (excluded.isEmpty())
        return std::nullopt;
    PlanExclusionBlock block;
    block.title = L10n::countText(QStringLiteral("plans.excluded.title %lld"), qint64(excluded.size()));
    // The array fixes the order of the lines, whatever order the exclusions arrive in.
    const std::pair<PlanExclusion::Reason::Kind, const char*> groups[] = {
        {PlanExclusion::Reason::Kind::olderRelease, "plans.excluded.older"},
        {PlanExclusion::Reason::Kind::notSigned, "plans.excluded.unsigned"},
        {PlanExclusion::Reason::Kind::unknown, "plans.excluded.unknown"},
    };
    // One pass over the exclusions per reason keeps the names in their incoming order. With A
    // unsigned, B older and C unsigned, the title counts 3 and the lines are older with B, then
    // unsigned with A and C.
    for (const auto& [kind, key] : groups) {
        QStringList names;
        for (const PlanExclusion& exclusion : excluded) {
            if (exclusion.reason.kind == kind)
                names << exclusion.name;
        }
        if (!names.isEmpty())
            block.lines << L10n::tr(QStringLiteral("plans.excluded.line %@ %@"), L10n::tr(QString::fromLatin1(key)),
                                    names.join(QStringLiteral(", ")));
    }
    return block;
}

// --- Plan card ---------------------------------------------------------------------------------

QString planScopeLine(const DownloadPlan& plan)
{
    QString scope;
    // The device list takes precedence, and its families are not mentioned.
    if (plan.devices) {
        scope = L10n::countText(QStringLiteral("plans.card.scope.devices %lld"), qint64(plan.devices->size()));
    } else {
        QStringList titles;
        for (const PlanFamily family : familyOrder) {
            if (plan.families.contains(family))
                titles << PlanFamilies::title(family);
        }
        // The locale joins the titles, so separators and the final "and" follow the language.
        scope = WorkspaceLocale::current().createSeparatedList(titles);
    }
    return PlanRules::title(plan.rule) + QLatin1Char(' ') + middleDot + QLatin1Char(' ') + scope;
}

bool showsNewReleaseCapsule(const std::optional<Date>& releaseChangedAt, Date now)
{
    if (!releaseChangedAt)
        return false;
    // The comparison is strict, so the capsule disappears at exactly 14 days. A change dated after
    // now gives a negative difference and still shows it.
    return now.secondsSinceReferenceDate - releaseChangedAt->secondsSinceReferenceDate < newReleaseWindowSeconds;
}

PlanProgress planProgress(const PlanStatus& status, double transferredFiles)
{
    // Avoids dividing by zero for a plan without files; both fractions are then taken over 1,
    // while the text below still reports the real count of 0.
    const double total = status.files.isEmpty() ? 1.0 : double(status.files.size());
    PlanProgress progress;
    progress.presentFraction = double(status.present.size()) / total;
    // std::clamp passes NaN through, hence the test for a finite value first. With 4 files, 1
    // present, 2 transferring and 1.5 transferred, the fractions are 0.25 and 0.375.
    const double transferred =
        std::isfinite(transferredFiles) ? std::clamp(transferredFiles, 0.0, double(status.transferring.size())) : 0.0;
    progress.transferringFraction = transferred / total;
    // The file count is passed twice: first to choose the plural form, then as the second number
    // of the text.
    progress.text = L10n::trPlural(QStringLiteral("plans.card.progress %lld %lld"), qint64(status.files.size()),
                                   qint64(status.present.size()), qint64(status.files.size()));
    return progress;
}

double transferredFiles(const PlanStatus& status, const DownloadTaskMap& tasks)
{
    double transferred = 0;
    for (const PlanFile& file : status.files) {
        if (!status.transferring.contains(file.fileName))
            continue;
        // Tasks are keyed by device while progress is counted by file, so one task has to stand
        // for the file.
        for (const QString& identifier : file.deviceIdentifiers) {
            const auto task = tasks.constFind(identifier);
            if (task == tasks.cend())
                continue;
            const DownloadState& state = task->state;
            // States not named here, such as a queued download, add nothing. A download at 0.5,
            // one verifying and one queued give 1.5.
            if (state.is(DownloadState::Kind::downloading))
                transferred += std::clamp(state.progress(), 0.0, 1.0);
            else if (state.is(DownloadState::Kind::verifying))
                transferred += 1.0;
            else if (state.is(DownloadState::Kind::paused) && task->pausedProgressDetails)
                transferred += std::clamp(task->pausedProgressDetails->fractionCompleted, 0.0, 1.0);
            // Stops at the first device with a task, even if that task added nothing; without
            // this, a file shared by several devices could count more than once.
            break;
        }
    }
    return transferred;
}

QList<PlanMetric> planMetrics(const PlanStatus& status, std::optional<qint64> freeBytes)
{
    const qint64 missingBytes = status.missingBytes();
    QList<PlanMetric> metrics{
        {L10n::tr(QStringLiteral("plans.metric.devices")), "iphone.gen3"_sym,
         QString::number(status.coveredDeviceCount()), Tone::primary},
        {L10n::tr(QStringLiteral("plans.metric.files")), "doc.on.doc"_sym, QString::number(status.files.size()),
         Tone::primary},
        {L10n::tr(QStringLiteral("plans.metric.total")), "internaldrive"_sym, sizeText(status.totalBytes()),
         Tone::primary},
        {L10n::tr(QStringLiteral("plans.metric.to_download")), "arrow.down.circle"_sym, sizeText(missingBytes),
         missingBytes > 0 ? Tone::orange : Tone::primary},
    };
    // An unknown free space drops the figure instead of showing 0. Free space equal to the missing
    // bytes is enough and stays in the primary tone.
    if (freeBytes)
        metrics.append({L10n::tr(QStringLiteral("plans.metric.free")), "externaldrive"_sym, sizeText(*freeBytes),
                        *freeBytes < missingBytes ? Tone::red : Tone::primary});
    return metrics;
}

PlanMissing planMissing(const PlanStatus& status)
{
    PlanMissing missing;
    for (const PlanFile& file : status.files) {
        // Failed files are not skipped, so they count as missing and the download button offers
        // them again.
        if (status.present.contains(file.fileName) || status.transferring.contains(file.fileName))
            continue;
        ++missing.count;
        missing.bytes = saturatingAdd(missing.bytes, file.firmware.filesize.value_or(0));
    }
    return missing;
}

PlanDownloadLine planDownloadLine(const PlanStatus& status)
{
    const PlanMissing missing = planMissing(status);
    // Missing files come first: with 2 missing and 1 transferring, the button appears and counts
    // 2. The later cases apply when nothing is left to fetch.
    if (missing.count > 0)
        return {true,
                L10n::trPlural(QStringLiteral("plans.card.download %lld %@"), qint64(missing.count), missing.count,
                               sizeText(missing.bytes)),
                "arrow.down"_sym, Tone::primary};
    if (!status.transferring.empty())
        return {false, L10n::tr(QStringLiteral("plans.card.on_the_way")), "arrow.down.circle"_sym, Tone::secondary};
    // A plan without files also has nothing missing, so it is told apart here before the line
    // below would report that everything is present.
    if (status.files.isEmpty())
        return {false, L10n::tr(QStringLiteral("plans.card.nothing")), "checkmark.seal.fill"_sym, Tone::secondary};
    return {false, L10n::tr(QStringLiteral("plans.card.all_present")), "checkmark.seal.fill"_sym, Tone::green};
}

bool showsKeptRow(const DownloadPlan& plan, const PlanStatus& status)
{
    return plan.cleanup == PlanCleanup::keep && !status.removable.isEmpty();
}

QString planLastRunLine(const DownloadPlan& plan)
{
    if (plan.lastRun) {
        const QLocale locale = WorkspaceLocale::current();
        // Converted to local time before date and time are taken apart, since a run shortly before
        // midnight UTC can fall on another local day.
        const QDateTime at = plan.lastRun->at.toDateTime().toLocalTime();
        const QString when = locale.toString(at.date(), QLocale::ShortFormat) + QStringLiteral(", ")
            + locale.toString(at.time(), QLocale::ShortFormat);
        return L10n::tr(QStringLiteral("plans.card.last_run %@"), when);
    }
    QString line = L10n::tr(QStringLiteral("plans.card.never_run"));
    if (plan.keepsUpToDate)
        line += QLatin1Char(' ') + middleDot + QLatin1Char(' ')
            + L10n::tr(QStringLiteral("plans.card.automatic.first_run"));
    return line;
}

QString planAutomaticHelp(const DownloadPlan& plan)
{
    // Before the first run, the tooltip uses the same text that planLastRunLine appends.
    return L10n::tr(plan.lastRun ? QStringLiteral("plans.card.automatic.help")
                                 : QStringLiteral("plans.card.automatic.first_run"));
}

QString planOutcomeMessage(const PlanRunOutcome& outcome)
{
    // Both sizes are formatted as text only for the lack of space; the queued count is passed
    // twice, for the plural form and for the number.
    switch (outcome.kind) {
    case PlanRunOutcome::Kind::queued:
        return L10n::trPlural(QStringLiteral("plans.outcome.queued %lld"), qint64(outcome.count), outcome.count);
    case PlanRunOutcome::Kind::insufficientSpace:
        return L10n::tr(QStringLiteral("plan.activity.no_space %@ %@"), sizeText(outcome.needed),
                        sizeText(outcome.available));
    case PlanRunOutcome::Kind::nothing: return L10n::tr(QStringLiteral("plans.outcome.nothing"));
    case PlanRunOutcome::Kind::unavailable: return L10n::tr(QStringLiteral("plans.outcome.unavailable"));
    }
    // A kind outside the enumerators is reported like an unavailable run.
    return L10n::tr(QStringLiteral("plans.outcome.unavailable"));
}

} // namespace PlanPresentation
