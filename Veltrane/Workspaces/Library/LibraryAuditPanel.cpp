/*
 * Turns the auditor's state into the texts, tones and progress of the audit panel, and draws them.
 * Data goes one way: a signal of the auditor, or a new library list in the model, runs refresh(),
 * which takes a snapshot of the state, has make() turn it into a LibraryAuditDisplay and fills the
 * widgets from that value alone. make() touches no widget, so the choice of lines can be checked
 * without a panel. The button goes the other way: it starts or cancels the auditor, and the panel
 * changes when the auditor's signals come back.
 */
#include "Workspaces/Library/LibraryAuditPanel.h"

#include "Library/FirmwareLibraryAuditor.h"
#include "Model/LockedByteCountFormatter.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolView.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Library/LibraryPresentation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// Gives the reason shown under a file name in a problem row. A verified outcome gets the unsigned
// text, because make() lists such a finding as one that is not damage.
QString LibraryAuditDisplay::outcomeText(const LibraryAuditFinding::Outcome& outcome)
{
    using Kind = LibraryAuditFinding::Outcome::Kind;
    switch (outcome.kind()) {
    case Kind::sizeMismatch: {
        LockedByteCountFormatter& bytes = FirmwareStorage::byteCountFormatter();
        return L10n::tr(QStringLiteral("library.audit.outcome.size %@ %@"), bytes.string(outcome.expectedSize()),
                        bytes.string(outcome.actualSize()));
    }
    case Kind::contentMismatch: return L10n::tr(QStringLiteral("library.audit.outcome.content"));
    case Kind::unreadable: return L10n::tr(QStringLiteral("library.audit.outcome.unreadable"));
    case Kind::noMetadata: return L10n::tr(QStringLiteral("library.audit.outcome.no_metadata"));
    case Kind::verified: return L10n::tr(QStringLiteral("library.audit.outcome.unsigned"));
    }
    // Reached only by a value outside the enumerators; with no default in the switch, a compiler
    // can warn when a new kind has no text.
    return {};
}

// Works in three stages, running, never run and finished, and returns early from the first two.
// Fields a stage does not set keep their empty defaults, so old results and the last run's time
// are not shown during a new run.
LibraryAuditDisplay LibraryAuditDisplay::make(const Inputs& inputs)
{
    LibraryAuditDisplay shown;
    shown.isRunning = inputs.isRunning;
    if (inputs.isRunning) {
        shown.buttonTitle = L10n::tr(QStringLiteral("library.audit.cancel"));
        // Guards the division while the total is 0: that gives 0.0, and 30 of 120 files give 0.25.
        shown.progress = inputs.totalCount < 1 ? 0.0 : double(inputs.completedCount) / double(inputs.totalCount);
        shown.status =
            LibraryPresentation::auditRunningText(inputs.currentFileName, inputs.completedCount, inputs.totalCount);
        return shown;
    }
    shown.buttonTitle = L10n::countText(QStringLiteral("library.audit.start %lld"), qint64(inputs.fileCount));
    if (!inputs.summary) {
        shown.status = L10n::tr(QStringLiteral("library.audit.never_run"));
        return shown;
    }
    const LibraryAuditSummary& summary = *inputs.summary;
    // A cancelled run gets its own line and never the clean one, since it may have left files
    // unchecked. The counts further down are added in both cases, so one run can give several
    // lines. With no findings, 0 verified and 3 unverifiable leave only the unverifiable line,
    // while 0 and 0 give the clean line with a count of 0.
    if (summary.wasCancelled) {
        shown.results.append(
            {L10n::countText(QStringLiteral("library.audit.result.cancelled %lld"), qint64(inputs.completedCount)),
             "stop.circle"_sym,
             Tone::secondary,
             {}});
    } else if (inputs.problemFindings.isEmpty() && (summary.verified >= 1 || summary.unverifiable == 0)) {
        // Nothing checked and some files not checkable: no claim that "all" are intact.
        shown.results.append(
            {L10n::countText(QStringLiteral("library.audit.result.clean %lld"), qint64(summary.verified)),
             "checkmark.seal.fill"_sym,
             Tone::green,
             {}});
    }
    if (summary.problems >= 1) {
        shown.results.append(
            {L10n::countText(QStringLiteral("library.audit.result.problems %lld"), qint64(summary.problems)),
             "exclamationmark.triangle.fill"_sym,
             Tone::red,
             {}});
    }
    if (summary.noLongerSigned >= 1) {
        shown.results.append(
            {L10n::countText(QStringLiteral("library.audit.result.unsigned %lld"), qint64(summary.noLongerSigned)),
             "clock.badge.xmark"_sym,
             Tone::orange,
             {}});
    }
    if (summary.unverifiable >= 1) {
        shown.results.append(
            {L10n::countText(QStringLiteral("library.audit.result.unverifiable %lld"), qint64(summary.unverifiable)),
             "questionmark.circle"_sym,
             Tone::secondary,
             {}});
    }
    // The list can hold intact files too: a finding that is no problem gets the same orange clock
    // as the unsigned total above, a damaged file the red triangle.
    for (const LibraryAuditFinding& finding : inputs.problemFindings) {
        const bool damaged = finding.outcome.isProblem();
        shown.problems.append({finding.fileName,
                               damaged ? "exclamationmark.triangle.fill"_sym : "clock.badge.xmark"_sym,
                               damaged ? Tone::red : Tone::orange, outcomeText(finding.outcome)});
    }
    if (inputs.finishedAt) {
        const QLocale locale;
        // QLocale formats the time as it stands and converts no zone, so the change to local time
        // has to come first.
        const QDateTime when = inputs.finishedAt->toDateTime().toLocalTime();
        shown.lastRun =
            L10n::tr(QStringLiteral("library.audit.last_run %@"), locale.toString(when, QLocale::ShortFormat));
    }
    return shown;
}

