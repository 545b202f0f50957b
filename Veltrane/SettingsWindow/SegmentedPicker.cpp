#include "SettingsWindow/SegmentedPicker.h"

#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceStyle.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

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
        return {KitText::neededWidth(text(), segmentFont()) + 2 * segmentPadding, segmentHeight};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KitEnvironment environment = KitEnvironment::of(this);
        const QRectF bounds = QRectF(rect());
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(bounds, segmentRadius, segmentRadius);
            painter.fillPath(shape, environment.isDark() ? withOpacity(environment.primary(), 0.22)
                                                         : KitStyle::controlBackground(false));
            painter.strokePath(shape, QPen(withOpacity(environment.primary(), 0.08), 0.5));
        } else if (isDown()) {
            QPainterPath shape;
            shape.addRoundedRect(bounds, segmentRadius, segmentRadius);
            painter.fillPath(shape, withOpacity(environment.primary(), 0.06));
        }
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

SegmentedPicker::SegmentedPicker(const QString& title, QWidget* parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(trackInset, trackInset, trackInset, trackInset);
    m_row->setSpacing(0);
}

QAbstractButton* SegmentedPicker::addSegment(const QString& text)
{
    auto* segment = new PickerSegment(text, this);
    m_group->addButton(segment);
    m_row->addWidget(segment);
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

QSize SegmentedPicker::sizeHint() const
{
    int width = 2 * trackInset;
    for (const QAbstractButton* segment : m_group->buttons())
        width += segment->sizeHint().width();
    return {width, segmentHeight + 2 * trackInset};
}

QSize SegmentedPicker::minimumSizeHint() const
{
    return sizeHint();
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), trackRadius, trackRadius);
    painter.fillPath(track, withOpacity(KitEnvironment::of(this).primary(), 0.07));
}
