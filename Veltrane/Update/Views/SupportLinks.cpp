/*
 * Builds clickable support links and the two containers that arrange them, a row and a column. A
 * container walks the destinations in their fixed order, skips those without an address, and
 * connects the button's click to the opener with that address. The button itself knows only its
 * destination and form, and never opens anything. Addresses are read once, during construction, so
 * a later change to the links needs a new container. Colours are taken again from the environment
 * whenever environmentChanged runs.
 */
#include "Update/Views/SupportLinks.h"

#include "Platform/URLOpening.h"
#include "Settings/LinkConstants.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolView.h"
#include "Update/Views/SupportBrandIcon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

namespace {

constexpr int compactBadge = 20;
constexpr int cardBadge = 34;
constexpr int cardPadding = 10;

} // namespace

SupportLinkButton::SupportLinkButton(SupportDestination destination, Form form, QWidget* parent)
    : QAbstractButton(parent), m_destination(destination), m_form(form)
{
    // The raw value makes the name unique within one container, for example "supportLink-github".
    setObjectName(QStringLiteral("supportLink-") + SupportDestinations::rawValue(destination));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const QString title = SupportDestinations::title(destination);
    const QString subtitle = SupportDestinations::subtitle(destination);
    setText(title);
    auto* row = new QHBoxLayout(this);
    // Both branches must set m_title, which has no initial value. The compact form leaves
    // m_subtitle and m_arrow null, so code that touches those has to check the form first.
    if (form == Form::compact) {
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new SupportBrandIcon(destination, compactBadge, this), 0, Qt::AlignVCenter);
        m_title = KitText::label(title, KitText::font(10, QFont::Medium), this);
        row->addWidget(m_title, 0, Qt::AlignVCenter);
        setToolTip(subtitle);
        setAccessibleName(title);
    } else {
        row->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
        row->setSpacing(12);
        row->addWidget(new SupportBrandIcon(destination, cardBadge, this), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        m_title = KitText::label(title, KitText::font(12, QFont::DemiBold), this);
        m_subtitle = KitText::label(subtitle, KitText::font(10), this);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        m_arrow = new SymbolView("arrow.up.forward"_sym, 11, QSize(14, 14), std::nullopt, this);
        row->addWidget(m_arrow, 0, Qt::AlignVCenter);
        setAccessibleName(title + QStringLiteral(", ") + subtitle);
    }
    // The texts are part of the one element: clicks on them reach the button. Inside a
    // button a label would take the button's text role; it keeps its own colour.
    for (QWidget* child : findChildren<QWidget*>()) {
        // findChildren also returns nested widgets, so this loop has to come after both branches
        // have created their children; one added later would swallow clicks.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        child->setForegroundRole(QPalette::WindowText);
    }
    environmentChanged();
}

QSize SupportLinkButton::sizeHint() const
{
    // The size comes from the row of child widgets. minimumSizeHint returns the same value, so a
    // layout does not squeeze the button below its texts.
    return layout()->sizeHint();
}

void SupportLinkButton::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    if (m_form == Form::compact) {
        KitText::setColor(m_title, environment.secondary());
    } else {
        KitText::setColor(m_title, environment.primary());
        KitText::setColor(m_subtitle, environment.secondary());
    }
}

void SupportLinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
        QColor fill = KitEnvironment::of(this).primary();
        // A press takes precedence over hover: 8 percent of the primary colour while held down, 4
        // percent under the pointer.
        fill.setAlphaF(isDown() ? 0.08 : 0.04);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    if (hasFocus()) {
        QColor ring = KitEnvironment::of(this).accent();
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to either side of its path, so insetting by 1 puts the ring's
        // outer edge on the widget's edge instead of clipping it.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void SupportLinkButton::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter go through click(), so they emit the same clicked signal as the mouse;
    // other keys, Space among them, are left to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

SupportLinksCompact::SupportLinksCompact(const LinkConstants& links, URLOpening& opener, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (SupportDestination destination : SupportDestinations::all()) {
        const std::optional<QUrl> url = SupportDestinations::url(destination, links);
        if (!url)
            continue;
        auto* link = new SupportLinkButton(destination, SupportLinkButton::Form::compact, this);
        // The address is copied into the handler because the optional ends with this loop pass.
        // The opener is held by reference and must outlive this widget.
        connect(link, &QAbstractButton::clicked, this, [&opener, address = *url] { opener.open(address); });
        row->addWidget(link, 0, Qt::AlignVCenter);
        m_links.append(link);
    }
}

SupportLinksCard::SupportLinksCard(const LinkConstants& links, URLOpening& opener, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (SupportDestination destination : SupportDestinations::all()) {
        const std::optional<QUrl> url = SupportDestinations::url(destination, links);
        if (!url)
            continue;
        // Testing the links added so far, not the position in the list, avoids a leading divider
        // when the first destination is skipped. With only PayPal and the coffee page, one divider
        // is made, between them.
        if (!m_links.isEmpty()) {
            // Under the texts: past the padding, the badge and the gap.
            auto* divider = new QWidget(this);
            divider->setObjectName(QStringLiteral("supportDivider"));
            divider->setFixedHeight(1);
            // The filled background is the whole line: it is painted in the palette's Window
            // colour, which environmentChanged sets.
            divider->setAutoFillBackground(true);
            auto* inset = new QHBoxLayout;
            // 56 is cardPadding 10 plus cardBadge 34 plus the card row's spacing 12; change it
            // together with any of these.
            inset->setContentsMargins(56, 0, 0, 0);
            inset->addWidget(divider);
            column->addLayout(inset);
            m_dividers.append(divider);
        }
        auto* link = new SupportLinkButton(destination, SupportLinkButton::Form::card, this);
        connect(link, &QAbstractButton::clicked, this, [&opener, address = *url] { opener.open(address); });
        column->addWidget(link);
        m_links.append(link);
    }
    // Runs after the loop so that the dividers exist when they get their colour.
    environmentChanged();
}

void SupportLinksCard::environmentChanged()
{
    QColor line = KitEnvironment::of(this).primary();
    line.setAlphaF(0.1);
    for (QWidget* divider : m_dividers) {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, line);
        divider->setPalette(palette);
    }
}
