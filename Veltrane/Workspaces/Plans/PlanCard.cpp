/*
 * Shows one download plan as a card and sends the user's changes to the plan operations. The
 * constructor builds the controls once; setInputs() stores new values and, when they differ,
 * apply() writes them into the regions. Controls don't edit the stored plan: they pass a changed
 * copy or the plan's id to the operations, and the card follows when new inputs arrive.
 * setTransferredFiles() takes a shorter path that touches just the progress part. Members such as
 * m_badgeState, m_styledTint and m_symbolsApplied remember what was last drawn, so a repeated
 * apply() can skip that work.
 */
#include "Workspaces/Plans/PlanCard.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/PremiumStatusBadge.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "Workspaces/PlanReleaseLabel.h"
#include "Workspaces/PlanSymbolTile.h"
#include "Workspaces/Plans/PlanFileList.h"
#include "Workspaces/Plans/PlanOperations.h"
#include "Workspaces/WorkspaceLocale.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PlanPresentation;

namespace {

constexpr int metricRowSpacing = 22;
constexpr int metricMinimumColumn = 120;
// Also the gap between columns once the metrics wrap; metricRowSpacing applies to the single row.
constexpr int metricGridRowSpacing = 12;

// The three capsules of the progress bar: present (green), transferring (blue), the rest.
class PlanProgressBar : public QWidget
{
public:
    explicit PlanProgressBar(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QString());
    }

    // Takes shares of the whole width, which paintEvent() clamps to 0 to 1. Equal values return
    // early, so frequent progress reports don't cause needless repaints.
    void setFractions(double present, double transferring)
    {
        if (present == m_present && transferring == m_transferring)
            return;
        m_present = present;
        m_transferring = transferring;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double h = height();
        // Draws nothing for a width of zero or less, which lets the calls below pass their results
        // unchecked. The horizontal radius shrinks with the width, so a sliver narrower than the
        // bar's height still gets round ends.
        const auto capsule = [&](double x, double width, const QColor& color) {
            if (width <= 0)
                return;
            QPainterPath path;
            path.addRoundedRect(QRectF(x, 0, width, h), std::min(h, width) / 2, h / 2);
            painter.fillPath(path, color);
        };
        const double present = std::clamp(m_present, 0.0, 1.0) * w;
        const double transferring = std::clamp(m_transferring, 0.0, 1.0) * w;
        // x is where the next capsule starts. With a width of 200 and fractions 0.5 and 0.25,
        // green covers 0 to 100, blue 102 to 152 and the rest 154 to 200.
        double x = 0;
        capsule(x, present, KitStyle::green());
        // The gap of 2 follows a capsule that was drawn, so an empty first part leaves no gap at
        // the left edge.
        x += present > 0 ? present + 2 : 0;
        capsule(x, transferring, KitStyle::blue());
        x += transferring > 0 ? transferring + 2 : 0;
        // With everything present, x is w + 2 and the width is -2, so the remainder is skipped.
        // The colour is read at paint time and so follows the current scheme.
        capsule(x, w - x, withOpacity(KitEnvironment::of(this).primary(), 0.1));
    }

private:
    double m_present = 0;
    double m_transferring = 0;
};

// The orphans box's faint orange fill.
class PlanOrphansBox : public QWidget
{
public:
    explicit PlanOrphansBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, withOpacity(KitStyle::orange(), 0.08));
    }
};

// The symbol is drawn 2 points smaller than its box: a side of 18 gives a symbol of 16 with a
// point free all round. `parent` must not be null, as the pixel ratio is read from it.
QLabel* planSymbolLabel(SymbolName symbol, const QColor& color, int side, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(side, side);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(SymbolCatalog::pixmap(symbol, color, side - 2, parent->devicePixelRatioF()));
    label->setAccessibleName(QString());
    return label;
}

} // namespace