namespace {

QColor auditToneColor(LibraryAuditDisplay::Tone tone)
{
    switch (tone) {
    case LibraryAuditDisplay::Tone::green: return KitStyle::green();
    case LibraryAuditDisplay::Tone::red: return KitStyle::red();
    case LibraryAuditDisplay::Tone::orange: return KitStyle::orange();
    case LibraryAuditDisplay::Tone::secondary: return KitStyle::secondaryLabel(false);
    case LibraryAuditDisplay::Tone::tertiary: return KitStyle::tertiaryLabel(false);
    }
    return KitStyle::secondaryLabel(false);
}

} // namespace

// The auditor and the model are held by reference, not owned, and must outlive the panel's use of
// them. The widgets are built before the first refresh(), because it uses them through pointers
// that have no value until then.
LibraryAuditPanel::LibraryAuditPanel(FirmwareLibraryAuditor& auditor, IPSWViewModel& model, QWidget* parent)
    : QWidget(parent), m_auditor(auditor), m_model(model)
{
    setObjectName(QStringLiteral("library-audit-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new SymbolView("checkmark.shield"_sym, 14, QSize(16, 16), KitStyle::secondaryLabel(false), this));
    header->addWidget(
        KitText::label(L10n::tr(QStringLiteral("library.audit.title")), KitText::font(12, QFont::DemiBold), this));
    header->addStretch(1);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("library-audit-action"));
    header->addWidget(m_button);
    column->addLayout(header);
    QLabel* subtitle = KitText::label(L10n::tr(QStringLiteral("library.audit.subtitle")), KitText::font(10), this);
    subtitle->setWordWrap(true);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(subtitle);
    m_progress = new QProgressBar(this);
    // The bar takes whole numbers, so progress is shown in thousandths: 0.25 becomes 250.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    column->addWidget(m_progress);
    m_status = KitText::label(QString(), KitText::font(10), this);
    m_status->setWordWrap(true);
    m_status->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_status);
    // The lines sit in a widget of their own, so refresh() can empty and refill its layout and
    // hide them all in one step.
    m_results = new QWidget(this);
    m_resultLines = new QVBoxLayout(m_results);
    m_resultLines->setContentsMargins(0, 0, 0, 0);
    m_resultLines->setSpacing(8);
    column->addWidget(m_results);

    // One button serves both actions. The auditor is asked at the moment of the click, so the
    // choice does not depend on the title last drawn.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_auditor.isRunning())
            m_auditor.cancel();
        else
            m_auditor.start(m_model.downloadedFirmware(), devicesWithTheirBuilds());
    });
    // One loop can connect these signals because their member pointers have the same type; a
    // signal with other parameters would need its own connect.
    for (auto signal : {&FirmwareLibraryAuditor::isRunningChanged, &FirmwareLibraryAuditor::completedCountChanged,
                        &FirmwareLibraryAuditor::totalCountChanged, &FirmwareLibraryAuditor::currentFileNameChanged,
                        &FirmwareLibraryAuditor::findingsChanged, &FirmwareLibraryAuditor::summaryChanged,
                        &FirmwareLibraryAuditor::finishedAtChanged})
        connect(&m_auditor, signal, this, &LibraryAuditPanel::refresh);
    // The model reports its published values through one signal. Only the library's list matters
    // here, for the file count in the start button.
    connect(&m_model, &IPSWViewModel::publishedValueChanged, this, [this](PublishedProperty property) {
        if (property == PublishedProperty::downloadedFirmware)
            refresh();
    });
    // Shows the present state at once, since the auditor may already be running or hold results
    // when the panel is made.
    refresh();
}

