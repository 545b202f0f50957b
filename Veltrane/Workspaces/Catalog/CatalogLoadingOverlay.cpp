/*
 * Builds every widget of the cover once in the constructor and afterwards only rewrites texts, the
 * bar value and colours. A new progress enters through setProgress(), which stores it and calls
 * refresh(); that fills the texts and the bar from the static helpers and ends in applyColors(),
 * which draws the checklist. A theme change goes to the glyph and applyColors(), while
 * environmentChanged() recolours the other parts before calling it. The card has a fixed width, so
 * its height is measured again whenever its contents ask for a new layout.
 */
#include "Workspaces/Catalog/CatalogLoadingOverlay.h"

#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/AppGlyphIcon.h"
#include "Shell/Kit/FittedText.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/WindowBackdrop.h"
#include "Support/Async/ContinuousClock.h"
#include "Support/L10n/L10n.h"
#include "ViewModel/IPSWViewModel.h"
#include "Workspaces/Catalog/CatalogStallReportOffer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// This order drives the bar, the step number and the checklist rows. The table must hold exactly
// phaseCount entries, because applyColors() indexes it up to that count and barValue() divides by
// it.
constexpr CatalogLoadProgress::Phase overlayPhases[] = {
    CatalogLoadProgress::Phase::devices,   CatalogLoadProgress::Phase::latestVersion,
    CatalogLoadProgress::Phase::firmwares, CatalogLoadProgress::Phase::histories,
    CatalogLoadProgress::Phase::betas,     CatalogLoadProgress::Phase::library,
    CatalogLoadProgress::Phase::updates};

int overlayPhaseIndex(CatalogLoadProgress::Phase phase)
{
    // A phase that is not in the table gives the table's length, 7, rather than -1: stepState()
    // then marks all rows done and barValue() stops at its cap.
    return int(std::find(std::begin(overlayPhases), std::end(overlayPhases), phase) - std::begin(overlayPhases));
}

std::shared_ptr<Async::Clock> overlayClock(IPSWViewModel& model, std::shared_ptr<Async::Clock> given)
{
    if (given)
        return given;
    if (model.dependencies().clock)
        return model.dependencies().clock;
    return Async::ContinuousClock::shared();
}

} // namespace