// The builders run from top to bottom because they append to m_column, so their order is the order
// on screen. The plan's own texts stay empty until apply() runs, and m_applied tells whether it
// has.
PlanCard::PlanCard(PlanOperations& operations, const QColor& tint, QWidget* parent)
    : PremiumSurface(20, parent), m_operations(operations), m_tint(tint)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(18, 18, 18, 18);
    m_column->setSpacing(16);
    buildHeader(m_column);
    buildRelease(m_column);
    buildProgress(m_column);
    buildMetrics(m_column);
    buildCleanup(m_column);
    buildOrphans(m_column);
    buildDownloadLine(m_column);
    m_outcomeLabel = new PlanWidgets::SymbolLabel(KitText::font(KitStyle::captionPointSize), true, this);
    // Hidden until a run leaves a message in m_outcome.
    PlanWidgets::setShown(m_outcomeLabel, false);
    m_column->addWidget(m_outcomeLabel);
    // Goes in last: applyFileList() later looks up this label's place to insert the file list just
    // above it.
    m_lastRun = PlanWidgets::label(QString(), KitText::font(PlanWidgets::caption2PointSize), this);
    m_lastRun->setWordWrap(true);
    m_column->addWidget(m_lastRun);
    // Must follow the builders, as it uses the menu button, the devices button and the cleanup
    // symbol that they make.
    applySymbols();
}

