/*
 * Offers two cards, the system firmware folders or a folder of the user's own, and shows which one
 * the settings currently select. A click or key press on a card calls press() and through it one
 * of the page's actions. The page does not mark the card itself: the action changes the settings,
 * their signals call refresh(), and refresh() redraws the choice from the stored path. Paths
 * appear in boxes of wrapping text widgets whose height depends on their width, so measuring and
 * drawing must use the same font and wrap rules.
 */
#include "Onboarding/SetupDestinationPage.h"

#include "Onboarding/OnboardingKit.h"
#include "Onboarding/OnboardingPaint.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The accent "recommended" capsule.
class RecommendedBadge : public QLabel
{
public:
    RecommendedBadge(const QString& text, Onboarding::ColorSource accent, QWidget* parent)
        : QLabel(parent), m_accent(std::move(accent))
    {
        // A QLabel guesses the format by default; plain text keeps a translation with markup
        // characters as written.
        setTextFormat(Qt::PlainText);
        setText(text);
        QFont font = KitText::font(10, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
        setFont(font);
        setContentsMargins(7, 3, 7, 3);
        // Keeps the capsule at the size of its text, so that the title beside it takes the spare
        // width.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The accent is asked for on every paint, so the text and the capsule follow a theme
        // change together.
        const QColor accent = m_accent();
        KitText::setColor(this, accent);
        {
            // The inner block ends this painter before QLabel::paintEvent() opens its own, as a
            // widget can have only one active painter at a time. The capsule is drawn first so
            // that the text lies on top.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(accent, 0.13));
            // Half the height makes the ends full half circles: a badge 20 high gets a radius of
            // 10.
            const double radius = height() / 2.0;
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        QLabel::paintEvent(event);
    }

private:
    Onboarding::ColorSource m_accent;
};

} // namespace

SetupPathText::SetupPathText(const QString& path, QWidget* parent) : QWidget(parent), m_path(path)
{
    QFont mono = KitText::font(10.5);
    mono.setFamily(QStringLiteral("monospace"));
    // The hint asks for a fixed-pitch font where no family of that name is installed.
    mono.setStyleHint(QFont::Monospace);
    setFont(mono);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes the layout ask heightForWidth() for the real column width; otherwise a path that wraps
    // would get only the height of the size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(path);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(L10n::tr(QStringLiteral("context.copy_path")), this);
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(m_path); });
    addAction(copy);
}

// Prefers breaks at word boundaries and splits anywhere if a piece is wider than the line, as a
// long folder name can be. layoutRect() and paintEvent() share this option, so the lines measured
// are the lines drawn.
QTextOption SetupPathText::option()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays the path out in a temporary document of the given width and reads the height off it. The
// document margin is set to 0 because paintEvent() draws without one. The height is rounded up,
// 27.2 to 28 for example, so that the last line is not cut.
QRectF SetupPathText::layoutRect(int width) const
{
    QTextDocument document;
    document.setDefaultFont(font());
    document.setDefaultTextOption(option());
    document.setDocumentMargin(0);
    document.setPlainText(m_path);
    document.setTextWidth(width);
    return QRectF(0, 0, width, std::ceil(document.size().height()));
}

// The width of the path on one line, with a pixel to spare, and the height it would need if
// wrapped at 200.
QSize SetupPathText::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(m_path) + 1, heightForWidth(200)};
}

// Small on purpose of layout: a long path can then wrap in a narrow card instead of forcing the
// card wider.
QSize SetupPathText::minimumSizeHint() const
{
    return {40, QFontMetrics(font()).height()};
}

int SetupPathText::heightForWidth(int width) const
{
    // At least 1, because a QTextDocument takes a text width of -1 as no limit and would report
    // the height of a single line.
    return int(layoutRect(std::max(width, 1)).height());
}

// Reports the path with the room it has and the size it needs at the current width, so that a
// caller can tell whether it is cut off.
QList<PaintedText> SetupPathText::paintedTexts() const
{
    const QRectF needed = layoutRect(width());
    return {{m_path, rect(), needed.size().toSize()}};
}

void SetupPathText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(KitEnvironment::of(this).secondary());
    painter.drawText(QRectF(rect()), m_path, option());
}

