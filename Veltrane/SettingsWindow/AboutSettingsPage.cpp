/*
 * Builds the about page from top to bottom: a header with glyph and texts, an optional support
 * card and a privacy card. The constructor creates the widgets once; colours and theme are applied
 * separately by environmentChanged, which runs at the end of construction, on a change of
 * environment and before each showing.
 */
#include "SettingsWindow/AboutSettingsPage.h"

#include "SettingsWindow/SettingsCard.h"
#include "SettingsWindow/SettingsPages.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "Shell/Kit/AppGlyphIcon.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Support/L10n/L10n.h"
#include "Update/Views/SupportLinks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

AboutSettingsPage::AboutSettingsPage(const SettingsPageInputs& inputs, QWidget* parent)
    : SettingsPage(SettingsDestination::about, parent)
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("aboutHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(22);
    const KitEnvironment environment = KitEnvironment::of(this);
    m_glyph = new AppGlyphIcon(environment.palette.theme, environment.scheme, glyphSide, 0.32, header);
    row->addWidget(m_glyph, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_name = KitText::label(L10n::tr(QStringLiteral("Veltrane")), KitText::font(22, QFont::DemiBold), header);
    m_version = KitText::label(inputs.versionText, KitText::font(13), header);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_description = KitText::label(L10n::tr(QStringLiteral("prefs.about.description")), KitText::font(13), header);
    m_description->setWordWrap(true);
    texts->addWidget(m_name);
    texts->addWidget(m_version);
    texts->addWidget(m_description);
    // The stretch of 1 gives the texts all the width the glyph leaves, which the wrapped
    // description needs.
    row->addLayout(texts, 1);
    addBlock(header);

    // Both pointers are dereferenced below, so the card is left out unless both are set.
    if (inputs.links && inputs.opener) {
        auto* support = new SettingsCard(L10n::tr(QStringLiteral("support.section.title")), std::nullopt, this);
        support->addRow(new SupportLinksCard(*inputs.links, *inputs.opener, support));
        addCard(support);
    }

    auto* privacy = new SettingsCard(L10n::tr(QStringLiteral("prefs.privacy.title")), std::nullopt, this);
    privacy->addRow(new SettingsStatusBanner(L10n::tr(QStringLiteral("prefs.privacy.local.title")),
                                             L10n::tr(QStringLiteral("prefs.privacy.local.detail")),
                                             "hand.raised.fill"_sym, KitStyle::green(), privacy));
    addCard(privacy);
    // Gives the labels their first colours, so it has to come after they are created. Called from
    // a constructor, it runs this class's version even for an object of a derived class.
    environmentChanged();
}

void AboutSettingsPage::environmentChanged()
{
    SettingsPage::environmentChanged();
    // Until the constructor has made the glyph there is nothing to colour, and only the base
    // class's part runs. The labels are made right after the glyph, so this one test stands for
    // them too.
    if (!m_glyph)
        return;
    const KitEnvironment environment = KitEnvironment::of(this);
    m_glyph->setTheme(environment.palette.theme);
    m_glyph->setScheme(environment.scheme);
    KitText::setColor(m_name, environment.primary());
    KitText::setColor(m_version, environment.secondary());
    KitText::setColor(m_description, environment.secondary());
}

void AboutSettingsPage::showEvent(QShowEvent* event)
{
    // Reads the environment again before the page appears, so a change that arrived without a call
    // to environmentChanged still reaches the glyph and the labels.
    environmentChanged();
    SettingsPage::showEvent(event);
}
