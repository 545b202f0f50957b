#pragma once

#include "Shell/Kit/KitThemed.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

// A titled group of rows on the card surface: the title, an optional wrapped subtitle in
// the secondary colour, and a rounded box (the theme's card surface when the window is
// themed, the plain control background otherwise) holding the rows 16 apart. The title as
// displayed is the card's identity on its page: a focused section names it.
class SettingsCard : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    explicit SettingsCard(const QString& title, const std::optional<QString>& subtitle = std::nullopt,
                          QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    // Appends a row (or any block) to the box.
    void addRow(QWidget* row);
    QVBoxLayout* rowLayout() const { return m_rows; }
    QWidget* box() const { return m_box; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* subtitleLabel() const { return m_subtitleLabel; }

    void environmentChanged() override;

private:
    QString m_title;
    QLabel* m_titleLabel;
    QLabel* m_subtitleLabel = nullptr;
    QWidget* m_box;
    QVBoxLayout* m_rows;
};
