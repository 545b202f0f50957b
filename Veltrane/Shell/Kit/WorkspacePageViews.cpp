/*
 * Builds the workspace pages from two shared parts, a header over a banner and a padded column,
 * both centred by the same helper. Settings signals lead to a relayout() that reads the settings
 * again and adjusts the existing widgets. The compact flag takes another path: the header picks it
 * up from the UiContext when shown, follows its changes and emits compactChanged, which the
 * browser page uses to tighten its controls and content. In WorkspacePage the header sits inside
 * the scroll area; in WorkspaceBrowserPage it stays above it.
 */
#include "Shell/Kit/WorkspacePageViews.h"

#include "Settings/AppSettings.h"
#include "Shell/Kit/BannerBackdrop.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/UiContext.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace WorkspaceMetrics {

int sidePadding(InterfaceDensity density)
{
    switch (density) {
    case InterfaceDensity::comfortable: return 30;
    case InterfaceDensity::balanced: return 24;
    case InterfaceDensity::compact: return 18;
    }
    // Reached only by a value outside the enumerators; it then gets the balanced padding.
    return 24;
}

int blockSpacing(InterfaceDensity density)
{
    switch (density) {
    case InterfaceDensity::comfortable: return 26;
    case InterfaceDensity::balanced: return 20;
    case InterfaceDensity::compact: return 14;
    }
    return 20;
}

} // namespace WorkspaceMetrics

namespace {

// A column of at most the page width inside a row that centres it.
QWidget* centredColumn(QWidget* owner, QHBoxLayout*& row)
{
    // The row becomes the owner's layout, so the owner must not have one yet.
    row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new QWidget(owner);
    column->setMaximumWidth(WorkspaceMetrics::maximumColumnWidth);
    // The column has the sole stretch factor and takes the width first; the side spacers share
    // what is left once it reaches its maximum. An owner 1600 wide gives a column of 1360 with 120
    // on each side, while one 1000 wide is filled by the column.
    row->addStretch(0);
    row->addWidget(column, 1);
    row->addStretch(0);
    return column;
}

} // namespace

// --- WorkspaceHeader -----------------------------------------------------------------------

WorkspaceHeader::WorkspaceHeader(const QString& title, const QString& subtitle, AppSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_subtitleText(subtitle), m_banner(new BannerBackdrop(this))
{
    m_banner->lower();
    QHBoxLayout* row = nullptr;
    m_column = centredColumn(this, row);
    m_stack = new QVBoxLayout(m_column);
    m_stack->setSpacing(4);
    m_title = KitText::label(title, KitText::font(28, QFont::Bold), m_column);
    m_title->setWordWrap(true);
    m_title->setAccessibleName(title);
    m_subtitle = KitText::label(subtitle, KitText::font(13), m_column);
    m_subtitle->setWordWrap(true);
    m_stack->addWidget(m_title);
    m_stack->addWidget(m_subtitle);
    // Caps the height at the size hint, so spare page height goes to the content below and not to
    // the header.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setAccessibleName(title);
    connect(&m_settings, &AppSettings::interfaceDensityChanged, this, &WorkspaceHeader::relayout);
    connect(&m_settings, &AppSettings::bannerBackgroundChanged, this, &WorkspaceHeader::relayout);
    connect(&m_settings, &AppSettings::selectedThemeChanged, this, &WorkspaceHeader::relayout);
    // Must come after the labels, stack and banner exist, since relayout() touches all of them.
    relayout();
}

bool WorkspaceHeader::drawsOverBanner() const
{
    return !(m_settings.effectiveBannerBackground() == BackgroundChoice::off());
}

void WorkspaceHeader::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    // The flag and layout change before the signal goes out, so a listener that asks the header
    // finds it in the new state. An unchanged value returned above, so no signal repeats the same
    // state.
    m_compact = compact;
    relayout();
    Q_EMIT compactChanged(m_compact);
}

