/*
 * Builds the widgets of the card once in the constructor and refills them in place afterwards. A
 * session reaches the card through update(), which hands it to DeviceDetailModel for the wording
 * and the symbol and passes the results to the labels and the mode chip. The tint takes a separate
 * path: setTint() writes it into the tile, which paints its own gradient and shadow. The two calls
 * do not depend on each other and may come in either order.
 */
#include "Workspaces/Devices/DeviceHeaderCard.h"

#include "Shell/Kit/ColorBlend.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Workspaces/Devices/DeviceDetailModel.h"
#include "Workspaces/Devices/DeviceModeChip.h"
#include "Workspaces/Devices/DeviceTones.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The 76-point tile with its gradient and a soft shadow of the tint below it.
class GradientTile final : public QWidget
{
public:
    // The size leaves room for the shadow around the 76-point tile at (4, 2): moved down by 4 and
    // grown by up to 4, it reaches from 0 to 84 across and down to 86.
    explicit GradientTile(QWidget* parent) : QWidget(parent) { setFixedSize(84, 88); }
    QColor tint = KitStyle::blue();

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(4, 2, 76, 76);
        // Four stacked shapes imitate a blur. Each has 7% opacity, so the outermost ring shows 7%
        // and the area where they overlap about 25%. The radius grows with the shape to keep the
        // corners parallel.
        for (int i = 4; i >= 1; --i) {
            QColor shadow = tint;
            shadow.setAlphaF(float(0.28 / 4));
            QPainterPath blur;
            blur.addRoundedRect(tile.translated(0, 4).adjusted(-i, -i, i, i), 18 + i, 18 + i);
            painter.fillPath(blur, shadow);
        }
        QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
        gradient.setColorAt(0, tint);
        gradient.setColorAt(1, blendColor(Qt::black, tint, 0.35));
        QPainterPath shape;
        shape.addRoundedRect(tile, 18, 18);
        painter.fillPath(shape, gradient);
    }
};

} // namespace

DeviceHeaderCard::DeviceHeaderCard(QWidget* parent) : PremiumSurface(20, parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(18);
    m_tile = new GradientTile(this);
    m_symbol = new ToneSymbol("iphone"_sym, 40, QSize(76, 76), DeviceDetailModel::Tone::tint, m_tile);
    // Matches the origin of the tile rectangle in GradientTile::paintEvent(), so the symbol is
    // centred on the painted tile and not on the larger widget. Change the two together.
    m_symbol->move(4, 2);
    m_symbol->setColor(Qt::white);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    m_name = new ToneLabel(QString(), KitText::font(KitStyle::title3PointSize + 3, QFont::DemiBold),
                           ToneLabel::Role::primary, this);
    nameRow->addWidget(m_name);
    m_chip = new DeviceModeChip(ConnectedDeviceMode::unknown, true, false, this);
    nameRow->addWidget(m_chip, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    m_identity = new ToneLabel(QString(), KitText::font(KitStyle::calloutPointSize), ToneLabel::Role::secondary, this);
    m_identity->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_identity->setWordWrap(true);
    column->addWidget(m_identity);
    m_mode = new ToneLabel(QString(), KitText::font(KitStyle::captionPointSize), ToneLabel::Role::secondary, this);
    m_mode->setWordWrap(true);
    column->addWidget(m_mode);
    row->addLayout(column, 1);
    // Maximum makes the size hint the upper limit of the height, so spare room in the page does
    // not stretch the card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void DeviceHeaderCard::update(const ConnectedDeviceSession& session, const QString& displayName,
                              const std::optional<QString>& catalogName)
{
    m_symbol->setSymbol(DeviceDetailModel::deviceSymbol(session), DeviceDetailModel::Tone::tint);
    m_name->setText(displayName);
    m_chip->setMode(session.mode, session.isAttached());
    const QString identity = DeviceDetailModel::identityLine(session, displayName, catalogName);
    m_identity->setText(identity);
    // A hidden label takes no part in the layout, so an empty identity leaves no blank row between
    // name and mode.
    m_identity->setVisible(!identity.isEmpty());
    m_mode->setText(DeviceDetailModel::modeLine(session));
}

void DeviceHeaderCard::setTint(const QColor& tint)
{
    // The cast holds because the constructor is the one place that sets m_tile, and it creates a
    // GradientTile there.
    static_cast<GradientTile*>(m_tile)->tint = tint;
    m_tile->update();
}

QString DeviceHeaderCard::nameText() const
{
    return m_name->text();
}

QString DeviceHeaderCard::identityText() const
{
    return m_identity->text();
}

QString DeviceHeaderCard::modeText() const
{
    return m_mode->text();
}
