/*
 * Builds a selectable tile for one status-icon style on top of ChoiceTile, which takes its fills
 * and outlines from iconTileLook. The constructor creates the previews, the radio mark and the
 * name once; updateContent then restyles them from the current theme and selection. RadioMark
 * stores neither of these and asks its tile while painting, so updateContent has to request a
 * repaint of the mark as well.
 */
#include "SettingsWindow/IconStyleTile.h"

#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "SettingsWindow/AppearancePageParts.h"
#include "SettingsWindow/SettingsSymbols.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/MenuBarIconPreview.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Selection changes strength, not geometry: the fill goes from 0.03 to 0.08 and the outline from
// 0.06 to 0.5, while both outlines stay 1 wide.
ChoiceTile::Look iconTileLook()
{
    ChoiceTile::Look look;
    look.radius = 10;
    look.selectedFillOpacity = 0.08;
    look.restFillOpacity = 0.03;
    look.selectedOutlineOpacity = 0.5;
    look.selectedOutlineWidth = 1;
    look.restOutlineOpacity = 0.06;
    look.restOutlineWidth = 1;
    return look;
}

constexpr int markSide = 14;

// The radio mark: a filled ring in the accent while its tile is selected, an empty circle
// in the secondary colour otherwise.
class RadioMark : public QWidget
{
public:
    // The tile is both the parent and the source of the state, so Qt deletes the mark together
    // with the tile it points to.
    explicit RadioMark(ChoiceTile* tile) : QWidget(tile), m_tile(tile)
    {
        setFixedSize(markSide, markSide);
        // Clicks on the mark pass through to the tile, which is the actual button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool selected = m_tile->isSelected();
        const QColor color = selected ? m_tile->accent() : KitEnvironment::of(this).secondary();
        // The pixel ratio keeps the mark sharp on dense screens: at a ratio of 2, its 14 units
        // cover 28 device pixels.
        painter.drawPixmap(0, 0,
                           SettingsSymbols::pixmap(selected ? "largecircle.fill.circle"_sym : "circle"_sym, color,
                                                   markSide, devicePixelRatioF()));
    }

private:
    ChoiceTile* m_tile;
};

} // namespace

IconStyleTile::IconStyleTile(AppSettings& settings, StatusBarIconStyle style, QWidget* parent)
    : ChoiceTile(iconTileLook(), parent), m_settings(settings), m_style(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QString title = TitleKeys::title(style);
    setAccessibleName(title);
    setToolTip(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // accent() is virtual, but during construction this class's own version runs. It needs just
    // m_settings, which is already set.
    const QColor tint = accent();
    m_idle = new MenuBarIconPreview(style, tint, MenuBarActivity::idle(), false, this);
    m_transferring = new MenuBarIconPreview(style, tint, MenuBarActivity::transferringWith(0.6), true, this);
    column->addWidget(m_idle);
    column->addWidget(m_transferring);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    m_mark = new RadioMark(this);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    m_name = new SettingsToneLabel(title, KitText::font(KitStyle::calloutPointSize + 1),
                                   SettingsToneLabel::Tone::primary, this);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addLayout(row);
    connect(&settings, &AppSettings::selectedThemeChanged, this, &IconStyleTile::updateContent);
    updateContent();
}

QColor IconStyleTile::accent() const
{
    // Looked up on each call and not stored, so a repaint after a theme change picks up the new
    // accent.
    return ThemePalette::accentRGB(m_settings.selectedTheme()).toColor();
}

void IconStyleTile::updateContent()
{
    const QColor tint = accent();
    m_idle->setTint(tint);
    m_transferring->setTint(tint);
    // Semibold while selected; the width is the semibold one either way, so the tile does
    // not change size with the selection.
    m_name->setFont(KitText::font(KitStyle::calloutPointSize + 1, isSelected() ? QFont::DemiBold : QFont::Normal));
    m_name->setMinimumWidth(
        KitText::neededWidth(m_name->text(), KitText::font(KitStyle::calloutPointSize + 1, QFont::DemiBold)));
    m_name->environmentChanged();
    // update() queues a paint event and does not draw at once; the mark reads the selection and
    // accent when that event arrives.
    m_mark->update();
    update();
}
