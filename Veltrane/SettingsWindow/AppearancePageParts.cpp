/*
 * Supplies small parts for settings cards: labels that follow the window's colour scheme, a row
 * label with a symbol, and a thin divider. A label stores its tone, not its colour, and looks the
 * colour up again when the tone or the environment changes. The divider looks its colour up at
 * each paint.
 */
#include "SettingsWindow/AppearancePageParts.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Shell/Kit/SymbolView.h"

#include <QHBoxLayout>
#include <QPainter>

SettingsToneLabel::SettingsToneLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent)
    : QLabel(parent), m_tone(tone)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    // Gives the label its first colour, which setTone would not do for a tone equal to the stored
    // one.
    environmentChanged();
}

void SettingsToneLabel::setTone(Tone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    environmentChanged();
}

void SettingsToneLabel::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(this, m_tone == Tone::primary ? environment.primary() : environment.secondary());
}

SettingsToneLabel* settingsCaptionLabel(const QString& text, QWidget* parent)
{
    auto* label = new SettingsToneLabel(text, KitText::font(KitStyle::captionPointSize + 1),
                                        SettingsToneLabel::Tone::secondary, parent);
    label->setWordWrap(true);
    return label;
}

QWidget* settingsSymbolLabel(const QString& text, SymbolName symbol, QWidget* parent)
{
    auto* label = new QWidget(parent);
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(symbol, 15, QSize(18, 18), std::nullopt, label));
    row->addWidget(new SettingsToneLabel(text, KitText::font(KitStyle::calloutPointSize + 1),
                                         SettingsToneLabel::Tone::primary, label));
    // The container has no text of its own, so the name is set for assistive tools.
    label->setAccessibleName(text);
    return label;
}

CardDivider::CardDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
}

void CardDivider::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    // The line is the primary colour thinned out, a little stronger on dark: 0.12 against 0.08.
    QPainter(this).fillRect(rect(), withOpacity(environment.primary(), environment.isDark() ? 0.12 : 0.08));
}
