#pragma once

#include "Model/DownloadPlan.h"
#include "Model/DownloadTaskMap.h"
#include "Model/PlanResolution.h"
#include "Model/PlanStatus.h"
#include "PlanEngine/PlanPreview.h"
#include "PlanEngine/PlanRunOutcome.h"
#include "Shell/Kit/SymbolName.h"
#include "Support/Json/Date.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The decisions of the plans page, as pure functions of the values it shows: what each
// template card, editor, file row and plan card says and which of its controls work. The
// widgets only lay these out.
namespace PlanPresentation {

// The colours of texts and figures, resolved in the scheme by `color`.
enum class Tone { primary, secondary, tertiary, green, blue, orange, red };
QColor color(Tone tone, bool dark);

// --- Template card ---------------------------------------------------------------------------

struct TemplateCardForm
{
    bool loading = true;                // the spinner and "plans.template.loading" instead of the preview
    QString releaseLine;                // preview form only
    QString summary;                    // preview form only
    std::optional<QString> presentLine; // preview form, only with files already present
    bool showsCreate = true;            // no plan of the template yet; otherwise the "active" label
    bool createEnabled = false;
    bool selectEnabled = false;
};

// Loading, or no preview, gives the loading form with both buttons off.
TemplateCardForm templateCardForm(PlanTemplate planTemplate, const std::optional<PlanPreview>& preview,
                                  bool hasExistingPlan, bool isLoading);

// --- Plan editor -------------------------------------------------------------------------------

// What the editor edits: a new plan (no plan, no devices), a new plan for an explicit list
// of devices, or an existing plan. Every draft has an id of its own, so each opens a fresh
// editor.
struct PlanEditorDraft
{
    QUuid id;
    std::optional<DownloadPlan> plan;
    std::optional<QStringList> devices;

    static PlanEditorDraft newPlan() { return {QUuid::createUuid(), std::nullopt, std::nullopt}; }
    static PlanEditorDraft editing(const DownloadPlan& plan) { return {QUuid::createUuid(), plan, std::nullopt}; }
    static PlanEditorDraft fromDevices(const QStringList& devices)
    {
        return {QUuid::createUuid(), std::nullopt, devices};
    }
};

// The editor's form: the values start as a new plan's and `load()` fills them from the
// draft. Nothing here stores a plan.
class PlanEditorState
{
public:
    explicit PlanEditorState(PlanEditorDraft draft);

    // Edit: the plan's values. From devices: the list, its families, newestSigned. New:
    // the initial values stand (iPhone and iPad, currentRelease).
    void load();

    bool isNew() const { return !m_draft.plan.has_value(); }
    const PlanEditorDraft& draft() const { return m_draft; }
    // The typed name trimmed; when that is empty, "plans.editor.default_name.devices %lld"
    // with a device list, else the families' system names.
    QString resolvedName() const;
    // A device list that is not empty, or else at least one family. The name plays no part.
    bool canSave() const;
    // An edit keeps every field of the plan but the six the form sets; a new plan starts
    // with its id (one per editor), no template, an empty ledger and `now` as creation date.
    DownloadPlan makePlan(Date now) const;

    // "Use families": the families of the list shown, and no list any more.
    void useFamilies();
    void toggleFamily(PlanFamily family);

    // The plan families of device identifiers by their product-type family keys; "iBridge"
    // and unknown identifiers give none.
    static QSet<PlanFamily> planFamilies(const QStringList& identifiers);

