#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

// Small pieces the settings pages put between and into their rows.
namespace SettingsRowParts {

// The hairline between the rows of a card.
class RowDivider : public QWidget
{
    Q_OBJECT

public:
    explicit RowDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A push button with a symbol before its title, drawn in the scheme's primary colour (the
// accent's text colour when prominent). Prominent buttons are the default-looking ones.
class SymbolButton : public QPushButton, public KitThemed
{
    Q_OBJECT

public:
    SymbolButton(const QString& title, SymbolName symbol, bool prominent = false, QWidget* parent = nullptr);

    QString symbolName() const { return m_symbol.toString(); }
    void environmentChanged() override;

private:
    SymbolName m_symbol;
};

// A symbol and a text side by side, the text in `pointSize` and secondary when asked; the
// text wraps when `wraps`.
class SymbolCaption : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    SymbolCaption(SymbolName symbol, const QString& text, double pointSize, bool secondary, bool wraps,
                  QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    void environmentChanged() override;

private:
    QLabel* m_label;
    bool m_secondary;
};

} // namespace SettingsRowParts