void PlanCard::buildHeader(QVBoxLayout* column)
{
    m_headerRow = new QHBoxLayout;
    m_headerRow->setSpacing(12);
    m_tile = new PlanSymbolTile(QString(), m_tint, this);
    m_headerRow->addWidget(m_tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_name = PlanWidgets::label(QString(), KitText::font(PlanWidgets::headlinePointSize, QFont::DemiBold), this);
    m_name->setWordWrap(true);
    m_scope = PlanWidgets::label(QString(), KitText::font(KitStyle::captionPointSize), this);
    m_scope->setWordWrap(true);
    texts->addWidget(m_name);
    texts->addWidget(m_scope);
    m_headerRow->addLayout(texts, 1);
    m_headerRow->addSpacing(10);
    // The tile, the texts and the spacing hold places 0 to 2, so this is 3. It must be read before
    // the switch is added, or the badge would land to the right of it.
    m_badgeIndex = m_headerRow->count(); // the badge goes here once the card knows its state
    m_automatic = new ToggleSwitch(this);
    m_automatic->setAccessibleTexts(L10n::tr(QStringLiteral("plans.card.automatic")), QString());
    m_automaticLabel = PlanWidgets::label(L10n::tr(QStringLiteral("plans.card.automatic")),
                                          KitText::font(KitStyle::calloutPointSize), this);
    m_automaticLabel->setBuddy(m_automatic);
    m_headerRow->addWidget(m_automatic, 0, Qt::AlignTop);
    m_headerRow->addWidget(m_automaticLabel, 0, Qt::AlignTop);
    // The change is made to a copy, so m_inputs keeps describing what the card was given. The new
    // setting becomes part of it when setInputs() delivers the updated plan.
    connect(m_automatic, &ToggleSwitch::clicked, this, [this](bool on) {
        DownloadPlan changed = m_inputs.plan;
        changed.keepsUpToDate = on;
        m_operations.updatePlan(changed);
    });
    m_menuButton = new QToolButton(this);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setAccessibleName(L10n::tr(QStringLiteral("plans.card.more")));
    m_menuButton->setToolTip(L10n::tr(QStringLiteral("plans.card.more")));
    m_menuButton->setIconSize(QSize(18, 18));
    // Opened by hand rather than as the button's menu, which would draw an indicator; made on
    // the first press, as most cards never open it.
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        if (!m_menu) {
            m_menu = new QMenu(m_menuButton);
            // The menu is kept after the first press, so its actions read m_inputs.plan when they
            // are chosen. A plan captured at creation would be out of date after the next
            // setInputs().
            m_menu->addAction(L10n::tr(QStringLiteral("plans.card.edit")), this,
                              [this] { Q_EMIT editRequested(m_inputs.plan); });
            m_menu->addAction(L10n::tr(QStringLiteral("plans.card.select")), this, [this] {
                // The devices are selected before the catalogue is asked for, so the selection is
                // in place when it opens.
                m_operations.selectPlanDevices(m_inputs.plan);
                Q_EMIT showCatalogRequested();
            });
            m_menu->addSeparator();
            m_menu->addAction(L10n::tr(QStringLiteral("plans.card.delete")), this,
                              [this] { Q_EMIT deleteRequested(m_inputs.plan); });
        }
        m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
    m_headerRow->addWidget(m_menuButton, 0, Qt::AlignTop);
    column->addLayout(m_headerRow);
}

void PlanCard::buildRelease(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_release = PlanWidgets::label(QString(), KitText::font(24, QFont::Bold), this);
    QFont font = m_release->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    m_release->setFont(font);
    row->addWidget(m_release, 0, Qt::AlignBottom);
    m_capsule = PlanWidgets::label(QString(), KitText::font(KitStyle::captionPointSize, QFont::DemiBold), this);
    PlanWidgets::setShown(m_capsule, false);
    row->addWidget(m_capsule, 0, Qt::AlignBottom);
    row->addStretch(1);
    column->addLayout(row);
}

void PlanCard::buildProgress(QVBoxLayout* column)
{
    auto* box = new QVBoxLayout;
    box->setSpacing(6);
    m_bar = new PlanProgressBar(this);
    box->addWidget(m_bar);
    m_progressText = PlanWidgets::label(QString(), KitText::font(KitStyle::captionPointSize), this);
    box->addWidget(m_progressText);
    column->addLayout(box);
}

void PlanCard::buildMetrics(QVBoxLayout* column)
{
    m_metricsBox = new QWidget(this);
    m_metricsGrid = new QGridLayout(m_metricsBox);
    m_metricsGrid->setContentsMargins(0, 0, 0, 0);
    // The three lists run in parallel: index i is the tile, its label and its value for metric i.
    // Five tiles are made for good and hidden when unused, so planMetrics() must not return more
    // than five.
    for (int i = 0; i < 5; ++i) {
        auto* tile = new QWidget(m_metricsBox);
        auto* stack = new QVBoxLayout(tile);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        auto* label = PlanWidgets::label(QString(), KitText::font(KitStyle::captionPointSize), tile);
        auto* value = PlanWidgets::label(QString(), KitText::font(15, QFont::DemiBold), tile);
        stack->addWidget(label);
        stack->addWidget(value);
        m_metricTiles << tile;
        m_metricLabels << label;
        m_metricValues << value;
    }
    column->addWidget(m_metricsBox);
}

void PlanCard::buildCleanup(QVBoxLayout* column)
{
    auto* group = new QVBoxLayout;
    group->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_cleanupSymbol = new QLabel(this);
    m_cleanupSymbol->setFixedSize(18, 18);
    m_cleanupSymbol->setAccessibleName(QString());
    row->addWidget(m_cleanupSymbol);
    m_cleanupText = PlanWidgets::label(L10n::tr(QStringLiteral("plans.card.cleanup")),
                                       KitText::font(KitStyle::calloutPointSize), this);
    row->addWidget(m_cleanupText);
    m_cleanup = new QComboBox(this);
    m_cleanup->setAccessibleName(L10n::tr(QStringLiteral("plans.card.cleanup")));
    for (const PlanCleanup cleanup : {PlanCleanup::deletePermanently, PlanCleanup::moveToTrash, PlanCleanup::keep})
        m_cleanup->addItem(PlanCleanups::title(cleanup), QVariant::fromValue(int(cleanup)));
    // The titles never change, so the size taken from them on the first show stays right;
    // asking for it now would build the popup's list before anyone opens it.
    m_cleanupText->setBuddy(m_cleanup);
    row->addWidget(m_cleanup);
    row->addStretch(1);
    // `activated` reports a choice by the user and not setCurrentIndex(), so apply() can set the
    // box without sending an update back to the operations. It also fires when the same entry is
    // picked again, which the comparison below filters out.
    connect(m_cleanup, &QComboBox::activated, this, [this](int index) {
        // The entry carries its cleanup value as data, so the order of the list doesn't have to
        // match the enum.
        const auto chosen = PlanCleanup(m_cleanup->itemData(index).toInt());
        if (chosen == m_inputs.plan.cleanup)
            return;
        DownloadPlan changed = m_inputs.plan;
        changed.cleanup = chosen;
        m_operations.updatePlan(changed);
    });
    group->addLayout(row);

    m_waiting = new PlanWidgets::SymbolLabel(KitText::font(KitStyle::captionPointSize), true, this);
    group->addWidget(m_waiting);

    // Wrapped in a widget of its own so that the text and the button can be shown and hidden
    // together.
    m_keptRow = new QWidget(this);
    auto* kept = new QHBoxLayout(m_keptRow);
    kept->setContentsMargins(0, 0, 0, 0);
    kept->setSpacing(10);
    m_kept = new PlanWidgets::SymbolLabel(KitText::font(KitStyle::captionPointSize), true, m_keptRow);
    kept->addWidget(m_kept, 1);
    auto* remove = new QPushButton(L10n::tr(QStringLiteral("plans.card.kept.remove")), m_keptRow);
    // The id is read at the click, so the button acts on the plan the card shows then.
    connect(remove, &QPushButton::clicked, this, [this] { m_operations.removeRetainedPlanFiles(m_inputs.plan.id); });
    kept->addWidget(remove);
    group->addWidget(m_keptRow);
    column->addLayout(group);
}

void PlanCard::buildOrphans(QVBoxLayout* column)
{
    m_orphans = new PlanOrphansBox(this);
    auto* row = new QHBoxLayout(m_orphans);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    // Drawn once, here: this orange takes no scheme argument, unlike the label colours, so
    // applySymbols() leaves the symbol out.
    row->addWidget(planSymbolLabel("exclamationmark.bubble"_sym, KitStyle::orange(), 18, m_orphans), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_orphansTitle = PlanWidgets::label(QString(), KitText::font(KitStyle::calloutPointSize, QFont::Medium), m_orphans);
    m_orphansTitle->setWordWrap(true);
    m_orphansDetail = PlanWidgets::label(L10n::tr(QStringLiteral("plans.card.orphans.detail")),
                                         KitText::font(KitStyle::captionPointSize), m_orphans);
    m_orphansDetail->setWordWrap(true);
    texts->addWidget(m_orphansTitle);
    texts->addWidget(m_orphansDetail);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    auto* remove = new QPushButton(L10n::tr(QStringLiteral("plans.card.orphans.remove")), m_orphans);
    connect(remove, &QPushButton::clicked, this, [this] { m_operations.removeOrphanedPlanFiles(m_inputs.plan.id); });
    row->addWidget(remove, 0, Qt::AlignTop);
    column->addWidget(m_orphans);
}

void PlanCard::buildDownloadLine(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_download = new QPushButton(this);
    m_download->setIcon(SymbolCatalog::icon("arrow.down"_sym, Qt::white));
    connect(m_download, &QPushButton::clicked, this, &PlanCard::runPlan);
    row->addWidget(m_download);
    m_downloadState =
        new PlanWidgets::SymbolLabel(KitText::font(KitStyle::calloutPointSize, QFont::Medium), false, this);
    row->addWidget(m_downloadState);
    row->addStretch(1);
    m_devices = new QToolButton(this);
    m_devices->setAutoRaise(true);
    m_devices->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_devices->setLayoutDirection(Qt::RightToLeft); // the chevron after the text
    m_devices->setFocusPolicy(Qt::StrongFocus);
    connect(m_devices, &QToolButton::clicked, this, [this] { setShowsDevices(!m_showsDevices); });
    row->addWidget(m_devices);
    column->addLayout(row);
}

// The short path for progress reports: it rewrites the bar and its text and leaves the badge, the
// metrics and the file list alone. Before the first apply() the value is just stored, and apply()
// picks it up later.
void PlanCard::setTransferredFiles(double transferredFiles)
{
    if (transferredFiles == m_inputs.transferredFiles)
        return;
    m_inputs.transferredFiles = transferredFiles;
    if (m_applied)
        applyProgress();
}

void PlanCard::applyProgress()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    m_progress = planProgress(m_inputs.status, m_inputs.transferredFiles);
    // The cast holds because buildProgress() creates m_bar as a PlanProgressBar.
    static_cast<PlanProgressBar*>(m_bar)->setFractions(m_progress.presentFraction, m_progress.transferringFraction);
    m_progressText->setText(m_progress.text);
    KitText::setColor(m_progressText, environment.secondary());
    m_progressText->setAccessibleName(m_progress.text);
}

// `now` isn't compared as such, since it differs at nearly each refresh. What counts is whether it
// changes the answer about the new release capsule: a minute later with the same answer is no
// change, but the moment the capsule is due to vanish is one.
void PlanCard::setInputs(const PlanCardInputs& inputs)
{
    // A refresh of the page hands every card its values; most of them have not changed.
    const bool same = m_applied && inputs.plan == m_inputs.plan && inputs.status == m_inputs.status
        && inputs.resolution == m_inputs.resolution && inputs.freeBytes == m_inputs.freeBytes
        && inputs.transferredFiles == m_inputs.transferredFiles
        && showsNewReleaseCapsule(inputs.plan.releaseChangedAt, inputs.now)
            == showsNewReleaseCapsule(m_inputs.plan.releaseChangedAt, m_inputs.now);
    // Stored even when nothing visible changed, so that the next comparison starts from the latest
    // `now`.
    m_inputs = inputs;
    if (!same)
        apply();
}

// apply() ends in applyTint() as well; m_styledTint keeps that second pass from setting the same
// style sheets again.
void PlanCard::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    applyTint();
    apply();
}