// m_progress starts from the model's published value, so a load already under way shows its real
// phase at once; without one it starts from a default progress.
CatalogLoadingOverlay::CatalogLoadingOverlay(IPSWViewModel& model, AppSettings& settings,
                                             const ReduceMotionSource* reduceMotion,
                                             std::shared_ptr<Async::Clock> clock, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_settings(settings),
      m_progress(model.catalogLoadProgress().value_or(CatalogLoadProgress{}))
{
    setObjectName(QStringLiteral("catalog-loading-overlay"));
    setAccessibleName(QStringLiteral("catalog-loading-overlay"));
    // Mouse events that the labels and the card ignore climb up to this widget; the attribute ends
    // the climb here, before the parent.
    setAttribute(Qt::WA_NoMousePropagation);
    setAutoFillBackground(false);

    // The backdrop is in no layout: resizeEvent() gives it its geometry and keeps it beneath the
    // scroll area.
    m_backdrop = new WindowBackdrop(this);
    m_backdrop->follow(&m_settings, nullptr, KitEnvironment::of(this).scheme);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A short window scrolls the card instead of cutting it.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page grows to the viewport, which gives the two stretches room to centre the card; when
    // the viewport is shorter than the card, the page keeps its minimum height and scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* centring = new QVBoxLayout(page);
    centring->addStretch(1);
    auto* card = new QWidget(page);
    m_card = card;
    card->setFixedWidth(470);
    // The filter sees the layout requests posted to the card, for example when m_kind gets a text
    // that wraps differently; eventFilter() then fits the height again.
    card->installEventFilter(this);
    centring->addWidget(card, 0, Qt::AlignHCenter);
    centring->addStretch(1);
    scroll->setWidget(page);
    // setWidget() turns the page's background on; the backdrop shows through instead.
    page->setAutoFillBackground(false);

    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(36, 36, 36, 36);
    stack->setSpacing(0);

    auto* mark = new QHBoxLayout;
    mark->setSpacing(10);
    m_glyph = new AppGlyphIcon(m_settings.selectedTheme(), KitEnvironment::of(this).scheme, 32, 0.32, card);
    m_glyph->setFixedSize(m_glyph->sizeHint());
    mark->addWidget(m_glyph, 0, Qt::AlignVCenter);
    QFont brandFont = KitText::font(11, QFont::DemiBold);
    brandFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    m_brand = KitText::label(L10n::tr(QStringLiteral("redesign.loading.brand")), brandFont, card);
    mark->addWidget(m_brand, 0, Qt::AlignVCenter);
    mark->addStretch(1);
    stack->addLayout(mark);
    // The shadow margin of a glyph of side 32 comes off this gap, so margin and spacing together
    // make 32.
    stack->addSpacing(32 - AppGlyphIcon::shadowMargin(32));

    QFont titleFont = KitText::font(76, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -3);
    // Half its size at the most where the text allows; a title too long for the card at
    // half size shrinks further rather than being cut.
    m_title = new FittedTextLabel(L10n::tr(QStringLiteral("redesign.loading.title")), titleFont, 0.25, card);
    m_title->setAccessibleName(m_title->text());
    stack->addWidget(m_title);

    stack->addSpacing(4);
    // Created empty, like m_phase and m_count below; refresh() fills them at the end of the
    // constructor.
    m_kind = KitText::label(QString(), KitText::font(KitStyle::title3PointSize), card);
    m_kind->setWordWrap(true);
    stack->addWidget(m_kind);
    stack->addSpacing(32);

    m_bar = new QProgressBar(card);
    m_bar->setRange(0, barScale);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    stack->addWidget(m_bar);

    stack->addSpacing(12);
    auto* line = new QHBoxLayout;
    m_phase = KitText::label(QString(), KitText::font(KitStyle::calloutPointSize, QFont::Medium), card);
    line->addWidget(m_phase, 0, Qt::AlignBaseline);
    line->addStretch(1);
    m_count = KitText::label(QString(), KitText::font(KitStyle::captionPointSize + 1), card);
    line->addWidget(m_count, 0, Qt::AlignBaseline);
    stack->addLayout(line);

    stack->addSpacing(28);
    auto* checklist = new QVBoxLayout;
    checklist->setSpacing(10);
    // Rows are appended in table order, so entry i of m_stepMarks and of m_stepTitles belongs to
    // overlayPhases[i]; applyColors() relies on that.
    for (const Phase phase : overlayPhases) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* symbol = new QLabel(card);
        symbol->setFixedWidth(14);
        symbol->setAlignment(Qt::AlignCenter);
        row->addWidget(symbol);
        QLabel* title =
            KitText::label(CatalogLoadProgress::title(phase), KitText::font(KitStyle::captionPointSize + 1), card);
        row->addWidget(title, 1);
        checklist->addLayout(row);
        m_stepMarks.append(symbol);
        m_stepTitles.append(title);
    }
    stack->addLayout(checklist);

    stack->addSpacing(30);
    // Has no parent yet: the offer created below takes it as its child, puts it above its own
    // pages and owns it from then on.
    auto* locked = new QWidget;
    auto* lockedRow = new QHBoxLayout(locked);
    lockedRow->setContentsMargins(0, 0, 0, 0);
    lockedRow->setSpacing(6);
    m_lockSymbol = new QLabel(locked);
    lockedRow->addWidget(m_lockSymbol, 0, Qt::AlignTop);
    m_lockText = KitText::label(L10n::tr(QStringLiteral("redesign.loading.locked")),
                                KitText::font(KitStyle::captionPointSize + 1), locked);
    m_lockText->setWordWrap(true);
    lockedRow->addWidget(m_lockText, 1);
    m_offer = new CatalogStallReportOffer(m_model, m_settings, overlayClock(m_model, std::move(clock)), Qt::AlignLeft,
                                          locked, reduceMotion, card);
    stack->addWidget(m_offer);

    connect(&m_settings, &AppSettings::selectedThemeChanged, this, [this] {
        m_glyph->setTheme(m_settings.selectedTheme());
        applyColors();
    });
    // The order matters: the texts must be in place before fitCardHeight() measures them, and both
    // refresh calls need all the widgets created above, m_offer included.
    refresh();
    environmentChanged();
    fitCardHeight();
}

