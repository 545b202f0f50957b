#pragma once

#include "Shell/Kit/KitThemed.h"

#include <QWidget>

#include <optional>

class QLabel;

// A section's title (title 3, semibold), its optional subtitle (callout, secondary) below,
// and a trailing view kept at least 16 points away.
class PremiumSectionHeader : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    PremiumSectionHeader(const QString& title, const std::optional<QString>& subtitle, QWidget* trailing = nullptr,
                         QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; } // null without a subtitle

    void environmentChanged() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
};
