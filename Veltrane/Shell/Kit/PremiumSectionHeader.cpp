/*
 * Places a title with an optional subtitle on the left and a caller's widget on the right. Text
 * colours come from the environment, and are applied at construction, on an environment change and
 * when the header moves to another parent.
 */
#include "Shell/Kit/PremiumSectionHeader.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PremiumSectionHeader::PremiumSectionHeader(const QString& title, const std::optional<QString>& subtitle,
                                           QWidget* trailing, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(KitStyle::headerSpacing);
    auto* column = new QVBoxLayout();
    column->setSpacing(KitStyle::headerLineSpacing);
    m_title = KitText::label(title, KitText::font(KitStyle::title3PointSize, QFont::DemiBold), this);
    column->addWidget(m_title);
    if (subtitle) {
        m_subtitle = KitText::label(*subtitle, KitText::font(KitStyle::calloutPointSize), this);
        m_subtitle->setWordWrap(true);
        column->addWidget(m_subtitle);
    }
    row->addLayout(column, 1);
    // The row's own spacing still applies once between the column and the trailing widget, so only
    // the remainder is added here; together they make headerMinimumGap.
    row->addSpacing(KitStyle::headerMinimumGap - KitStyle::headerSpacing);
    if (trailing) {
        // From here the header owns the trailing widget and deletes it with itself.
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignTop);
    }
    environmentChanged();
}

void PremiumSectionHeader::changeEvent(QEvent* event)
{
    // A header may be built before it is placed, so its colours are looked up again under the new
    // parent. A parent change sent from QWidget's constructor does not reach this override, so
    // m_title is already set here.
    if (event->type() == QEvent::ParentChange)
        environmentChanged();
    QWidget::changeEvent(event);
}

void PremiumSectionHeader::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_title, environment.primary());
    if (m_subtitle)
        KitText::setColor(m_subtitle, environment.secondary());
}
