/*
 * Builds a tile that shows an application icon over its name and marks the chosen one on the icon
 * itself. The constructor makes a child widget for the icon, and that child calls back into the
 * tile while painting: iconImage gives it the picture, isSelected decides the outline and the
 * check mark. The picture is drawn anew at each paint, so repainting the child is enough to show a
 * changed theme or selection. updateContent does this and also sets the caption's tone.
 */
#include "SettingsWindow/AppIconChoiceButton.h"

#include "Settings/AppIconController.h"
#include "Settings/AppSettings.h"
#include "SettingsWindow/AppearancePageParts.h"
#include "SettingsWindow/SettingsSymbols.h"
#include "Shell/Kit/AppGlyphIcon.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr double iconRadius = 13;
constexpr int checkSide = 16;

// Switches off the tile's selection fill and both outlines, because the icon child draws the
// selection round the icon instead.
ChoiceTile::Look plainLook()
{
    ChoiceTile::Look look;
    look.radius = 10;
    look.selectedFillOpacity = 0;
    look.selectedOutlineOpacity = 0;
    look.selectedOutlineWidth = 0;
    look.restOutlineOpacity = 0;
    look.restOutlineWidth = 0;
    return look;
}

// The selection colour of the icons, which the system gives and no theme changes.
QColor systemAccent()
{
    return KitStyle::blue();
}

class IconImage : public QWidget
{
public:
    IconImage(AppIconChoiceButton* tile) : QWidget(tile), m_tile(tile)
    {
        setFixedSize(AppIconChoiceButton::iconSide, AppIconChoiceButton::iconSide);
        // Mouse events pass this child by and reach the tile, which is the actual button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF bounds = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(bounds, iconRadius, iconRadius);
        // The rounded clip applies to the picture alone; without the restore it would also cut the
        // outline and the mark drawn next.
        painter.save();
        painter.setClipPath(shape);
        painter.drawImage(bounds, m_tile->iconImage());
        painter.restore();
        const bool selected = m_tile->isSelected();
        const double width = selected ? 2.5 : 0.5;
        QPainterPath outline;
        // A pen is centred on its path, so the path moves in by half the width to keep the whole
        // stroke inside the widget. Selected, 2.5 gives an inset of 1.25 and a radius of 11.75,
        // whose outer edge meets the picture's radius of 13.
        outline.addRoundedRect(bounds.adjusted(width / 2, width / 2, -width / 2, -width / 2), iconRadius - width / 2,
                               iconRadius - width / 2);
        painter.strokePath(
            outline, QPen(selected ? systemAccent() : withOpacity(KitEnvironment::of(this).primary(), 0.12), width));
        if (selected) {
            const QRectF mark(bounds.right() - 3 - checkSide, bounds.top() + 3, checkSide, checkSide);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            // The white disc, 12 across behind a 16 symbol, keeps the icon from showing through
            // the symbol's open parts.
            painter.drawEllipse(mark.adjusted(2, 2, -2, -2));
            painter.drawPixmap(
                mark.topLeft(),
                SettingsSymbols::pixmap("checkmark.circle.fill"_sym, systemAccent(), checkSide, devicePixelRatioF()));
        }
    }

private:
    AppIconChoiceButton* m_tile;
};

} // namespace

AppIconChoiceButton::AppIconChoiceButton(AppSettings& settings, AppIconVariant variant, QWidget* parent)
    : ChoiceTile(plainLook(), parent), m_settings(settings), m_variant(variant)
{
    const QString title = TitleKeys::title(variant);
    setAccessibleName(title);
    setToolTip(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(7);
    m_icon = new IconImage(this);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_name = settingsCaptionLabel(title, this);
    m_name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(m_name);
    column->addStretch(1);
    // Only the default icon takes its colours from the theme, so the other tiles need no repaint
    // when it changes.
    if (variant == AppIconVariant::defaultIcon)
        connect(&settings, &AppSettings::selectedThemeChanged, m_icon, qOverload<>(&QWidget::update));
    // Comes last because it uses both m_icon and m_name.
    updateContent();
}

QImage AppIconChoiceButton::iconImage() const
{
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels but drawn in logical ones: at a ratio of 2 the image is 116 square,
    // while the painter still works in 58.
    QImage image(QSize(iconSide, iconSide) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels. This also makes the result fully transparent when the
    // variant has no asset or its icon is null.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, iconSide, iconSide);
    if (m_variant == AppIconVariant::defaultIcon) {
        const AppTheme theme = m_settings.selectedTheme();
        AppGlyphIcon::paintTile(painter, bounds, AppGlyphIcon::primaryColor(theme), AppGlyphIcon::secondaryColor(theme),
                                KitEnvironment::of(this).scheme);
    } else if (const std::optional<QString> asset = AppIconVariants::assetName(m_variant)) {
        const QIcon icon = AppIconController::loadIcon(AppIconController::bundledAssetFolder(), *asset);
        if (!icon.isNull())
            icon.paint(&painter, bounds.toRect());
    }
    return image;
}

void AppIconChoiceButton::updateContent()
{
    m_name->setTone(isSelected() ? SettingsToneLabel::Tone::primary : SettingsToneLabel::Tone::secondary);
    m_icon->update();
}