void PlanCard::applyTint()
{
    m_tile->setTint(m_tint);
    // Style sheets are costly to apply: each control gets its own once it is shown.
    if (m_download->isVisibleTo(this) && m_styledTint.first != m_tint) {
        // isVisibleTo(this) asks whether the button would show if the card did, so the style is
        // applied even while the card itself is hidden. A button hidden within the card is left
        // out, and gets its style from the apply() that shows it.
        PlanWidgets::makeProminent(m_download, m_tint);
        m_styledTint.first = m_tint;
    }
    if (m_capsule->isVisibleTo(this) && m_styledTint.second != m_tint) {
        // The background is written with its alpha (HexArgb), because the plain name() would drop
        // it and give a solid fill behind text of the same colour.
        m_capsule->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 3px 8px; }")
                .arg(m_tint.name(), withOpacity(m_tint, 0.12).name(QColor::HexArgb)));
        m_styledTint.second = m_tint;
    }
}

// Icons and pixmaps have their colour drawn in, so they must be made again when the scheme, the
// chevron's direction or the cleanup choice changes.
void PlanCard::applySymbols()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    m_menuButton->setIcon(SymbolCatalog::icon("ellipsis.circle"_sym, environment.secondary()));
    m_devices->setIcon(
        SymbolCatalog::icon(m_showsDevices ? "chevron.up"_sym : "chevron.down"_sym, environment.secondary()));
    QPalette devicesPalette = m_devices->palette();
    devicesPalette.setColor(QPalette::ButtonText, environment.secondary());
    m_devices->setPalette(devicesPalette);
    // Three looks for three choices: a grey archive box for keeping, a grey bin for the trash and
    // a red bin for deleting permanently.
    m_cleanupSymbol->setPixmap(SymbolCatalog::pixmap(
        m_inputs.plan.cleanup == PlanCleanup::keep ? "archivebox"_sym : "trash"_sym,
        m_inputs.plan.cleanup == PlanCleanup::deletePermanently ? KitStyle::red() : environment.secondary(), 16,
        devicePixelRatioF()));
    // Records what the symbols were drawn for. apply() compares this pair and calls here again
    // when either part differs; the scheme isn't in it, so environmentChanged() calls directly.
    m_symbolsApplied = {m_showsDevices, m_inputs.plan.cleanup};
}

