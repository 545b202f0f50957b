/*
 * Lays out a glyph beside a wrapped title and subtitle, and keeps their look in step with the
 * window. The constructor builds with whatever environment it finds, and environmentChanged
 * replaces theme, scheme and text colours, both on request and at each show.
 */
#include "Update/Views/UpdateSheetHeader.h"

#include "Shell/Kit/AppGlyphIcon.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

UpdateSheetHeader::UpdateSheetHeader(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    // Theme and scheme are provisional here; showEvent sets them again.
    m_glyph = new AppGlyphIcon(environment.palette.theme, environment.scheme, glyphSide, 0.32, this);
    m_title = KitText::label(title, KitText::font(17, QFont::DemiBold), this);
    m_title->setWordWrap(true);
    m_subtitle = KitText::label(subtitle, KitText::font(12), this);
    m_subtitle->setWordWrap(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(m_glyph, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    // The stretch takes up spare height below the texts, so short ones stay level with the glyph's
    // top instead of spreading apart.
    column->addStretch(1);
    row->addLayout(column, 1);
    // Colours the labels, so it must follow their creation.
    environmentChanged();
}

void UpdateSheetHeader::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    m_glyph->setTheme(environment.palette.theme);
    m_glyph->setScheme(environment.scheme);
    KitText::setColor(m_title, environment.primary());
    KitText::setColor(m_subtitle, environment.secondary());
}

void UpdateSheetHeader::showEvent(QShowEvent* event)
{
    // Made before it had a window: the window's look is known only now.
    environmentChanged();
    QWidget::showEvent(event);
}
