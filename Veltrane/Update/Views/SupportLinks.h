#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Update/Views/SupportDestination.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class LinkConstants;
class QLabel;
class SymbolView;
class URLOpening;

// One support link drawn without button chrome: the whole padded area clicks, and the
// keyboard reaches it (Space or Return opens it). The compact form is a 20 badge and the
// title; the card form a 34 badge, the title above the subtitle and an outward arrow.
class SupportLinkButton : public QAbstractButton, public KitThemed
{
    Q_OBJECT

public:
    enum class Form { compact, card };

    SupportLinkButton(SupportDestination destination, Form form, QWidget* parent = nullptr);

    SupportDestination destination() const { return m_destination; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return false; }

    void environmentChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SupportDestination m_destination;
    Form m_form;
    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
    SymbolView* m_arrow = nullptr;
};

// The support links in one row, 12 apart (the overview's support row). Each shows its
// subtitle only as hover help; assistive technology reads the title alone. A destination
// the build has no address for is left out.
class SupportLinksCompact : public QWidget
{
    Q_OBJECT

public:
    SupportLinksCompact(const LinkConstants& links, URLOpening& opener, QWidget* parent = nullptr);

    QList<SupportLinkButton*> links() const { return m_links; }

private:
    QList<SupportLinkButton*> m_links;
};

// The support links as a column of large rows with a divider between neighbours, inset to
// start under the texts (the about page's support card). Each row is one element for
// assistive technology: "<title>, <subtitle>".
class SupportLinksCard : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    SupportLinksCard(const LinkConstants& links, URLOpening& opener, QWidget* parent = nullptr);

    QList<SupportLinkButton*> links() const { return m_links; }
    QList<QWidget*> dividers() const { return m_dividers; }

    void environmentChanged() override;

private:
    QList<SupportLinkButton*> m_links;
    QList<QWidget*> m_dividers;
};
