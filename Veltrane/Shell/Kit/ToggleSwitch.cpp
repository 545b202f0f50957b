/*
 * Draws a checkable switch and describes it to assistive technology. QAbstractButton does the
 * toggling, and both the painting and the accessible interface read its live state rather than
 * keep a copy. The first switch constructed registers the factory through which Qt obtains that
 * interface. The size hint and the painting share the same track constants.
 */
#include "Shell/Kit/ToggleSwitch.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/SurfaceStyle.h"
#include "Support/L10n/L10n.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <mutex>

namespace {

// The small switch: a 26 by 15 track with a round knob, in a frame that leaves room for
// the focus ring.
constexpr int trackWidth = 26;
constexpr int trackHeight = 15;
constexpr int ringMargin = 3;

// What assistive technology reads of a switch: a check box whose value is the spoken
// state ("On" / "Off" in the language in use).
class AccessibleToggleSwitch : public QAccessibleWidget
{
public:
    explicit AccessibleToggleSwitch(QWidget* widget) : QAccessibleWidget(widget, QAccessible::CheckBox) {}

    QString text(QAccessible::Text type) const override
    {
        // Only the value is replaced here; the name and description set by setAccessibleTexts come
        // from the base class.
        if (type == QAccessible::Value)
            return ToggleSwitch::accessibleValue(button()->isChecked());
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        // A disabled switch offers no action. doAction checks again, since it can be called with
        // the name at any time.
        return button()->isEnabled() ? QStringList{toggleAction()} : QStringList{};
    }

    void doAction(const QString& name) override
    {
        // Goes through click(), so listeners get the same signals as from a press by the user.
        if (name == toggleAction() && button()->isEnabled())
            button()->click();
    }

private:
    // The unchecked cast holds because makeAccessible builds this interface only for the class
    // name ToggleSwitch, which is a QAbstractButton.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* makeAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("ToggleSwitch") && object && object->isWidgetType())
        return new AccessibleToggleSwitch(static_cast<QWidget*>(object));
    // Null leaves objects of other classes to the other factories Qt knows.
    return nullptr;
}

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    // The factory serves the whole process, so one registration is enough, however many switches
    // are made.
    static std::once_flag registered;
    std::call_once(registered, [] { QAccessible::installFactory(makeAccessible); });
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ToggleSwitch::setAccessibleTexts(const QString& title, const QString& detail)
{
    setAccessibleName(title);
    setAccessibleDescription(detail);
}

QString ToggleSwitch::accessibleValue(bool on)
{
    return L10n::tr(on ? QStringLiteral("accessibility.on") : QStringLiteral("accessibility.off"));
}

QSize ToggleSwitch::sizeHint() const
{
    // The ring margin counts on both sides: 26 + 2 * 3 = 32 wide and 15 + 2 * 3 = 21 high.
    return {trackWidth + 2 * ringMargin, trackHeight + 2 * ringMargin};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    const KitEnvironment environment = KitEnvironment::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(ringMargin, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    const double radius = trackHeight / 2.0;
    // Set before anything is drawn, so that track and knob fade together.
    if (!isEnabled())
        painter.setOpacity(0.45);

    if (hasFocus()) {
        QPainterPath ring;
        ring.addRoundedRect(track.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2.5, radius + 2.5);
        painter.strokePath(ring, QPen(withOpacity(environment.accent(), 0.55), 2.5));
    }

    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    const QColor off = withOpacity(environment.primary(), environment.isDark() ? 0.26 : 0.2);
    painter.fillPath(trackPath, isChecked() ? environment.accent() : off);
    if (isDown())
        painter.fillPath(trackPath, withOpacity(QColor(0, 0, 0), 0.08));

    const double knob = trackHeight - 3;
    // The knob is 15 - 3 = 12 across and keeps 1.5 from the track's edge. With the track from 3 to
    // 29, it starts at 4.5 when off and at 29 - 1.5 - 12 = 15.5 when on.
    const double x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    const QRectF knobRect(x, track.top() + 1.5, knob, knob);
    painter.setPen(QPen(withOpacity(QColor(0, 0, 0), 0.12), 0.5));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(knobRect);
}
