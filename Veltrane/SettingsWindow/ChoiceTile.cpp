/*
 * Paints a card button that shows whether it is selected, and tells the screen, its check mark and
 * assistive technology when that changes. Both setSelected and checkStateSet lead to
 * selectionMayHaveChanged, which refreshes the look on each call but announces only a difference
 * from m_lastSelected. Painting reads the selection and the colours afresh each time, so no colour
 * is kept between paints.
 */
#include "SettingsWindow/ChoiceTile.h"

#include "SettingsWindow/SettingsSymbols.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/SurfaceStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

namespace {

class ChoiceTileAccessible : public QAccessibleWidget
{
public:
    explicit ChoiceTileAccessible(ChoiceTile* tile) : QAccessibleWidget(tile, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto* tile = static_cast<const ChoiceTile*>(widget());
        state.selectable = true;
        state.selected = tile->isSelected();
        // The selection is told as selected, not as a checked box.
        state.checkable = false;
        state.checked = false;
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override
    {
        // click() takes the same path as a mouse press, so a disabled tile stays inert; other
        // action names are ignored.
        if (name == pressAction())
            static_cast<ChoiceTile*>(widget())->click();
    }
};

QAccessibleInterface* choiceTileAccessible(const QString&, QObject* object)
{
    // The cast also matches subclasses of the tile, which is why the class name passed in goes
    // unused. Null leaves other objects to Qt's remaining factories.
    if (auto* tile = qobject_cast<ChoiceTile*>(object))
        return new ChoiceTileAccessible(tile);
    return nullptr;
}

} // namespace

ChoiceTile::ChoiceTile(const Look& look, QWidget* parent) : QAbstractButton(parent), m_look(look)
{
    // The static local installs the factory once, with the first tile, however many follow.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(choiceTileAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled)
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChoiceTile::setSelected(bool selected)
{
    m_selected = selected;
    selectionMayHaveChanged();
}

QColor ChoiceTile::accent() const
{
    return KitEnvironment::of(this).accent();
}

void ChoiceTile::environmentChanged()
{
    updateContent();
    update();
}

void ChoiceTile::selectionMayHaveChanged()
{
    const bool selected = isSelected();
    updateContent();
    update();
    // A repeated call with the same selection has refreshed the colours and ends here. The new
    // value is stored before anything is announced, so a listener that calls back in does not
    // cause a second announcement.
    if (selected == m_lastSelected)
        return;
    m_lastSelected = selected;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    Q_EMIT selectionChanged(selected);
}

void ChoiceTile::checkStateSet()
{
    QAbstractButton::checkStateSet();
    selectionMayHaveChanged();
}

bool ChoiceTile::hitButton(const QPoint& position) const
{
    return rect().contains(position);
}

void ChoiceTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitEnvironment environment = KitEnvironment::of(this);
    const bool selected = isSelected();
    const QColor tint = accent();
    const QRectF bounds = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, m_look.radius, m_look.radius);
    if (selected)
        painter.fillPath(shape, withOpacity(tint, m_look.selectedFillOpacity));
    else if (m_look.restFillOpacity > 0)
        painter.fillPath(shape, withOpacity(environment.primary(), m_look.restFillOpacity));
    // Outlined inside the shape.
    const double width = selected ? m_look.selectedOutlineWidth : m_look.restOutlineWidth;
    // A pen is centred on its path, so the path moves in by half the width. Selected with the
    // default look: inset 0.75, radius 11.25, and the line covers 0 to 1.5 from the edge.
    const QRectF inner = bounds.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath outline;
    outline.addRoundedRect(inner, m_look.radius - width / 2, m_look.radius - width / 2);
    painter.strokePath(outline,
                       QPen(selected ? withOpacity(tint, m_look.selectedOutlineOpacity)
                                     : withOpacity(environment.primary(), m_look.restOutlineOpacity),
                            width));
    // Drawn last, over the outline: 2 wide and centred 1.5 inside, the ring covers 0.5 to 2.5 from
    // the edge.
    if (hasFocus()) {
        QPainterPath ring;
        ring.addRoundedRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5), m_look.radius - 1.5, m_look.radius - 1.5);
        painter.strokePath(ring, QPen(withOpacity(tint, 0.9), 2));
    }
}

ChoiceCheckMark::ChoiceCheckMark(ChoiceTile* tile, int side) : QWidget(tile), m_tile(tile), m_side(side)
{
    setFixedSize(side, side);
    // Lets a click on the mark reach the tile beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(tile, &ChoiceTile::selectionChanged, this, qOverload<>(&QWidget::update));
}

void ChoiceCheckMark::paintEvent(QPaintEvent*)
{
    if (!m_tile->isSelected())
        return;
    QPainter painter(this);
    painter.drawPixmap(
        0, 0, SettingsSymbols::pixmap("checkmark.circle.fill"_sym, m_tile->accent(), m_side, devicePixelRatioF()));
}