void PlanCard::setShowsDevices(bool shows)
{
    if (shows == m_showsDevices)
        return;
    m_showsDevices = shows;
    // A full pass, because the chevron and the file list both depend on the flag.
    apply();
}

// The message stays in m_outcome until the next run replaces it; setInputs() doesn't clear it, so
// a refresh right after the run can't wipe out the answer.
void PlanCard::runPlan()
{
    m_outcome = planOutcomeMessage(m_operations.runPlan(m_inputs.plan, PlanTrigger::manual));
    apply();
}

// Leaves out the unused tiles, whose labels may still hold text from an earlier set of metrics.
QList<QLabel*> PlanCard::metricValueLabels() const
{
    QList<QLabel*> shown;
    for (qsizetype i = 0; i < m_metrics.size(); ++i)
        shown << m_metricValues.at(i);
    return shown;
}

// Writes the stored inputs into the regions from top to bottom. Visibility is set along the way,
// and applyTint() comes near the end because it styles just the controls that are shown by then.
void PlanCard::apply()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    const bool dark = environment.isDark();
    const DownloadPlan& plan = m_inputs.plan;
    const PlanStatus& status = m_inputs.status;

    // Header.
    m_tile->setSymbol(plan.symbolName());
    m_name->setText(plan.name);
    m_scope->setText(planScopeLine(plan));
    KitText::setColor(m_scope, environment.secondary());
    const PlanStateBadge badge = planStateBadge(status);
    if (!m_badgeState || m_badgeState->title != badge.title || m_badgeState->tint != badge.tint
        || m_badgeState->symbol.view() != badge.symbol.view()) {
        // The badge takes its texts and colour when it is made, so a changed state means a new
        // badge. Comparing first spares the replacement on passes where the state is the same.
        auto* replacement = new PremiumStatusBadge(badge.title, badge.symbol, badge.color(dark), std::nullopt, this);
        if (m_badge) {
            // replaceWidget() returns the old layout item, which the caller must delete. The old
            // badge itself is no longer in the layout but still a child of the card, so it is
            // hidden at once and deleted when control is back in the event loop.
            delete m_headerRow->replaceWidget(m_badge, replacement);
            m_badge->deleteLater();
            m_badge->hide();
        } else {
            m_headerRow->insertWidget(m_badgeIndex, replacement, 0, Qt::AlignTop);
        }
        m_badge = replacement;
        m_badgeState = badge;
    }
    m_automatic->setChecked(plan.keepsUpToDate);
    const QString automaticHelp = planAutomaticHelp(plan);
    m_automatic->setToolTip(automaticHelp);
    m_automaticLabel->setToolTip(automaticHelp);

    // Release.
    m_release->setText(
        planReleaseLabel(plan.families, plan.rule == PlanRule::newestSigned, m_inputs.resolution.releaseVersion));
    const bool capsule = showsNewReleaseCapsule(plan.releaseChangedAt, m_inputs.now);
    PlanWidgets::setShown(m_capsule, capsule);
    if (capsule) {
        // releaseChangedAt is read without a test of its own, so showsNewReleaseCapsule() must
        // return false for a plan that has none. The conversion to local time comes before the
        // date is taken, as the day can differ from that in UTC.
        const QString date = WorkspaceLocale::current().toString(
            plan.releaseChangedAt->toDateTime().toLocalTime().date(), QLocale::ShortFormat);
        m_capsule->setText(L10n::tr(QStringLiteral("plans.card.new_release %@"), date));
    }

    // Progress.
    applyProgress();

    applyMetrics();

    // Cleanup.
    if (m_symbolsApplied != std::pair(m_showsDevices, plan.cleanup))
        applySymbols();
    // Looked up by value because the list has its own order. A value that isn't in the list gives
    // -1, which leaves the box without a selection.
    const int cleanupIndex = m_cleanup->findData(int(plan.cleanup));
    if (m_cleanup->currentIndex() != cleanupIndex)
        m_cleanup->setCurrentIndex(cleanupIndex);
    // The text is set just when files are waiting, so the label isn't given a count of zero.
    PlanWidgets::setShown(m_waiting, !status.waiting.isEmpty());
    if (!status.waiting.isEmpty())
        m_waiting->setContent(L10n::countText(QStringLiteral("plans.card.waiting %lld"), qint64(status.waiting.size())),
                              "hourglass"_sym, environment.secondary());
    PlanWidgets::setShown(m_keptRow, showsKeptRow(plan, status));
    if (m_keptRow->isVisibleTo(this))
        m_kept->setContent(L10n::countText(QStringLiteral("plans.card.kept %lld"), qint64(status.removable.size())),
                           "archivebox"_sym, environment.secondary());

    // Orphans.
    PlanWidgets::setShown(m_orphans, !status.orphaned.isEmpty());
    m_orphansTitle->setText(
        L10n::countText(QStringLiteral("plans.card.orphans.title %lld"), qint64(status.orphaned.size())));
    KitText::setColor(m_orphansDetail, environment.secondary());

    // Download line.
    const PlanDownloadLine line = planDownloadLine(status);
    // The button and the state text share one place in the row, and exactly one of them is shown.
    PlanWidgets::setShown(m_download, line.showsButton);
    PlanWidgets::setShown(m_downloadState, !line.showsButton);
    if (line.showsButton) {
        m_download->setText(line.text);
    } else {
        m_downloadState->setContent(line.text, line.symbol, color(line.tone, dark));
    }
    m_devices->setText(L10n::trPlural(QStringLiteral("plans.card.devices %lld"), qint64(status.coveredDeviceCount()),
                                      status.coveredDeviceCount()));

    // Outcome.
    PlanWidgets::setShown(m_outcomeLabel, m_outcome.has_value());
    if (m_outcome)
        m_outcomeLabel->setContent(*m_outcome, "info.circle"_sym, environment.secondary());

    applyFileList();

    m_lastRun->setText(planLastRunLine(plan));
    KitText::setColor(m_lastRun, environment.tertiary());
    // Has to follow the changes of visibility above: a capsule or button shown for the first time
    // in this pass gets its style sheet here.
    applyTint();
    m_applied = true;
}