// Both functions hold a reference to the settings, which must outlive them and any page that has
// them.
SetupDestinationPage::Actions SetupDestinationPage::settingsActions(AppSettings& settings)
{
    return {[&settings] { settings.chooseCustomDownloadDirectory(); },
            [&settings] {
                // An empty path is how the settings say that no folder is chosen. As soon as it is
                // cleared, refresh() hides the warning row, even before the next line removes the
                // warning itself.
                settings.setCustomDownloadDirectoryPath(QString());
                settings.setCustomDownloadDirectoryWarning(std::nullopt);
            }};
}

bool SetupDestinationPage::hasCustomFolder(const QString& path)
{
    // A path of blanks alone, such as "   ", counts as no folder, the same as an empty one.
    return !path.trimmed().isEmpty();
}

SetupDestinationPage::SetupDestinationPage(AppSettings& settings, FullDiskAccessStatus fullDiskAccessStatus,
                                           Actions actions, const QString& home, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_actions(std::move(actions)), m_home(home)
{
    const Onboarding::ColorSource accent = Onboarding::themeAccent(settings);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* cards = new QHBoxLayout();
    cards->setSpacing(14);

    m_apple = new SetupDestinationCard(
        "externaldrive.fill.badge.checkmark"_sym, accent,
        [this] {
            // An action may be left empty; calling an empty std::function would throw.
            if (m_actions.reset)
                m_actions.reset();
        },
        this);
    m_apple->setAccessibleName(L10n::tr(QStringLiteral("onboarding.destination.apple.title")));
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    titleRow->addWidget(
        new OnboardingLabel(L10n::tr(QStringLiteral("onboarding.destination.apple.title")), 15, QFont::DemiBold, true),
        1);
    titleRow->addWidget(
        new RecommendedBadge(L10n::tr(QStringLiteral("onboarding.destination.recommended")), accent, m_apple), 0,
        Qt::AlignVCenter);
    m_apple->content()->addLayout(titleRow);
    m_apple->content()->addWidget(new OnboardingLabel(L10n::tr(QStringLiteral("onboarding.destination.apple.detail")),
                                                      12.5, QFont::Normal, true, OnboardingLabel::Tone::secondary));
    m_applePaths = new SetupPathBox(m_apple);
    QStringList applePaths;
    for (const QString& path : AppSettings::systemFirmwareFolderPaths(home))
        applePaths << OnboardingPaint::abbreviatedPath(path, home);
    m_applePaths->setPaths(applePaths);
    m_apple->content()->addWidget(m_applePaths);
    m_accessNote = new OnboardingLabel(L10n::tr(QStringLiteral("onboarding.destination.apple.needs_access")), 11.5,
                                       QFont::Medium, true);
    m_accessNote->setColorSource(Onboarding::fixedColor(KitStyle::orange()));
    auto* noteRow = new QHBoxLayout();
    noteRow->setSpacing(6);
    auto* noteSymbol = new OnboardingGlyph("exclamationmark.triangle.fill"_sym, 12, QSize(14, 16),
                                           Onboarding::fixedColor(KitStyle::orange()), m_apple);
    noteRow->addWidget(noteSymbol, 0, Qt::AlignTop);
    noteRow->addWidget(m_accessNote, 1);
    m_apple->content()->addLayout(noteRow);
    // Decided once from the status passed in. The page does not follow later changes, so a new
    // status needs a new page.
    const bool needsAccess = fullDiskAccessStatus != FullDiskAccessStatus::granted;
    m_accessNote->setVisible(needsAccess);
    noteSymbol->setVisible(needsAccess);
    m_apple->content()->addStretch(1);
    cards->addWidget(m_apple, 1);

    m_custom = new SetupDestinationCard(
        "folder.fill.badge.gearshape"_sym, accent,
        [this] {
            // A tap on the card already chosen does nothing.
            if (!hasCustomFolder(m_settings.customDownloadDirectoryPath()) && m_actions.choose)
                m_actions.choose();
        },
        this);
    m_custom->setAccessibleName(L10n::tr(QStringLiteral("onboarding.destination.custom.title")));
    m_custom->content()->addWidget(new OnboardingLabel(L10n::tr(QStringLiteral("onboarding.destination.custom.title")),
                                                       15, QFont::DemiBold, true));
    m_custom->content()->addWidget(new OnboardingLabel(L10n::tr(QStringLiteral("onboarding.destination.custom.detail")),
                                                       12.5, QFont::Normal, true, OnboardingLabel::Tone::secondary));
    m_customPaths = new SetupPathBox(m_custom);
    m_custom->content()->addWidget(m_customPaths);
    m_choose = new QPushButton(m_custom);
    m_choose->setAutoDefault(false);
    m_custom->content()->addSpacing(2);
    m_custom->content()->addWidget(m_choose, 0, Qt::AlignLeft);
    m_custom->content()->addStretch(1);
    cards->addWidget(m_custom, 1);
    column->addLayout(cards);

    m_warningRow = new QWidget(this);
    auto* warningRow = new QHBoxLayout(m_warningRow);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->setSpacing(6);
    warningRow->addWidget(new OnboardingGlyph("exclamationmark.triangle.fill"_sym, 12, QSize(14, 16),
                                              Onboarding::fixedColor(KitStyle::orange()), m_warningRow),
                          0, Qt::AlignTop);
    m_warning = new OnboardingLabel(QString(), 12, QFont::Normal, true);
    m_warning->setColorSource(Onboarding::fixedColor(KitStyle::orange()));
    warningRow->addWidget(m_warning, 1);
    column->addWidget(m_warningRow);
    column->addStretch(1);

    // Not guarded like the custom card: with a folder already chosen, this button is the way to
    // pick another one.
    connect(m_choose, &QPushButton::clicked, this, [this] {
        if (m_actions.choose)
            m_actions.choose();
    });
    connect(&settings, &AppSettings::customDownloadDirectoryPathChanged, this, &SetupDestinationPage::refresh);
    connect(&settings, &AppSettings::customDownloadDirectoryWarningChanged, this, &SetupDestinationPage::refresh);
    // The cards and the badge call their accent function while painting, so a repaint is enough
    // for a new theme.
    connect(&settings, &AppSettings::selectedThemeChanged, this, [this] { update(); });
    setTabOrder(m_apple, m_custom);
    setTabOrder(m_custom, m_choose);
    // Last, because refresh() uses nearly every widget created above.
    refresh();
}

void SetupDestinationPage::showEvent(QShowEvent* event)
{
    refresh(); // the button's symbol takes the label colour of the scheme shown now
    QWidget::showEvent(event);
}

bool SetupDestinationPage::isAccessNoteShown() const
{
    return !m_accessNote->isHidden();
}

bool SetupDestinationPage::isWarningShown() const
{
    return !m_warningRow->isHidden();
}

// refresh() leaves the old paths in the box when it hides it, so the hidden state has to be
// checked before they are reported.
QStringList SetupDestinationPage::customPathsShown() const
{
    return m_customPaths->isHidden() ? QStringList() : m_customPaths->paths();
}

QStringList SetupDestinationPage::applePathsShown() const
{
    return m_applePaths->paths();
}

// Sets the widgets from the settings alone, so it can run at any time and any number of times.
// Example: with the home "/home/me", the stored path " /home/me//Firmware/ " is trimmed, cleaned
// to "/home/me/Firmware" and shown as "~/Firmware".
void SetupDestinationPage::refresh()
{
    const bool custom = hasCustomFolder(m_settings.customDownloadDirectoryPath());
    m_apple->setSelected(!custom);
    m_custom->setSelected(custom);
    // The folder as the display path gives it, from the property: the settings signal a new
    // path before the user defaults hold it, and the display path reads the defaults.
    if (custom)
        m_customPaths->setPaths({OnboardingPaint::abbreviatedPath(
            QDir::cleanPath(m_settings.customDownloadDirectoryPath().trimmed()), m_home)});
    m_customPaths->setVisible(custom);
    // An icon is made in one fixed colour, so it has to be created again for the scheme in use.
    m_choose->setIcon(SymbolCatalog::icon("folder"_sym, KitStyle::secondaryLabel(KitEnvironment::of(this).isDark())));
    m_choose->setText(L10n::tr(custom ? QStringLiteral("onboarding.destination.custom.change")
                                      : QStringLiteral("settings.general.folders.choose")));
    const std::optional<QString>& warning = m_settings.customDownloadDirectoryWarning();
    // A warning concerns the user's own folder; one still stored while the system folders are
    // selected stays out of sight.
    m_warningRow->setVisible(custom && warning.has_value());
    m_warning->setText(warning.value_or(QString()));
}

SetupDestinationCard::SetupDestinationCard(SymbolName symbol, std::function<QColor()> accent,
                                           std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_accent(std::move(accent)), m_action(std::move(action))
{
    // Lets the card take the focus by Tab as well as by click, which keyPressEvent() depends on.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(18, 18, 18, 18);
    m_content->setSpacing(10);
    auto* first = new QHBoxLayout();
    // Uses m_accent because the parameter was moved from in the initialiser list and may be empty
    // by now.
    first->addWidget(new OnboardingSymbol(symbol, m_accent, 40, this), 0, Qt::AlignTop);
    first->addStretch(1);
    m_mark = new OnboardingGlyph("circle"_sym, 19, QSize(22, 22), nullptr, this);
    first->addWidget(m_mark, 0, Qt::AlignTop);
    m_content->addLayout(first);
    m_content->addSpacing(2);
    // Gives the mark its colour for the unselected state; needs m_mark to exist.
    setSelected(false);
}

void SetupDestinationCard::setSelected(bool selected)
{
    m_selected = selected;
    m_mark->setSymbol(selected ? "checkmark.circle.fill"_sym : "circle"_sym);
    if (selected) {
        m_mark->setColor(m_accent);
    } else {
        // Captures the mark and looks up its surroundings on each call, so the faded colour
        // follows a change between light and dark.
        m_mark->setColor([mark = m_mark] { return withOpacity(KitEnvironment::of(mark).secondary(), 0.5); });
    }
    update();
}

void SetupDestinationCard::press()
{
    if (m_action)
        m_action();
}

// Paints from back to front: the opaque-looking base, the accent tint, the border, then the focus
// ring.
void SetupDestinationCard::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    const QColor accent = m_accent();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = 16;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, KitStyle::controlBackground(environment.isDark()));
    painter.fillPath(shape, withOpacity(accent, OnboardingPaint::cardTintOpacity(m_selected)));
    const OnboardingPaint::CardBorder border =
        OnboardingPaint::cardBorder(m_selected, accent, accent, environment.isDark());
    painter.setPen(QPen(border.color, border.width));
    // A pen is centred on its path, so half its width is taken off on each side. A selected border
    // 1.5 wide gets an inset of 0.75 and a radius of 15.25, and its outer edge meets the card's
    // edge.
    double inset = border.width / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    if (hasFocus()) { // the keyboard focus: a faint accent ring just inside the border
        painter.setPen(QPen(withOpacity(accent, 0.45), 3));
        // Half of the 3 wide pen is added to the border's width. On a selected card the inset is
        // 3, so the ring covers 1.5 to 4.5 from the edge and starts where the border ends.
        inset = border.width + 1.5;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    }
}

void SetupDestinationCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release and only inside the card, so dragging out before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
    QWidget::mouseReleaseEvent(event);
}

void SetupDestinationCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        press();
        // Returning without the base call keeps the event accepted, so Return does not travel on
        // to a parent, such as a dialog with a default button.
        return;
    }
    QWidget::keyPressEvent(event);
}

SetupPathBox::SetupPathBox(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(10, 10, 10, 10);
    m_layout->setSpacing(5);
}

void SetupPathBox::setPaths(const QStringList& paths)
{
    // refresh() runs for changes of the warning too; equal paths keep their widgets instead of
    // being built again.
    if (paths == m_shown)
        return;
    m_shown = paths;
    // takeAt() hands over the layout item but not its widget, which remains a child of the box.
    // Both are deleted, or the old paths would stay on screen under the new ones.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& path : paths)
        m_layout->addWidget(new SetupPathText(path, this));
}

void SetupPathBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(KitEnvironment::of(this).primary(), 0.045));
    painter.drawRoundedRect(QRectF(rect()), 9, 9);
}
