#pragma once

#include "ViewModel/SortDirectionOption.h"
#include "Workspaces/Catalog/CatalogPillButton.h"

#include <QStringList>

#include <functional>
#include <optional>

class QActionGroup;
class QMenu;

// The pill that chooses a list's sort key and direction. It keeps no sort of its own: it
// reads both through getters and writes them through setters its caller gives, and shows
// whatever they hold after a choice (the caller resets the direction when the key changes).
// Keys are the caller's raw values, in display order.
class BrowserSortMenu : public CatalogPillButton
{
    Q_OBJECT

public:
    struct Inputs
    {
        QStringList keys;
        std::function<QString(const QString& key)> keyTitle;
        std::function<QString()> selection;
        std::function<void(const QString& key)> setSelection;
        std::function<bool()> ascending;
        std::function<void(bool ascending)> setAscending;
        // The two direction choices of the current key.
        std::function<QList<SortDirectionOption>()> directions;
        // A tooltip that replaces the sort label; none: "sidebar.sort.label".
        std::function<std::optional<QString>()> help;
    };

    explicit BrowserSortMenu(Inputs inputs, QWidget* parent = nullptr);

    // The title of the direction option that matches the current direction; empty when none does.
    QString directionTitle() const;
    // Reads the getters again (after the caller's values changed).
    void refresh();
    QMenu* sortMenu() const { return m_menu; }
    // Chooses a key or a direction as a click on its menu item does.
    void chooseKey(const QString& key);
    void chooseDirection(bool ascending);

private:
    void rebuildMenu();

    Inputs m_inputs;
    QMenu* m_menu;
};
