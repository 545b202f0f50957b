#pragma once

#include <QLineEdit>
#include <QWidgetAction>

// The search field of a window's toolbar.
class SearchField : public QLineEdit
{
    Q_OBJECT

public:
    explicit SearchField(QWidget* parent = nullptr);
};

// A toolbar item that is a search field: beginning its search interaction puts focus into
// the field and selects what it holds.
class SearchToolbarItem : public QWidgetAction
{
    Q_OBJECT

public:
    explicit SearchToolbarItem(QObject* parent = nullptr);

    SearchField* field() const { return m_field; }
    void beginSearchInteraction();

private:
    SearchField* m_field;
};