// Over a banner the bottom margin is larger, which lets the banner reach well below the text. At
// balanced density the regular header over a banner gets 24, 16, 24, 44 (left, top, right,
// bottom); the compact one without a banner gets 24, 10, 24, 4.
QMargins WorkspaceHeader::columnMargins() const
{
    const int side = WorkspaceMetrics::sidePadding(m_settings.interfaceDensity());
    // Before the glass toolbar the header keeps 8 more points above it.
    const int top = (m_compact ? 2 : 8) + 8;
    const int bottom = drawsOverBanner() ? (m_compact ? 38 : 44) : (m_compact ? 4 : 8);
    return {side, top, side, bottom};
}

// Derives everything from the settings, the compact flag and the current environment, so it can be
// called again at any time and in any state.
void WorkspaceHeader::relayout()
{
    m_stack->setContentsMargins(columnMargins());
    m_title->setFont(KitText::font(m_compact ? 22 : 28, QFont::Bold));
    m_subtitle->setVisible(!m_compact);
    // The hidden subtitle stays available to assistive technology; in the regular form the label
    // itself is there to be read.
    setAccessibleDescription(m_compact ? m_subtitleText : QString());
    m_banner->setVisible(drawsOverBanner());
    BannerBackdropInputs inputs;
    inputs.theme = m_settings.selectedTheme();
    inputs.choice = m_settings.effectiveBannerBackground();
    inputs.outerScheme = KitEnvironment::of(this).scheme;
    m_banner->setInputs(inputs);
    recolor();
    // Tells the parent layout that the size hint may have changed with the font, margins and
    // subtitle.
    updateGeometry();
}

void WorkspaceHeader::recolor()
{
    if (drawsOverBanner()) {
        // Over the banner the header is drawn in the dark scheme.
        KitText::setColor(m_title, QColor(255, 255, 255));
        KitText::setColor(m_subtitle, QColor(255, 255, 255, 190));
        return;
    }
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_title, environment.primary());
    KitText::setColor(m_subtitle, environment.secondary());
}

void WorkspaceHeader::environmentChanged()
{
    relayout();
}

void WorkspaceHeader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Looked up on each show, since the header may have been put under another window after it was
    // built. The pointer is a QPointer, so a context destroyed meanwhile reads as null and is not
    // disconnected.
    UiContext* context = UiContext::of(this);
    if (context != m_context) {
        if (m_context)
            disconnect(m_context, nullptr, this, nullptr);
        m_context = context;
        if (m_context)
            connect(m_context, &UiContext::compactChanged, this, &WorkspaceHeader::setCompact);
    }
    // Catches up with changes made before the connection existed; without a context the header is
    // regular.
    setCompact(m_context && m_context->isCompact());
    // Needed even after setCompact(), which returns early on an equal flag although the scheme or
    // settings may differ from the last layout.
    relayout();
}

void WorkspaceHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The banner is outside the row layout and has to follow the header's size by hand.
    m_banner->setGeometry(rect());
}

// --- WorkspaceColumn -----------------------------------------------------------------------

