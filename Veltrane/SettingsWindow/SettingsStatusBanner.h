#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

// An informational strip: a symbol in the page's chosen tint, a title and a wrapped
// message, on a faint rounded fill. Read by assistive technology as one element.
class SettingsStatusBanner : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    SettingsStatusBanner(const QString& title, const QString& message, SymbolName symbol, const QColor& tint,
                         QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }

    void environmentChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_message;
};
