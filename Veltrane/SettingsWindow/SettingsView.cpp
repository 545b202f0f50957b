/*
 * Shows either one settings page or the search results beside the sidebar, and lays a cover over
 * both while the load gate is set. Sidebar rows and chosen results go through select, which clears
 * the search and writes the navigation. Changes of the selection or of the search text lead to
 * refreshDetail, which decides what the detail column shows. select raises m_choosing around its
 * steps, so that they end in one redraw. The load gate drives applyLoading, which leaves the page
 * and the search text alone.
 */
#include "SettingsWindow/SettingsView.h"

#include "Platform/WorkspaceLoadGate.h"
#include "SettingsWindow/SettingsNavigation.h"
#include "SettingsWindow/SettingsPage.h"
#include "SettingsWindow/SettingsSearchResults.h"
#include "SettingsWindow/SettingsSidebar.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SearchField.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/WindowBackdrop.h"
#include "Support/L10n/L10n.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// A page made outside the window read the default look while it was built: once it is in
// place it reads the window's.
void adoptEnvironment(QWidget* widget)
{
    if (auto* themed = dynamic_cast<KitThemed*>(widget))
        themed->environmentChanged();
    // KitThemed is a second base beside QWidget, so a dynamic_cast is needed to find the themed
    // widgets. findChildren searches all levels below but leaves out the widget itself, hence the
    // step before the loop.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (auto* themed = dynamic_cast<KitThemed*>(child))
            themed->environmentChanged();
    }
}

QString bundleText(const QVariantMap& info, const QString& key)
{
    // Only a QString counts: a number stored under the key, such as 12, gives the dash rather than
    // its digits, just as a missing key does.
    const QVariant value = info.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("\u2014");
}

// Marks a widget as hidden from assistive technology while it is covered, as the load
// shield of the main window's sheets does.
const QString hiddenMarker = QStringLiteral("hidden");

} // namespace

// --- SettingsLoadingCover ----------------------------------------------------------------

SettingsLoadingCover::SettingsLoadingCover(QWidget* parent) : QWidget(parent)
{
    // A column at most 420 wide, centred; the note within it at most 360. Nothing inside
    // is aligned by the layout, so wrapped texts get the height their width needs.
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* centring = new QHBoxLayout();
    auto* column = new QWidget(this);
    column->setMaximumWidth(420);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(15);
    m_busy = new QProgressBar(column);
    // An equal minimum and maximum put QProgressBar into its busy state, which shows activity
    // without a percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedWidth(160);
    m_title = KitText::label(L10n::tr(QStringLiteral("redesign.settings.loading.title")),
                             KitText::font(30, QFont::DemiBold), column);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_detail = KitText::label(L10n::tr(QStringLiteral("redesign.settings.loading.detail")),
                              KitText::font(KitStyle::calloutPointSize), column);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    m_detail->setMaximumWidth(360);
    auto* busyRow = new QHBoxLayout();
    busyRow->addStretch(1);
    busyRow->addWidget(m_busy);
    busyRow->addStretch(1);
    stack->addLayout(busyRow);
    stack->addWidget(m_title);
    auto* detailRow = new QHBoxLayout();
    detailRow->addStretch(0);
    detailRow->addWidget(m_detail, 1);
    detailRow->addStretch(0);
    stack->addLayout(detailRow);
    // The weights 1, 4 and 1 offer the column two thirds of the width, so from about 630 wide its
    // cap of 420 takes over and the side stretches share the rest.
    centring->addStretch(1);
    centring->addWidget(column, 4);
    centring->addStretch(1);
    outer->addLayout(centring);
    outer->addStretch(1);
    setAccessibleName(m_title->text() + QLatin1Char('\n') + m_detail->text());
    // Without this, a mouse event the cover leaves unaccepted would go on to the view behind it.
    setAttribute(Qt::WA_NoMousePropagation);
    environmentChanged();
}

void SettingsLoadingCover::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_title, environment.primary());
    KitText::setColor(m_detail, environment.secondary());
    update();
}

void SettingsLoadingCover::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), withOpacity(palette().color(QPalette::Window), 0.92));
}

bool SettingsLoadingCover::event(QEvent* event)
{
    // Every pointer event stops here: nothing below is clicked, scrolled or hovered.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu: event->accept(); return true;
    default: return QWidget::event(event);
    }
}

// --- SettingsView ------------------------------------------------------------------------

