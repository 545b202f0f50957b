/*
 * Lays out a symbol, a title, a message and an optional button in one centred column. The
 * constructor builds the widgets once and finishes by applying colours through environmentChanged,
 * which runs again whenever the environment changes. Texts, symbol and action stay fixed after
 * construction.
 */
#include "Shell/Kit/PremiumEmptyState.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PremiumEmptyState::PremiumEmptyState(const QString& title, const QString& message, SymbolName symbol,
                                     const std::optional<QString>& actionTitle, std::function<void()> action,
                                     QWidget* parent)
    : QWidget(parent), m_symbol(symbol)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    // Pairs with the equal stretch at the end: both take half of the spare height, which centres
    // the content vertically.
    column->addStretch(1);
    m_icon = new QLabel(this);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_title = KitText::label(title, KitText::font(KitStyle::title3PointSize + 3, QFont::DemiBold), this);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_message = KitText::label(message, KitText::font(KitStyle::calloutPointSize), this);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    // Both are required, since calling an empty std::function would throw on the click.
    if (actionTitle && action) {
        m_button = new QPushButton(*actionTitle, this);
        m_button->setDefault(true);
        connect(m_button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        column->addSpacing(4);
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Has to come after the icon, title and message labels exist, because it uses all three
    // without a check.
    environmentChanged();
}

void PremiumEmptyState::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    // The colour is baked into the pixmap, so a new environment needs a newly rendered symbol.
    m_icon->setPixmap(SymbolCatalog::pixmap(m_symbol, environment.secondary(), 40, devicePixelRatioF()));
    KitText::setColor(m_title, environment.primary());
    KitText::setColor(m_message, environment.secondary());
}
