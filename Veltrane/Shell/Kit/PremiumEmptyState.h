#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SymbolName.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// A page's empty state, centred in all the space it is given: a symbol with a title, a
// message, and a button only when both an action title and an action are given.
class PremiumEmptyState : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    PremiumEmptyState(const QString& title, const QString& message, SymbolName symbol,
                      const std::optional<QString>& actionTitle = std::nullopt, std::function<void()> action = nullptr,
                      QWidget* parent = nullptr);

    QPushButton* actionButton() const { return m_button; } // null without one
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }

    void environmentChanged() override;

private:
    SymbolName m_symbol;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_button = nullptr;
};
