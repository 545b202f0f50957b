#pragma once

#include "SettingsWindow/SettingsDestination.h"
#include "Shell/Kit/SymbolName.h"

#include <QWidget>

class QLabel;
class QPushButton;
class SettingsNavigation;

// A sentence that leads to another settings page: the symbol in a 22-wide frame, the text
// (already localised, wrapping), at least 8 of space, and the "prefs.open" button. The
// button clears the focused section first and then selects the destination, so the page
// it opens starts at its top.
class SettingsLinkRow : public QWidget
{
    Q_OBJECT

public:
    SettingsLinkRow(SymbolName symbol, const QString& text, SettingsDestination destination,
                    SettingsNavigation* navigation, QWidget* parent = nullptr);

    SettingsDestination destination() const { return m_destination; }
    QLabel* textLabel() const { return m_text; }
    QPushButton* openButton() const { return m_open; }

private:
    SettingsDestination m_destination;
    QLabel* m_text;
    QPushButton* m_open;
};
