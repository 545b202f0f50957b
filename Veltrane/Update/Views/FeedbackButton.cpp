/*
 * Sets up a push button that starts the feedback mail, with an icon tinted for the current
 * environment. The constructor sets the fixed parts and connects the click, while
 * environmentChanged sets the colours and can be run repeatedly.
 */
#include "Update/Views/FeedbackButton.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "Update/Views/FeedbackMailComposer.h"

FeedbackButton::FeedbackButton(Style style, FeedbackMailComposer& composer, QWidget* parent)
    : QPushButton(L10n::tr(QStringLiteral("feedback.action")), parent), m_style(style)
{
    setObjectName(QStringLiteral("feedbackButton"));
    setToolTip(L10n::tr(QStringLiteral("feedback.help")));
    setAccessibleName(L10n::tr(QStringLiteral("feedback.action")));
    if (style == Style::compact) {
        setFlat(true);
        setFont(KitText::font(10, QFont::Medium));
        setIconSize(QSize(11, 11));
        setCursor(Qt::PointingHandCursor);
    }
    connect(this, &QPushButton::clicked, &composer, &FeedbackMailComposer::compose);
    environmentChanged();
}

void FeedbackButton::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    const QColor colour = m_style == Style::compact ? environment.secondary() : environment.primary();
    setIcon(SymbolCatalog::icon("envelope"_sym, colour));
    // The compact caption takes the icon's colour; starting from the current palette leaves its
    // other roles as they are.
    if (m_style == Style::compact) {
        QPalette shade = palette();
        shade.setColor(QPalette::ButtonText, colour);
        setPalette(shade);
    }
}

void FeedbackButton::showEvent(QShowEvent* event)
{
    // The environment may have changed since construction, for example through a new parent, so
    // the colours are refreshed on showing.
    environmentChanged();
    QPushButton::showEvent(event);
}