SettingsView::SettingsView(const SettingsPageInputs& inputs, SettingsNavigation& navigation, QWidget* parent)
    : QWidget(parent), m_inputs(inputs), m_navigation(navigation)
{
    // m_inputs is this view's own copy, so pointing it at the navigation leaves the caller's
    // inputs as they were. Pages receive the navigation through it, so it must be set before the
    // first page is made.
    m_inputs.navigation = &m_navigation;
    setMinimumSize(860, 600);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_sidebar = new SettingsSidebar(m_inputs.settings, m_inputs.versionText, m_splitter);
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);
    m_detail = new QWidget(m_splitter);
    // The backdrop stays out of the layout, so the event filter has to size it; lowered, it lies
    // beneath the page and the results.
    m_backdrop = new WindowBackdrop(m_detail);
    m_backdrop->lower();
    m_detail->installEventFilter(this);
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_results = new SettingsSearchResults(m_detail);
    m_results->hide();
    detailLayout->addWidget(m_results);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    // With stretch 0 the sidebar keeps its width as the window grows, and the detail column takes
    // the difference.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    m_splitter->setSizes({sidebarIdealWidth, 1000});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    // The cover is kept out of the layout so that it can lie over the splitter; resizeEvent and
    // applyLoading give it its size instead.
    m_cover = new SettingsLoadingCover(this);
    m_cover->hide();

    connect(m_sidebar, &SettingsSidebar::pageRequested, this,
            [this](SettingsDestination destination) { select(destination, std::nullopt); });
    // Without the flag, clearing the field inside select would end the search first, and the
    // previously selected page would be built just to be deleted when the selection changes.
    connect(m_sidebar->searchField(), &QLineEdit::textChanged, this, [this] {
        if (!m_choosing)
            refreshDetail();
    });
    connect(m_results, &SettingsSearchResults::chosen, this, &SettingsView::choose);
    connect(&m_navigation, &SettingsNavigation::selectionChanged, this, [this] {
        if (!m_choosing)
            refreshDetail();
    });
    connect(&m_navigation, &SettingsNavigation::focusedSectionChanged, this,
            [this](const std::optional<QString>& section) {
                // A new page takes the section as it is made; the page kept gets it now.
                if (m_page && m_page->destination() == m_navigation.selection())
                    m_page->setFocusedSection(section);
            });
    connect(&m_inputs.loadGate, &WorkspaceLoadGate::loadingChanged, this, &SettingsView::applyLoading);
    refreshDetail();
    // The signal tells of changes, so a load already under way is picked up here.
    applyLoading(m_inputs.loadGate.isLoading());
    environmentChanged();
}

QString SettingsView::versionText(const QVariantMap& infoDictionary)
{
    return L10n::tr(QStringLiteral("settings.footer.version %@ %@"),
                    bundleText(infoDictionary, QStringLiteral("CFBundleShortVersionString")),
                    bundleText(infoDictionary, QStringLiteral("CFBundleVersion")));
}

QString SettingsView::searchText() const
{
    return m_sidebar->searchField()->text();
}

void SettingsView::setSearchText(const QString& text)
{
    // Goes through the field, so its textChanged signal refreshes the detail column just as typing
    // does.
    m_sidebar->searchField()->setText(text);
}

bool SettingsView::isSearching() const
{
    // Blanks alone are no search: two spaces trim to nothing and the page stays, though searchText
    // still returns them as typed.
    return !searchText().trimmed().isEmpty();
}

QList<SettingsSearchEntry> SettingsView::searchResults() const
{
    return SettingsSearchEntry::results(searchText());
}

void SettingsView::select(SettingsDestination destination, const std::optional<QString>& section)
{
    if (m_inputs.loadGate.isLoading())
        return;
    // The search ends, then the section and the page change; the detail column is redrawn
    // once, for the new page.
    m_choosing = true;
    m_sidebar->searchField()->clear();
    m_navigation.navigate(destination, section);
    m_choosing = false;
    // Called directly, since the handlers for the text and the selection were held back above.
    refreshDetail();
}

void SettingsView::choose(const SettingsSearchEntry& entry)
{
    select(entry.destination, entry.section);
}

bool SettingsView::isCovered() const
{
    return m_cover->isVisible();
}

void SettingsView::refreshDetail()
{
    if (isSearching()) {
        // Deleting the page sets the QPointer to null, and that is what makes the last check below
        // build a new page once the search ends.
        if (m_page)
            delete m_page.data();
        m_results->setEntries(searchResults());
        m_results->show();
        m_sidebar->setHighlighted(std::nullopt);
        return;
    }
    m_results->hide();
    m_sidebar->setHighlighted(m_navigation.selection());
    // A page that still matches the selection is kept with its state, for instance when only
    // blanks are typed or its own row is chosen again.
    if (!m_page || m_page->destination() != m_navigation.selection())
        showPage();
}

void SettingsView::showPage()
{
    if (m_page)
        delete m_page.data();
    m_page = SettingsPages::make(m_navigation.selection(), m_inputs);
    m_page->setParent(m_detail);
    m_page->setObjectName(QStringLiteral("settings-page-%1").arg(RawValues::text(m_navigation.selection())));
    m_page->setFocusedSection(m_navigation.focusedSection());
    static_cast<QVBoxLayout*>(m_detail->layout())->addWidget(m_page);
    // Must follow the steps that put the page under the detail column, because the environment is
    // looked up from the widget's place.
    adoptEnvironment(m_page);
    m_page->show();
}

void SettingsView::applyLoading(bool loading)
{
    // Disabling the splitter disables the sidebar and the detail column inside it, which shuts out
    // the keyboard too; the cover by itself stops just the pointer.
    m_splitter->setEnabled(!loading);
    m_splitter->setAccessibleDescription(loading ? hiddenMarker : QString());
    m_cover->setGeometry(rect());
    m_cover->setVisible(loading);
    if (loading)
        m_cover->raise();
}

void SettingsView::environmentChanged()
{
    m_backdrop->follow(&m_inputs.settings, nullptr, KitEnvironment::of(this).scheme);
}

void SettingsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_cover->setGeometry(rect());
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event)
{
    // The backdrop fills the detail column.
    if (watched == m_detail && event->type() == QEvent::Resize)
        m_backdrop->setGeometry(m_detail->rect());
    // The resize is watched, not consumed, so the detail column still lays out its own content.
    return QWidget::eventFilter(watched, event);
}