// For example, firmwares (index 2) with 30 of 120 units gives (2 + 0.25) / 7 = 0.321, which
// refresh() sets as 321 of 1000.
double CatalogLoadingOverlay::barValue(const CatalogLoadProgress& progress)
{
    double share = 0;
    // Guards the division: a total of zero or less leaves the share at 0, so the bar stands at the
    // start of the phase.
    if (progress.unitsTotal >= 1) {
        share = double(progress.unitsCompleted) / double(progress.unitsTotal);
        // A negative or non-finite quotient counts as no progress, so the bar does not fall behind
        // the start of its phase.
        if (!std::isfinite(share) || share < 0)
            share = 0;
        // More units than announced, say 150 of 120, stop at the end of this phase instead of
        // running into the next one.
        share = std::min(share, 1.0);
    }
    // The cap keeps the bar visibly short of full while the cover is up. It takes effect only in
    // the last phase, from a share of 0.86: (6 + 0.86) / 7 = 0.98.
    return std::min((overlayPhaseIndex(progress.phase) + share) / phaseCount, 0.98);
}

QString CatalogLoadingOverlay::countText(const CatalogLoadProgress& progress)
{
    if (const std::optional<QString> units = progress.unitsText())
        return *units;
    // The index counts from 0 and the text from 1, so firmwares (index 2) reads as step 3 of 7.
    // The casts match the %lld places in the key.
    return L10n::tr(QStringLiteral("catalog.loading.step %lld %lld"), qint64(overlayPhaseIndex(progress.phase) + 1),
                    qint64(phaseCount));
}

CatalogLoadingOverlay::StepState CatalogLoadingOverlay::stepState(Phase step, Phase current)
{
    // Positions in the table are compared, not enum values. With histories current (index 3),
    // devices, latestVersion and firmwares are done, and betas, library and updates are pending.
    const int index = overlayPhaseIndex(step);
    const int currentIndex = overlayPhaseIndex(current);
    if (index < currentIndex)
        return StepState::done;
    return index == currentIndex ? StepState::current : StepState::pending;
}

void CatalogLoadingOverlay::setProgress(const CatalogLoadProgress& progress)
{
    // An equal progress stops here, which spares the new style sheet, fonts and pixmaps that a
    // refresh would set.
    if (m_progress == progress)
        return;
    m_progress = progress;
    refresh();
}

// Repeats the choice of symbols made in applyColors(); a change to one switch has to be made in
// the other, or the reported names differ from the drawn marks.
QStringList CatalogLoadingOverlay::stepSymbols() const
{
    QStringList symbols;
    for (const Phase phase : overlayPhases) {
        switch (stepState(phase, m_progress.phase)) {
        case StepState::done: symbols.append(QStringLiteral("checkmark")); break;
        case StepState::current: symbols.append(QStringLiteral("circle.inset.filled")); break;
        case StepState::pending: symbols.append(QStringLiteral("circle")); break;
        }
    }
    return symbols;
}

QColor CatalogLoadingOverlay::accent() const
{
    return ThemePalette::accentRGB(m_settings.selectedTheme()).toColor();
}

void CatalogLoadingOverlay::refresh()
{
    m_kind->setText(L10n::tr(m_progress.isInitialLoad ? QStringLiteral("redesign.loading.start")
                                                      : QStringLiteral("redesign.loading.refresh")));
    // QProgressBar takes whole numbers, so the value is scaled and rounded: the second phase
    // without units is 1/7, and 142.857 becomes 143.
    m_bar->setValue(int(std::lround(barValue(m_progress) * barScale)));
    const QString phaseTitle = CatalogLoadProgress::title(m_progress.phase);
    m_bar->setAccessibleName(phaseTitle);
    m_phase->setText(phaseTitle);
    m_count->setText(countText(m_progress));
    // The marks and the title weights depend on the phase, so a new progress needs them drawn
    // again even when no colour has changed.
    applyColors();
}

