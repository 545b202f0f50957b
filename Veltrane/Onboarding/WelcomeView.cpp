/*
 * Builds the fixed-size welcome sheet: the artwork in a column on the left, and on the right the
 * heading, four feature cards and the controls. The constructor creates the widgets once, and
 * refresh() sets the parts that depend on whether the setup was completed: the button's text and
 * icon and whether the hint shows. It runs at the end of construction and again when the settings
 * report a change of that flag. A click on the button, or Return, which is turned into a click,
 * ends in the caller's onContinue.
 */
#include "Onboarding/WelcomeView.h"

#include "Onboarding/CompactLanguagePicker.h"
#include "Onboarding/OnboardingArtwork.h"
#include "Onboarding/OnboardingKit.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SettingBinding.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/ThemedLinkButton.h"
#include "Support/L10n/L10n.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One feature of the grid: the symbol, then the title and the detail; read as one element.
OnboardingCard* welcomeFeatureCard(SymbolName symbol, const QColor& tint, const char* titleKey, const char* detailKey,
                                   QWidget* parent)
{
    const QString title = L10n::tr(QString::fromLatin1(titleKey));
    const QString detail = L10n::tr(QString::fromLatin1(detailKey));
    // The name and description sit on the card itself, so assistive technology finds the texts
    // there as well as in the labels inside.
    auto* card = new OnboardingCard(16, std::nullopt, false, parent);
    card->setAccessibleName(title);
    card->setAccessibleDescription(detail);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* header = new QHBoxLayout();
    header->addWidget(new OnboardingSymbol(symbol, Onboarding::fixedColor(tint), 28, card));
    header->addStretch(1);
    column->addLayout(header);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(new OnboardingLabel(title, 12.5, QFont::DemiBold, true));
    texts->addWidget(new OnboardingLabel(detail, 11, QFont::Normal, true, OnboardingLabel::Tone::secondary));
    column->addLayout(texts);
    // Takes up the spare height, so the texts stay at the top when a neighbour in the same grid
    // row is taller.
    column->addStretch(1);
    return card;
}

} // namespace

