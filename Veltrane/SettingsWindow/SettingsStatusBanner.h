#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class SymbolView;

// An informational strip: a symbol in the page's chosen tint, a title and a wrapped
// message, on a faint rounded fill. Read by assistive technology as one element. An invalid
// tint draws the symbol in the environment's secondary colour.
class SettingsStatusBanner : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    SettingsStatusBanner(const QString& title, const QString& message, SymbolName symbol, const QColor& tint,
                         QWidget* parent = nullptr);

    // A banner that follows a state shows its new texts, symbol and tint in place.
    void setContent(const QString& title, const QString& message, SymbolName symbol, const QColor& tint);

    QLabel* titleLabel() const { return m_title; }
    SymbolView* symbolView() const { return m_symbol; }
    QLabel* messageLabel() const { return m_message; }

    void environmentChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_message;
    SymbolView* m_symbol;
};
