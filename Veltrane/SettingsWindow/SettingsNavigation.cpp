/*
 * Stores the page and section and signals changes, with navigate() going through both setters so
 * that listeners hear of the section first.
 */
#include "SettingsWindow/SettingsNavigation.h"

SettingsNavigation::SettingsNavigation(QObject* parent) : QObject(parent) {}

void SettingsNavigation::setSelection(SettingsDestination selection)
{
    // Navigating again to the same page and section therefore emits neither signal.
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged(selection);
}

void SettingsNavigation::setFocusedSection(const std::optional<QString>& section)
{
    if (section == m_focusedSection)
        return;
    m_focusedSection = section;
    Q_EMIT focusedSectionChanged(section);
}

void SettingsNavigation::navigate(SettingsDestination destination, const std::optional<QString>& section)
{
    setFocusedSection(section);
    setSelection(destination);
}
