#pragma once

#include "Settings/CatalogPresentation.h"
#include "Shell/Kit/KitThemed.h"

#include <QWidget>

class QButtonGroup;
class QToolButton;

// The grid-or-list switch: two segments, grid first, each an icon with the case's title as
// its tooltip. Choosing one emits `chosen`; the caller stores it and calls setPresentation.
class BrowserPresentationPicker : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    explicit BrowserPresentationPicker(CatalogPresentation presentation, QWidget* parent = nullptr);

    void setPresentation(CatalogPresentation presentation);
    CatalogPresentation presentation() const { return m_presentation; }
    QList<QToolButton*> segments() const { return m_segments; }

    void environmentChanged() override;

Q_SIGNALS:
    void chosen(CatalogPresentation presentation);

private:
    CatalogPresentation m_presentation;
    QButtonGroup* m_group;
    QList<QToolButton*> m_segments;
};
