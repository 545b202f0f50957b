/*
 * Builds a row whose button passes the destination given at construction to the shared navigation
 * object, so the row itself doesn't switch pages.
 */
#include "SettingsWindow/SettingsLinkRow.h"

#include "SettingsWindow/SettingsNavigation.h"
#include "SettingsWindow/SettingsPageParts.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolView.h"
#include "Support/L10n/L10n.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

SettingsLinkRow::SettingsLinkRow(SymbolName symbol, const QString& text, SettingsDestination destination,
                                 SettingsNavigation* navigation, QWidget* parent)
    : QWidget(parent), m_destination(destination)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SymbolView(symbol, 16, QSize(22, 22), std::nullopt, this), 0, Qt::AlignVCenter);
    m_text =
        new SettingsRoleLabel(text, KitText::font(KitStyle::calloutPointSize), SettingsRoleLabel::Role::primary, this);
    m_text->setWordWrap(true);
    // Stretch 1 gives the text the spare width, leaving the symbol and button at their own sizes.
    row->addWidget(m_text, 1);
    m_open = new QPushButton(L10n::tr(QStringLiteral("prefs.open")), this);
    // The button's own caption doesn't say where it leads, so assistive tools get the sentence
    // beside it.
    m_open->setAccessibleDescription(text);
    row->addWidget(m_open, 0, Qt::AlignVCenter);

    // The row doesn't own the navigation; once that object is destroyed the pointer reads null and
    // a click does nothing.
    const QPointer<SettingsNavigation> guarded(navigation);
    connect(m_open, &QPushButton::clicked, this, [guarded, destination] {
        if (guarded)
            guarded->navigate(destination, std::nullopt);
    });
}