void PlanCard::applyMetrics()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    m_metrics = planMetrics(m_inputs.status, m_inputs.freeBytes);
    for (qsizetype i = 0; i < m_metricTiles.size(); ++i) {
        const bool used = i < m_metrics.size();
        // A spare tile keeps its old text; arrangeMetrics() hides it.
        if (!used)
            continue;
        const PlanMetric& metric = m_metrics.at(i);
        m_metricLabels.at(i)->setText(metric.label);
        KitText::setColor(m_metricLabels.at(i), environment.secondary());
        m_metricValues.at(i)->setText(metric.value);
        KitText::setColor(m_metricValues.at(i), color(metric.tone, environment.isDark()));
        // Joins the two labels for assistive technology, so the tile as a whole reads as "label:
        // value".
        m_metricTiles.at(i)->setAccessibleName(metric.label + QStringLiteral(": ") + metric.value);
    }
    // Forces a new arrangement even if the column count comes out the same. Going from 4 to 5
    // metrics in two columns would otherwise return early and leave the fifth tile hidden.
    m_metricColumns = -1;
    arrangeMetrics();
}

// One row 22 points apart when it fits; otherwise columns of at least 120 points.
void PlanCard::arrangeMetrics()
{
    // 36 is the column's left and right margins of 18. The card's width is used because the box's
    // own width may not be up to date during a resize.
    const int available = std::max(0, width() - 36);
    int rowWidth = 0;
    for (qsizetype i = 0; i < m_metrics.size(); ++i)
        rowWidth += m_metricTiles.at(i)->sizeHint().width() + (i > 0 ? metricRowSpacing : 0);
    const int count = int(m_metrics.size());
    const bool oneRow = rowWidth <= available;
    // n columns need 120n + 12(n - 1) points, which gives the formula. A card 400 wide has 364
    // available, and 376 / 132 gives 2 columns. Without metrics the row width is 0 and fits, so
    // the count is 0 and neither the clamp, which needs 1 <= count, nor the divisions below are
    // reached.
    const int columns = oneRow
        ? count
        : std::clamp((available + metricGridRowSpacing) / (metricMinimumColumn + metricGridRowSpacing), 1, count);
    // Resizing calls this often; a width that gives the same column count leaves the grid as it
    // is.
    if (columns == m_metricColumns)
        return;
    m_metricColumns = columns;
    for (QWidget* tile : m_metricTiles)
        m_metricsGrid->removeWidget(tile);
    // A grid remembers stretch factors after its items are gone. Five metrics in one row put the
    // stretch on column 5, so six columns are reset.
    for (int c = 0; c < 6; ++c)
        m_metricsGrid->setColumnStretch(c, 0);
    m_metricsGrid->setHorizontalSpacing(oneRow ? metricRowSpacing : metricGridRowSpacing);
    m_metricsGrid->setVerticalSpacing(metricGridRowSpacing);
    for (int i = 0; i < m_metricTiles.size(); ++i) {
        QWidget* tile = m_metricTiles.at(i);
        const bool used = i < count;
        PlanWidgets::setShown(tile, used);
        // Fills the grid row by row: with two columns, tile 3 goes to row 1, column 1, and tile 4
        // to row 2, column 0.
        if (used)
            m_metricsGrid->addWidget(tile, i / columns, i % columns, Qt::AlignLeft | Qt::AlignTop);
    }
    if (oneRow) {
        // The empty column after the last tile takes up the spare width, which keeps the tiles
        // together at the left. In the wrapped grid the columns share it equally instead.
        m_metricsGrid->setColumnStretch(columns, 1);
    } else {
        for (int c = 0; c < columns; ++c)
            m_metricsGrid->setColumnStretch(c, 1);
    }
}

// The list is made when the devices are first opened and kept from then on. While closed it is
// hidden and gets no content; opening it goes through apply(), which fills it with the current
// inputs before the user sees it.
void PlanCard::applyFileList()
{
    if (m_showsDevices && !m_files) {
        m_files = new PlanFileList(this);
        m_column->insertWidget(m_column->indexOf(m_lastRun), m_files);
    }
    if (!m_files)
        return;
    PlanWidgets::setShown(m_files, m_showsDevices);
    if (m_showsDevices)
        m_files->setContent(m_inputs.status, m_inputs.resolution);
}

// The number of columns depends on the width. Before the first inputs arrive there are no metrics,
// and this just hides the tiles.
void PlanCard::resizeEvent(QResizeEvent* event)
{
    PremiumSurface::resizeEvent(event);
    arrangeMetrics();
}

// The badge's colour depends on the scheme but isn't part of the comparison in apply(), so the
// remembered state is dropped to force a new badge. The symbols are redrawn here for the same
// reason, and apply() then sets the text colours.
void PlanCard::environmentChanged()
{
    m_badgeState.reset();
    applySymbols();
    apply();
}