void CatalogLoadingOverlay::applyColors()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    const QColor tint = accent();
    const qreal ratio = devicePixelRatioF();
    QColor track = environment.primary();
    track.setAlphaF(0.1f);
    // The track is translucent, so its name is written with alpha; the plain name would drop it
    // and give a solid bar. The radius of 3 is half the bar's height of 6, which rounds the ends
    // fully.
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                        "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                             .arg(track.name(QColor::HexArgb), tint.name()));
    QColor pending = environment.secondary();
    // Halves whatever alpha the secondary colour already has instead of setting a fixed one.
    pending.setAlphaF(pending.alphaF() * 0.5f);
    for (int i = 0; i < phaseCount; ++i) {
        const StepState state = stepState(overlayPhases[i], m_progress.phase);
        QLabel* title = m_stepTitles.at(i);
        // Starts from the label's own font, so only the weight changes and the size set in the
        // constructor stays.
        QFont font = title->font();
        font.setWeight(state == StepState::current ? QFont::DemiBold : QFont::Normal);
        title->setFont(font);
        KitText::setColor(title, state == StepState::current ? environment.primary() : environment.secondary());
        QPixmap mark;
        switch (state) {
        case StepState::done: mark = SymbolCatalog::pixmap("checkmark"_sym, tint, 10, ratio); break;
        case StepState::current: mark = SymbolCatalog::pixmap("circle.inset.filled"_sym, tint, 10, ratio); break;
        case StepState::pending: mark = SymbolCatalog::pixmap("circle"_sym, pending, 10, ratio); break;
        }
        // The colour is part of the pixmap, so a new tint or scheme shows only once the mark is
        // drawn and set again.
        m_stepMarks.at(i)->setPixmap(mark);
    }
}

// Runs at the end of construction and again for a changed environment. The offer is told from
// here, and applyColors() comes last for the bar and the checklist, which the calls above leave
// out.
void CatalogLoadingOverlay::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    m_backdrop->follow(&m_settings, nullptr, environment.scheme);
    m_glyph->setScheme(environment.scheme);
    KitText::setColor(m_brand, environment.secondary());
    m_title->setColor(environment.primary());
    KitText::setColor(m_kind, environment.secondary());
    KitText::setColor(m_phase, environment.primary());
    KitText::setColor(m_count, environment.secondary());
    KitText::setColor(m_lockText, environment.secondary());
    m_lockSymbol->setPixmap(SymbolCatalog::pixmap("lock"_sym, environment.secondary(), 12, devicePixelRatioF()));
    m_offer->environmentChanged();
    applyColors();
    update();
}

// QWidget's own handler would ignore the press; accepting it, as the release and double-click
// handlers below do, makes the cover the place where the click ends.
void CatalogLoadingOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void CatalogLoadingOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void CatalogLoadingOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

// The card's scroll area gets the wheel first; a turn it leaves unused ends here instead of
// scrolling what lies behind.
void CatalogLoadingOverlay::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

bool CatalogLoadingOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the base class result is returned, so the card still handles its
    // own layout request.
    if (watched == m_card && event->type() == QEvent::LayoutRequest)
        fitCardHeight();
    return QWidget::eventFilter(watched, event);
}

// The centring layout sizes the card by its size hint, which counts wrapped texts as one
// line: the card asks for the height its fixed width needs instead.
void CatalogLoadingOverlay::fitCardHeight()
{
    // The layout's total includes the card's margins of 36. Setting a minimum that is already in
    // force changes nothing, so a layout request that leaves the height alone does not start
    // another round.
    m_card->setMinimumHeight(m_card->layout()->totalHeightForWidth(m_card->width()));
}

void CatalogLoadingOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Without this the backdrop would keep its old size, since no layout manages it.
    m_backdrop->setGeometry(rect());
    m_backdrop->lower();
}