WelcomeView::WelcomeView(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setFixedSize(sheetSize);
    setObjectName(QStringLiteral("welcome"));
    // Taken from the member, not from the parameter, whose contents have already been moved out at
    // this point.
    AppSettings& settings = m_inputs.settings;
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    auto* artworkHost = new QWidget(this);
    auto* artworkLayout = new QVBoxLayout(artworkHost);
    artworkLayout->setContentsMargins(12, 12, 12, 12);
    m_artwork = new OnboardingArtwork(settings, m_inputs.reduceMotion, m_inputs.version, artworkHost);
    artworkLayout->addWidget(m_artwork);
    // The artwork's width of 420 plus the 12 margin on both sides, so the margins do not eat into
    // the artwork.
    artworkHost->setFixedWidth(420 + 24);
    columns->addWidget(artworkHost);

    auto* right = new QVBoxLayout();
    right->setContentsMargins(30, 34, 30, 22);
    right->setSpacing(0);
    right->addWidget(new OnboardingHeading(L10n::tr(QStringLiteral("onboarding.welcome.eyebrow")),
                                           L10n::tr(QStringLiteral("onboarding.welcome.title")),
                                           L10n::tr(QStringLiteral("onboarding.welcome.message")), 25, settings, this));
    right->addSpacing(20);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // The list order is the reading order in the grid and what featureCards() hands out.
    m_cards << welcomeFeatureCard("square.grid.2x2.fill"_sym, KitStyle::blue(), "onboarding.welcome.catalog.title",
                                  "onboarding.welcome.catalog.detail", this)
            << welcomeFeatureCard("checkmark.shield.fill"_sym, KitStyle::green(), "onboarding.welcome.verified.title",
                                  "onboarding.welcome.verified.detail", this)
            << welcomeFeatureCard("externaldrive.fill.badge.checkmark"_sym, KitStyle::mint(),
                                  "onboarding.welcome.library.title", "onboarding.welcome.library.detail", this)
            << welcomeFeatureCard("calendar.badge.clock"_sym, KitStyle::orange(), "onboarding.welcome.automation.title",
                                  "onboarding.welcome.automation.detail", this);
    // Two cards to a row: index 2 goes to row 1, column 0, and index 3 to row 1, column 1.
    for (int i = 0; i < m_cards.size(); ++i)
        grid->addWidget(m_cards.at(i), i / 2, i % 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    right->addLayout(grid);
    // The stretch pushes the controls to the bottom and may shrink to nothing when the texts are
    // long; the fixed spacing after it still keeps 18 between the cards and the controls.
    right->addStretch(1);
    right->addSpacing(18);

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(18);
    auto* leading = new QVBoxLayout();
    leading->setSpacing(9);
    m_language = new CompactLanguagePicker(settings, m_inputs.relauncher, m_inputs.launchLanguage, this);
    leading->addWidget(m_language);
    const QString showTitle = L10n::tr(QStringLiteral("onboarding.welcome.show_at_launch"));
    m_showAtLaunch = new QCheckBox(showTitle, this);
    m_showAtLaunch->setFont(KitText::font(KitStyle::calloutPointSize));
    // A fixed vertical policy with a minimum width keeps the box at its own height and stops the
    // layout from squeezing its title.
    m_showAtLaunch->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    new ToggleBinding(m_showAtLaunch, {&settings, "showWelcomeOnStartup", showTitle});
    leading->addWidget(m_showAtLaunch);
    bottom->addLayout(leading);
    bottom->addStretch(1);
    bottom->addSpacing(12);
    auto* trailing = new QVBoxLayout();
    trailing->setSpacing(7);
    m_start = new QPushButton(this);
    // Auto-default is switched off and default set explicitly, so the button's role does not
    // depend on where the focus is.
    m_start->setAutoDefault(false);
    m_start->setDefault(true);
    m_start->setMinimumHeight(30);
    m_start->setStyleSheet(QStringLiteral("QPushButton { padding: 0 16px; }"));
    m_start->setLayoutDirection(Qt::RightToLeft); // the arrow follows the text
    trailing->addWidget(m_start, 0, Qt::AlignRight);
    m_hint = new OnboardingLabel(L10n::tr(QStringLiteral("onboarding.welcome.setup_hint")), 11, QFont::Normal, false,
                                 OnboardingLabel::Tone::secondary, this);
    m_hint->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed); // never wraps or truncates
    trailing->addWidget(m_hint, 0, Qt::AlignRight);
    bottom->addLayout(trailing);
    right->addLayout(bottom);
    columns->addLayout(right, 1);

    connect(m_start, &QPushButton::clicked, this, [this] {
        // An empty std::function would throw when called, so a caller that sets no onContinue gets
        // a button that does nothing.
        if (m_inputs.onContinue)
            m_inputs.onContinue();
    });
    connect(&settings, &AppSettings::hasCompletedInitialSetupChanged, this, &WelcomeView::refresh);
    // The calls form a chain in which each pair starts where the last one ended: language box,
    // relaunch button, launch box, start button. Reordering them would break the sequence.
    setTabOrder(m_language->comboBox(), m_language->relaunchButton());
    setTabOrder(m_language->relaunchButton(), m_showAtLaunch);
    setTabOrder(m_showAtLaunch, m_start);
    // The button has no text or icon until this first call, and the hint's visibility is not yet
    // decided.
    refresh();
}

bool WelcomeView::isSetupHintShown() const
{
    // Asks isHidden() and not isVisible(), because a child of a window that is not on screen yet
    // is not visible even when it is meant to show. The answer is therefore right before the sheet
    // opens too.
    return !m_hint->isHidden();
}

void WelcomeView::keyPressEvent(QKeyEvent* event)
{
    // Return runs the start button wherever the focus is.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_start->isEnabled()) {
        // Going through click() emits the same signal as the mouse, so onContinue is reached by
        // one path. Returning without the base call keeps the key from travelling on to the parent
        // widget.
        m_start->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WelcomeView::refresh()
{
    const bool completed = m_inputs.settings.hasCompletedInitialSetup();
    m_start->setText(L10n::tr(completed ? QStringLiteral("onboarding.welcome.continue")
                                        : QStringLiteral("onboarding.welcome.start")));
    // The icon is drawn in the palette's button text colour as it is at this moment; a later
    // palette change does not redraw it until the next refresh.
    m_start->setIcon(SymbolCatalog::icon("arrow.right"_sym, m_start->palette().color(QPalette::ButtonText)));
    m_hint->setVisible(!completed);
}
