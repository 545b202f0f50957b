#pragma once

#include "Workspaces/Catalog/CatalogPillButton.h"

#include <QVariant>

#include <optional>

class QMenu;

// One facet's pill and its menu: the facet's title alone at its default, "title: value" in
// the tint otherwise; the menu holds one exclusive group of options (a text, an optional
// symbol and the value it stands for), the current one checked, and an optional note
// below. Choosing an option emits `chosen` once.
class CatalogFacetMenu : public CatalogPillButton
{
    Q_OBJECT

public:
    struct Option
    {
        QString text;
        QString symbol; // empty: none
        QVariant tag;
    };

    CatalogFacetMenu(const QString& title, QWidget* parent = nullptr);

    // The pill: its symbol and the selected option's name (none at the default).
    void setPill(const QString& symbol, const std::optional<QString>& value);
    // The options the menu lists the next time it opens.
    void setOptions(const QList<Option>& options, const QVariant& current, const std::optional<QString>& note = {});
    const QList<Option>& options() const { return m_options; }
    const QVariant& current() const { return m_current; }
    // Builds the menu's items from the options (it runs each time the menu opens).
    void rebuildMenu();
    QMenu* facetMenu() const { return m_menu; }

Q_SIGNALS:
    void chosen(const QVariant& tag);

private:
    QString m_title;
    QList<Option> m_options;
    QVariant m_current;
    std::optional<QString> m_note;
    QMenu* m_menu;
};
