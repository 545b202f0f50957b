#pragma once

#include "Shell/Kit/KitThemed.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

// A tile offering one choice: a button drawn as a rounded card whose fill and outline mark
// the selection, with its content laid out by the subclass inside. A tile bound to a
// setting is checkable (ButtonChoiceBinding) and selected while checked; a tile whose press
// runs an operation of its own is not checkable and is told its selection (setSelected).
// Assistive technology reads a button that is selected or not, with the tile's name and
// hint; Space presses it, and the focused tile shows a ring.
class ChoiceTile : public QAbstractButton, public KitThemed
{
    Q_OBJECT

public:
    struct Look
    {
        double radius = 12;
        double selectedFillOpacity = 0.08;
        double restFillOpacity = 0;
        double selectedOutlineOpacity = 0.7;
        double selectedOutlineWidth = 1.5;
        double restOutlineOpacity = 0.07;
        double restOutlineWidth = 0.5;
    };

    explicit ChoiceTile(const Look& look, QWidget* parent = nullptr);

    bool isSelected() const { return isCheckable() ? isChecked() : m_selected; }
    // For a tile that is not checkable.
    void setSelected(bool selected);

    // The colour of the selection marks: the theme's accent by default.
    virtual QColor accent() const;

    void environmentChanged() override;

Q_SIGNALS:
    void selectionChanged(bool selected);

protected:
    // Recolours the tile's texts and marks for the selection and the environment.
    virtual void updateContent() {}
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    // Called on every change of the checked state, also one a binding makes with the
    // tile's signals blocked.
    void checkStateSet() override;

private:
    void selectionMayHaveChanged();

    Look m_look;
    bool m_selected = false;
    bool m_lastSelected = false;
};

// The check mark of a selected tile, in the tile's accent; it keeps its room when the tile
// is not selected and then draws nothing.
class ChoiceCheckMark : public QWidget
{
    Q_OBJECT

public:
    ChoiceCheckMark(ChoiceTile* tile, int side);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChoiceTile* m_tile;
    int m_side;
};