WorkspaceColumn::WorkspaceColumn(AppSettings& settings, int top, std::optional<int> bottom, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_top(top), m_bottom(bottom)
{
    QHBoxLayout* row = nullptr;
    m_column = centredColumn(this, row);
    m_stack = new QVBoxLayout(m_column);
    connect(&m_settings, &AppSettings::interfaceDensityChanged, this, &WorkspaceColumn::relayout);
    relayout();
}

void WorkspaceColumn::setPadding(int top, std::optional<int> bottom)
{
    m_top = top;
    m_bottom = bottom;
    relayout();
}

void WorkspaceColumn::relayout()
{
    const int side = WorkspaceMetrics::sidePadding(m_settings.interfaceDensity());
    // Sets margins only; spacing between items is left to the page that owns the column. A top of
    // 6 with no bottom gives 24, 6, 24, 24 at balanced density.
    m_stack->setContentsMargins(side, m_top, side, m_bottom.value_or(side));
}

// --- WorkspacePage -------------------------------------------------------------------------

namespace {

QScrollArea* pageScrollArea(QWidget* owner)
{
    auto* scroll = new QScrollArea(owner);
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width, so columns centre and labels wrap to it; that
    // is why no horizontal scroll bar is offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's backdrop shows through.
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QWidget* transparentWidget(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setAutoFillBackground(false);
    return widget;
}

} // namespace

WorkspacePage::WorkspacePage(const QString& title, const QString& subtitle, AppSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_scroll(pageScrollArea(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    QWidget* inner = transparentWidget(m_scroll);
    auto* stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_header = new WorkspaceHeader(title, subtitle, settings, inner);
    m_content = new WorkspaceColumn(settings, 6, std::nullopt, inner);
    m_content->stack()->setSpacing(WorkspaceMetrics::blockSpacing(settings.interfaceDensity()));
    // The column's own relayout() does not touch the spacing, so the page follows the density for
    // it.
    connect(&settings, &AppSettings::interfaceDensityChanged, this,
            [this] { m_content->stack()->setSpacing(WorkspaceMetrics::blockSpacing(m_settings.interfaceDensity())); });
    stack->addWidget(m_header);
    stack->addWidget(m_content);
    // Takes the spare height of a short page, so the blocks stay together at the top.
    stack->addStretch(1);
    m_scroll->setWidget(inner);
    // The scroll area fills the widget it is given; the window's backdrop shows instead.
    inner->setAutoFillBackground(false);
}

void WorkspacePage::addBlock(QWidget* block)
{
    m_content->stack()->addWidget(block);
}

// --- WorkspaceBrowserPage ------------------------------------------------------------------

WorkspaceBrowserPage::WorkspaceBrowserPage(const QString& title, const QString& subtitle, AppSettings& settings,
                                           QWidget* parent)
    : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_header = new WorkspaceHeader(title, subtitle, settings, this);
    m_controls = new WorkspaceColumn(settings, 4, 14, this);
    m_controls->stack()->setSpacing(12);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    auto* fade = new QGraphicsOpacityEffect(divider);
    fade->setOpacity(0.55);
    divider->setGraphicsEffect(fade);
    m_divider = divider;
    m_scroll = pageScrollArea(this);
    QWidget* inner = transparentWidget(m_scroll);
    m_innerStack = new QVBoxLayout(inner);
    m_innerStack->setContentsMargins(0, 0, 0, 0);
    m_content = new WorkspaceColumn(settings, 18, std::nullopt, inner);
    m_content->stack()->setSpacing(16);
    m_innerStack->addWidget(m_content);
    m_innerStack->addStretch(1);
    m_scroll->setWidget(inner);
    // Has to follow setWidget(), which turns the background fill on for the widget it is given.
    inner->setAutoFillBackground(false);
    stack->addWidget(m_header);
    stack->addWidget(m_controls);
    stack->addWidget(m_divider);
    stack->addWidget(m_scroll, 1);
    // The header starts regular, and the paddings and spacings set above equal those of
    // applyCompact(false), so no first call is needed.
    connect(m_header, &WorkspaceHeader::compactChanged, this, &WorkspaceBrowserPage::applyCompact);
}

void WorkspaceBrowserPage::applyCompact(bool compact)
{
    m_controls->setPadding(4, compact ? 10 : 14);
    m_controls->stack()->setSpacing(compact ? 8 : 12);
    // Passing no bottom keeps it tied to the density's side padding in both forms.
    m_content->setPadding(compact ? 12 : 18, std::nullopt);
}

void WorkspaceBrowserPage::addControl(QWidget* control)
{
    m_controls->stack()->addWidget(control);
}

void WorkspaceBrowserPage::addContent(QWidget* content)
{
    m_content->stack()->addWidget(content);
}

void WorkspaceBrowserPage::addFillingContent(QWidget* content)
{
    // Two levels must stretch: the widget inside the column, and the column inside the scrolled
    // stack. There, item 0 is the column and item 1 the trailing stretch, so moving the factor
    // from 1 to 0 hands the spare height to the column. This holds for the whole page from then
    // on.
    m_content->stack()->addWidget(content, 1);
    m_innerStack->setStretch(0, 1);
    m_innerStack->setStretch(1, 0);
}
