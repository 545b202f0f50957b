#pragma once

#include "SettingsWindow/SettingsDestination.h"

#include <QObject>
#include <QString>

#include <optional>

// Which settings page is shown, and which card on it to bring into view. One object for the
// process, made by the composition root and handed to the settings view, the settings
// window and the route observer; main thread only. A fresh process starts at `general`
// with no card.
//
// Every writer sets the section before the page (navigate() does both in that order), and
// the signals come in the same order, so a page made for the new selection finds its
// section the moment it is made. Nothing clears the section after the page has scrolled:
// it stays until the next navigation replaces it.
class SettingsNavigation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SettingsDestination selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(
        std::optional<QString> focusedSection READ focusedSection WRITE setFocusedSection NOTIFY focusedSectionChanged)

public:
    explicit SettingsNavigation(QObject* parent = nullptr);

    SettingsDestination selection() const { return m_selection; }
    // The localised title of the card to bring into view on the selected page.
    const std::optional<QString>& focusedSection() const { return m_focusedSection; }

    // Each emits its signal only when the value changes.
    void setSelection(SettingsDestination selection);
    void setFocusedSection(const std::optional<QString>& section);

    // Goes to a page, at a card or at its top: the section first, then the page. A link
    // row on a page passes no section (it clears the focus); a search result passes its own.
    void navigate(SettingsDestination destination, const std::optional<QString>& section);

Q_SIGNALS:
    void selectionChanged(SettingsDestination selection);
    void focusedSectionChanged(const std::optional<QString>& section);

private:
    SettingsDestination m_selection = SettingsDestination::general;
    std::optional<QString> m_focusedSection;
};
