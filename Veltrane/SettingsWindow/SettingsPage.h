#pragma once

#include "SettingsWindow/SettingsDestination.h"
#include "Shell/Kit/KitThemed.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class SettingsCard;

// The frame of one settings page: a fixed header with the page's title and subtitle, a
// divider, and a scrolling column (at most 760 wide, at the leading edge) of cards and
// other blocks, 28 apart. The page is built once and its controls bound; nothing in it is
// rebuilt when a setting changes.
//
// It brings a card into view when told to focus a section: one event-loop turn later (the
// page has been laid out by then, also when it was just made) the card whose title equals
// the section is scrolled to the top of the visible area, without animation. Focusing again
// scrolls again; a title no card has, or no section, leaves the position alone.
class SettingsPage : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    explicit SettingsPage(SettingsDestination destination, QWidget* parent = nullptr);

    SettingsDestination destination() const { return m_destination; }
    void addCard(SettingsCard* card);
    // Any other block of the column (an overview strip, a banner).
    void addBlock(QWidget* block);

    // The card with this title, or none.
    SettingsCard* card(const QString& title) const;
    QScrollArea* scrollArea() const { return m_scrollArea; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

    // The section to bring into view (see above); the settings view passes the
    // navigation's focused section to the page it shows.
    void setFocusedSection(const std::optional<QString>& section);

    void environmentChanged() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scrollToPendingSection();

    SettingsDestination m_destination;
    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_divider;
    QScrollArea* m_scrollArea;
    QVBoxLayout* m_column;
    QTimer m_scrollTurn;
    std::optional<QString> m_pendingSection;
};