    QString name;
    QSet<PlanFamily> families{PlanFamily::iPhone, PlanFamily::iPad};
    std::optional<QStringList> devices;
    PlanRule rule = PlanRule::currentRelease;
    PlanCleanup cleanup = PlanCleanup::deletePermanently;
    bool keepsUpToDate = true;

private:
    PlanEditorDraft m_draft;
    QUuid m_newID;
};

// The editor's preview lines for a plan resolved against the catalogue: the release line
// and "plans.template.summary %lld %lld %@" (devices, files, their known sizes).
struct PlanPreviewLines
{
    QString releaseLine;
    QString summary;
};
PlanPreviewLines planPreviewLines(const DownloadPlan& plan, const PlanResolution& resolution,
                                  const QList<PlanFile>& files);

// --- File rows and exclusions -------------------------------------------------------------------

struct PlanFileRow
{
    QString devices; // two names joined, or "plans.file.shared %@ %lld" from three on
    QString toolTip; // every device name, one a line
    QString build;   // "version (build) · size"
    QString stateText;
    SymbolName stateSymbol;
    Tone stateTone = Tone::secondary;
};
// The row of a planned file; its state is the first of present, transferring, failed, missing.
PlanFileRow planFileRow(const PlanFile& file, const PlanStatus& status);

// "plans.excluded.title %lld" and one line per non-empty reason (older, unsigned, unknown),
// names in resolution order; none at all when nothing is excluded.
struct PlanExclusionBlock
{
    QString title;
    QStringList lines;
};
std::optional<PlanExclusionBlock> planExclusionBlock(const QList<PlanExclusion>& excluded);

// --- Plan card ---------------------------------------------------------------------------------

// The rule's title, a middle dot and the scope: the device count of a list, else the
// families' titles in family order joined as a list.
QString planScopeLine(const DownloadPlan& plan);

// The new-release capsule: a change less than 14 days before `now` (or after it).
bool showsNewReleaseCapsule(const std::optional<Date>& releaseChangedAt, Date now);
inline constexpr double newReleaseWindowSeconds = 1'209'600;

struct PlanProgress
{
    double presentFraction = 0;      // of the bar's width
    double transferringFraction = 0; // of the bar's width
    QString text;                    // "plans.card.progress %lld %lld"

    friend bool operator==(const PlanProgress&, const PlanProgress&) = default;
};
// Green for the files present, blue for the part of the transferring files already
// fetched (`transferredFiles`, in files: the sum of their fractions done, at most their
// number), so a plan whose downloads wait in the queue shows an empty bar, not a full one.
PlanProgress planProgress(const PlanStatus& status, double transferredFiles = 0);
// How far the plan's transferring files have got, in files: for each, the download of the
// first of its devices that has a task, counted by the task's fraction done (a running
// download its progress, a paused one its kept progress, a verifying one in full, a queued
// one nothing).
double transferredFiles(const PlanStatus& status, const DownloadTaskMap& tasks);

struct PlanMetric
{
    QString label;
    SymbolName symbol;
    QString value;
    Tone tone = Tone::primary;
};
// Devices, files, total, to download (orange above 0) and, when known, free space (red
// below the bytes to download).
QList<PlanMetric> planMetrics(const PlanStatus& status, std::optional<qint64> freeBytes);

// The files to fetch (neither present nor transferring) and their known size.
struct PlanMissing
{
    qint64 count = 0;
    qint64 bytes = 0;
};
PlanMissing planMissing(const PlanStatus& status);

// The download line: the run button while a file is to fetch, otherwise a label.
struct PlanDownloadLine
{
    bool showsButton = false;
    QString text;
    SymbolName symbol;
    Tone tone = Tone::secondary;
};
PlanDownloadLine planDownloadLine(const PlanStatus& status);

// The kept row: the cleanup keeps files and some are removable.
bool showsKeptRow(const DownloadPlan& plan, const PlanStatus& status);

// "plans.card.last_run %@" or "plans.card.never_run", with "· plans.card.automatic.first_run"
// while a plan that keeps itself up to date has not run yet.
QString planLastRunLine(const DownloadPlan& plan);
// The automatic switch's tooltip.
QString planAutomaticHelp(const DownloadPlan& plan);

// What the card says after a run.
QString planOutcomeMessage(const PlanRunOutcome& outcome);

} // namespace PlanPresentation