void LibraryAuditPanel::refresh()
{
    LibraryAuditDisplay::Inputs inputs;
    inputs.isRunning = m_auditor.isRunning();
    inputs.completedCount = m_auditor.completedCount();
    inputs.totalCount = m_auditor.totalCount();
    inputs.currentFileName = m_auditor.currentFileName();
    inputs.summary = m_auditor.summary();
    inputs.problemFindings = m_auditor.problemFindings();
    inputs.finishedAt = m_auditor.finishedAt();
    inputs.fileCount = m_model.downloadedFirmware().size();
    m_display = LibraryAuditDisplay::make(inputs);

    m_button->setText(m_display.buttonTitle);
    m_progress->setVisible(m_display.isRunning);
    // The cast cuts off the fraction: 1 of 3 files gives 333.
    m_progress->setValue(int(m_display.progress * 1000));
    m_status->setVisible(!m_display.status.isEmpty());
    m_status->setText(m_display.status);
    // takeAt() hands over the item and returns null once the layout is empty, which ends the loop.
    // A layout item does not own its widget, so both are deleted, the widget first, while the item
    // can still name it.
    while (QLayoutItem* item = m_resultLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto addLine = [this](const LibraryAuditDisplay::Line& line) {
        auto* row = new QWidget(m_results);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // Aligned to the top, so the symbol stays beside the first line when the title wraps.
        layout->addWidget(new SymbolView(line.symbol, 12, QSize(14, 14), auditToneColor(line.tone), row), 0,
                          Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel* title = KitText::label(line.text, KitText::font(10), row);
        title->setWordWrap(true);
        // Only problem rows have a detail, and their title is a file name, which the user can
        // select and copy.
        if (!line.detail.isEmpty())
            title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(title);
        if (!line.detail.isEmpty()) {
            QLabel* detail = KitText::label(line.detail, KitText::font(9), row);
            detail->setForegroundRole(QPalette::PlaceholderText);
            texts->addWidget(detail);
        }
        layout->addLayout(texts, 1);
        m_resultLines->addWidget(row);
    };
    for (const LibraryAuditDisplay::Line& line : m_display.results)
        addLine(line);
    for (const LibraryAuditDisplay::Line& line : m_display.problems)
        addLine(line);
    if (!m_display.lastRun.isEmpty()) {
        QLabel* last = KitText::label(m_display.lastRun, KitText::font(9), m_results);
        last->setForegroundRole(QPalette::PlaceholderText);
        m_resultLines->addWidget(last);
    }
    // Hidden during a run and when there are neither results nor problems; the time of the last
    // run does not show the area by itself.
    m_results->setVisible(!m_display.isRunning && (!m_display.results.isEmpty() || !m_display.problems.isEmpty()));
}

// Works on a copy of the device list, so filling in builds leaves the model's own devices as they
// were.
QList<IPSWDevice> LibraryAuditPanel::devicesWithTheirBuilds() const
{
    // The device list names no builds; the catalogue's loaded builds of each device are what
    // a file is checked against.
    QList<IPSWDevice> devices = m_model.devices();
    const auto& entries = m_model.firmwareCatalog().entries();
    for (IPSWDevice& device : devices) {
        const auto entry = entries.constFind(device.identifier);
        // Builds a device already carries win over the catalogue's, and a device without a
        // catalogue entry goes on unchanged.
        if (entry != entries.cend() && (!device.firmwares || device.firmwares->isEmpty()))
            device.firmwares = entry->firmwares;
    }
    return devices;
}
