/*
 * Lays out one setting as a symbol, a growing column with title and detail, and a switch at the
 * trailing edge. The title and detail also go to the switch as its accessible texts, since the
 * switch is the part a user operates. The labels are coloured once at construction and again at
 * each environment change.
 */
#include "SettingsWindow/SettingsToggleRow.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolView.h"
#include "Shell/Kit/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingsToggleRow::SettingsToggleRow(const QString& title, const QString& detail, SymbolName symbol, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_symbol = new SymbolView(symbol, 16, QSize(23, 22), std::nullopt, this);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addSpacing(12);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(5);
    m_title = KitText::label(title, KitText::font(13, QFont::Medium), this);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    m_detail = KitText::label(detail, KitText::font(12), this);
    m_detail->setWordWrap(true);
    texts->addWidget(m_detail);
    // Stretch 1 gives the texts the spare width, which keeps the switch at the trailing edge
    // however short they are.
    row->addLayout(texts, 1);
    row->addSpacing(16);

    m_switch = new ToggleSwitch(this);
    m_switch->setAccessibleTexts(title, detail);
    row->addWidget(m_switch, 0, Qt::AlignTop);
    setAccessibleName(title);
    environmentChanged();
}

void SettingsToggleRow::setSwitchDisabled(bool disabled)
{
    m_switch->setDisabled(disabled);
}

void SettingsToggleRow::setSymbol(SymbolName symbol)
{
    m_symbol->setSymbol(symbol);
}

void SettingsToggleRow::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_title, environment.primary());
    KitText::setColor(m_detail, environment.secondary());
}
