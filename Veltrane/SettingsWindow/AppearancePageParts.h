#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SymbolName.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

// Small pieces the interface and appearance pages build their cards from.

// A plain-text label in the primary or the secondary colour of its window's scheme.
class SettingsToneLabel : public QLabel, public KitThemed
{
    Q_OBJECT

public:
    enum class Tone { primary, secondary };

    SettingsToneLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent = nullptr);

    void setTone(Tone tone);
    Tone tone() const { return m_tone; }
    void environmentChanged() override;

private:
    Tone m_tone;
};

// A caption under a group of controls: small, secondary, wrapping onto further lines.
SettingsToneLabel* settingsCaptionLabel(const QString& text, QWidget* parent = nullptr);

// A row's label: its symbol then its text, in the callout size.
QWidget* settingsSymbolLabel(const QString& text, SymbolName symbol, QWidget* parent = nullptr);

// A hairline between groups of a card.
class CardDivider : public QWidget
{
    Q_OBJECT

public:
    explicit CardDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
