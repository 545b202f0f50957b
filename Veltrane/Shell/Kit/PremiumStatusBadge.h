#pragma once

#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;

// A small tinted label: a symbol and a title in the caption style at semibold weight on a
// faint fill of the tint. Spoken as one element; the tooltip is the detail when there is
// one, otherwise the title.
class PremiumStatusBadge : public QWidget
{
    Q_OBJECT

public:
    PremiumStatusBadge(const QString& title, SymbolName symbol, const QColor& tint,
                       const std::optional<QString>& detail = std::nullopt, QWidget* parent = nullptr);

    // "title" without a detail, otherwise "title. detail".
    static QString accessibleLabel(const QString& title, const std::optional<QString>& detail);
    static QString helpText(const QString& title, const std::optional<QString>& detail);

    QLabel* titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
    QLabel* m_title;
};
