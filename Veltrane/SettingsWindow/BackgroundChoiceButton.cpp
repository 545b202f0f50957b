/*
 * Puts together one background tile: a preview above a row with the name and a check mark. The
 * theme and picture name are passed on to the preview, while the accent is worked out from the
 * stored theme on each call.
 */
#include "SettingsWindow/BackgroundChoiceButton.h"

#include "Settings/ThemePalette.h"
#include "SettingsWindow/AppearancePageParts.h"
#include "Shell/Kit/KitText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr double backgroundNameSize = 11.5;

ChoiceTile::Look backgroundTileLook()
{
    ChoiceTile::Look look;
    look.radius = 11;
    return look;
}

} // namespace

BackgroundChoiceButton::BackgroundChoiceButton(BackgroundChoice choice, BackgroundPreview::Kind kind,
                                               BackgroundImageStore& images, QWidget* parent)
    : ChoiceTile(backgroundTileLook(), parent), m_choice(choice)
{
    const QString title = choice.title();
    setAccessibleName(title);
    setToolTip(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(7, 7, 7, 7);
    column->setSpacing(7);
    m_preview = new BackgroundPreview(choice, kind, images, this);
    column->addWidget(m_preview);
    auto* row = new QHBoxLayout();
    row->setSpacing(5);
    m_name = new SettingsToneLabel(title, KitText::font(backgroundNameSize, QFont::Medium),
                                   SettingsToneLabel::Tone::primary, this);
    // Reserves the width of the bolder weight used when selected, so that choosing a tile does not
    // cut off its name or shift the layout.
    m_name->setMinimumWidth(KitText::neededWidth(title, KitText::font(backgroundNameSize, QFont::DemiBold)));
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(new ChoiceCheckMark(this, 12), 0, Qt::AlignVCenter);
    column->addLayout(row);
    // Needs m_name, so it comes last.
    updateContent();
}

void BackgroundChoiceButton::setTheme(AppTheme theme)
{
    m_theme = theme;
    m_preview->setTheme(theme);
    // The accent depends on the theme too, so the tile repaints along with its preview.
    update();
}

void BackgroundChoiceButton::setImageFile(const QString& imageFile)
{
    m_preview->setImageFile(imageFile);
}

QColor BackgroundChoiceButton::accent() const
{
    return ThemePalette::accentRGB(m_theme).toColor();
}

void BackgroundChoiceButton::updateContent()
{
    m_name->setFont(KitText::font(backgroundNameSize, isSelected() ? QFont::DemiBold : QFont::Medium));
    m_name->environmentChanged();
}
