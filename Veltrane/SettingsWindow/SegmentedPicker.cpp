/*
 * Draws and lays out a set of exclusive, checkable segments that stands in a row, or in a column
 * when the width is too small. The button group keeps at most one segment checked and is also the
 * picker's only list of segments, so measuring, placing and painting all walk it. Adding a segment
 * or resizing the picker places the segments again, and the track is painted around wherever they
 * ended up. The width tests in heightForWidth and placeSegments must agree, or the height a parent
 * layout reserves would not suit the arrangement.
 */
#include "SettingsWindow/SegmentedPicker.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int trackInset = 2;
constexpr int segmentHeight = 22;
constexpr int segmentPadding = 12;
constexpr double trackRadius = 7;
constexpr double segmentRadius = 5.5;

QFont segmentFont()
{
    return KitText::font(12, QFont::Medium);
}

// A button that paints itself: a filled, outlined shape when checked, a faint fill while pressed,
// and only the text otherwise.
class PickerSegment : public QAbstractButton
{
public:
    explicit PickerSegment(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setFont(segmentFont());
        setFocusPolicy(Qt::StrongFocus);
        setCheckable(true);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // Measured with segmentFont, which the constructor also sets as the font paintEvent draws
        // with; a text 40 wide gives 40 + 2 * 12 = 64.
        return {KitText::neededWidth(text(), segmentFont()) + 2 * segmentPadding, segmentHeight};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Also a change a binding makes with the segment's signals blocked.
    void checkStateSet() override
    {
        QAbstractButton::checkStateSet();
        update();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KitEnvironment environment = KitEnvironment::of(this);
        const QRectF bounds = QRectF(rect());
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(bounds, segmentRadius, segmentRadius);
            painter.fillPath(shape,
                             environment.isDark() ? withOpacity(environment.primary(), 0.22)
                                                  : KitStyle::controlBackground(false));
            painter.strokePath(shape, QPen(withOpacity(environment.primary(), 0.08), 0.5));
        } else if (isDown()) {
            QPainterPath shape;
            shape.addRoundedRect(bounds, segmentRadius, segmentRadius);
            painter.fillPath(shape, withOpacity(environment.primary(), 0.06));
        }
        // The pen is 2 wide and centred on a path inset by 1, so the ring stays within the
        // segment's bounds instead of being clipped at the edge.
        if (hasFocus()) {
            QPainterPath ring;
            ring.addRoundedRect(bounds.adjusted(1, 1, -1, -1), segmentRadius - 1, segmentRadius - 1);
            painter.strokePath(ring, QPen(withOpacity(environment.accent(), 0.9), 2));
        }
        painter.setFont(font());
        painter.setPen(environment.primary());
        painter.drawText(bounds, Qt::AlignCenter, text());
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QString& title, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    setAccessibleName(title);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QAbstractButton* SegmentedPicker::addSegment(const QString& text)
{
    auto* segment = new PickerSegment(text, this);
    m_group->addButton(segment);
    // Placed at once, since a new segment does not by itself resize the picker; updateGeometry
    // then has the parent layout ask for the changed hints.
    placeSegments();
    updateGeometry();
    connect(segment, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
    return segment;
}

QList<QAbstractButton*> SegmentedPicker::segments() const
{
    return m_group->buttons();
}

QAbstractButton* SegmentedPicker::checkedSegment() const
{
    return m_group->checkedButton();
}

// Segments 50, 60 and 70 wide need 180 + 4 = 184. With no segments the two insets remain, 4.
int SegmentedPicker::rowWidth() const
{
    int width = 2 * trackInset;
    for (const QAbstractButton* segment : m_group->buttons())
        width += segment->sizeHint().width();
    return width;
}

// The widest segment decides: the same three need 70 + 4 = 74 when stacked.
int SegmentedPicker::columnWidth() const
{
    int width = 0;
    for (const QAbstractButton* segment : m_group->buttons())
        width = std::max(width, segment->sizeHint().width());
    return width + 2 * trackInset;
}

QSize SegmentedPicker::sizeHint() const
{
    return {rowWidth(), segmentHeight + 2 * trackInset};
}

// Asks only for the column's width, so a layout may squeeze the picker below its row and make it
// stack. The height here is one row's; the stacked height comes from heightForWidth.
QSize SegmentedPicker::minimumSizeHint() const
{
    return {columnWidth(), segmentHeight + 2 * trackInset};
}

// With those three segments a width of 184 gives 22 + 4 = 26, and 183 gives 3 * 22 + 4 = 70. An
// empty picker counts as one segment.
int SegmentedPicker::heightForWidth(int width) const
{
    const int segments = std::max<int>(1, int(m_group->buttons().size()));
    return (width >= rowWidth() ? segmentHeight : segments * segmentHeight) + 2 * trackInset;
}

void SegmentedPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSegments();
}

void SegmentedPicker::placeSegments()
{
    // Placed by hand: a layout of its own would answer the height-for-width question in
    // the picker's place, without knowing that the segments stack.
    m_stacked = width() < rowWidth();
    // Taking the insets off again leaves the widest segment's width, 70 in the example, which
    // every stacked segment gets.
    const int column = std::max(columnWidth(), 0) - 2 * trackInset;
    int x = trackInset;
    int y = trackInset;
    for (QAbstractButton* segment : m_group->buttons()) {
        const int segmentWidth = m_stacked ? column : segment->sizeHint().width();
        segment->setGeometry(x, y, segmentWidth, segmentHeight);
        if (m_stacked)
            y += segmentHeight;
        else
            x += segmentWidth;
    }
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    // The track wraps the segments, not the whole width the picker was given.
    QRect segments;
    // Uniting with a null rectangle yields the other one, so the first segment starts the bounds;
    // without segments they stay empty and no track is drawn.
    for (const QAbstractButton* segment : m_group->buttons())
        segments = segments.united(segment->geometry());
    if (segments.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(segments.adjusted(-trackInset, -trackInset, trackInset, trackInset)), trackRadius,
                         trackRadius);
    painter.fillPath(track, withOpacity(KitEnvironment::of(this).primary(), 0.07));
}
