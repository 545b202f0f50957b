/*
 * Builds, colours and animates a banner for one arrived device, with one callback to open the
 * device and one to dismiss the banner. setArrival() stores the full texts and the recovery flag;
 * elide() derives the label texts from the former and recolor() the colours from the latter.
 * appear() then shows the widget, with or without an entrance. Elision depends on the labels'
 * widths, so each resize repeats it, and a change of theme or environment runs recolor() again.
 */
#include "Workspaces/Devices/DeviceArrivalBanner.h"

#include "Devices/ConnectedDeviceMode.h"
#include "Settings/AppSettings.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/L10n/L10n.h"
#include "Workspaces/Devices/ProminentButtonStyle.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The device's family symbol, white, on a 38-point rounded tile filled with the tint's
// gradient.
class ArrivalSymbolTile final : public QWidget
{
public:
    explicit ArrivalSymbolTile(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(38, 38);
        // Clicks on the tile go to the banner beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void set(const QString& symbol, const QColor& tint)
    {
        m_symbol = symbol;
        m_tint = tint;
        update();
    }
    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, height());
        // lighter(118) is 18 percent brighter than the tint, so the tile darkens from top to
        // bottom.
        gradient.setColorAt(0, m_tint.lighter(118));
        gradient.setColorAt(1, m_tint);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, gradient);
        const QPixmap symbol = SymbolCatalog::pixmap(m_symbol, Qt::white, 20, devicePixelRatioF());
        // The 20-point symbol on the 38-point tile starts at (38 - 20) / 2 = 9 on both axes.
        painter.drawPixmap(QPointF((width() - 20) / 2.0, (height() - 20) / 2.0), symbol);
    }

private:
    QString m_symbol = QStringLiteral("iphone");
    QColor m_tint = KitStyle::blue();
};

// `text` cut to at most `lines` lines of `width` in `font`, the last one elided.
QString elidedToLines(const QString& text, const QFont& font, int width, int lines)
{
    // There is nothing to measure against yet; the next resize elides again with a real width.
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList result;
    for (int line = 0; line < lines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(width);
        // When text is left over on the last allowed line, everything from that line's start is
        // passed to elidedText(). The line's own words alone would fit the width and get no
        // ellipsis. With two lines allowed, a text that wraps into three gives its first line
        // whole and its second cut with an ellipsis.
        if (line == lines - 1 && textLine.textStart() + textLine.textLength() < text.size()) {
            result.append(QFontMetrics(font).elidedText(text.mid(textLine.textStart()), Qt::ElideRight, width));
            break;
        }
        // A wrapped line still carries the space it broke at, which trimmed() removes.
        result.append(text.mid(textLine.textStart(), textLine.textLength()).trimmed());
    }
    layout.endLayout();
    return result.join(u'\n');
}

} // namespace

DeviceArrivalBanner::DeviceArrivalBanner(AppSettings& settings, std::function<void()> open,
                                         std::function<void()> dismiss, QWidget* parent)
    : ChromeSurface(22, std::nullopt, parent), m_settings(settings)
{
    setObjectName(QStringLiteral("arrivalBanner"));
    const QMargins shadow = shadowMargins();
    auto* row = new QHBoxLayout(this);
    // The shadow margins are added to the padding, so the 16 and 10 pixels count from inside them.
    row->setContentsMargins(16 + shadow.left(), 10 + shadow.top(), 16 + shadow.right(), 10 + shadow.bottom());
    row->setSpacing(14);
    m_tile = new ArrivalSymbolTile(this);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = KitText::label(QString(), KitText::font(KitStyle::calloutPointSize, QFont::DemiBold), this);
    m_title->setMinimumWidth(80);
    // The title's width must come from the layout and not from its text: elide() fits the text to
    // the width, and a width that followed the text would shift with every elision.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    m_detail = KitText::label(QString(), KitText::font(KitStyle::captionPointSize + 1), this);
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    row->addSpacing(8);

    m_open = new QPushButton(this);
    m_open->setObjectName(QStringLiteral("arrival-open"));
    m_open->setAutoDefault(false);
    // The callback moves into the handler; an empty one leaves the button without effect. The
    // dismiss button works the same way.
    connect(m_open, &QPushButton::clicked, this, [open = std::move(open)] {
        if (open)
            open();
    });
    row->addWidget(m_open, 0, Qt::AlignVCenter);
    m_dismiss = new QToolButton(this);
    m_dismiss->setObjectName(QStringLiteral("arrival-dismiss"));
    m_dismiss->setAutoRaise(true);
    m_dismiss->setFixedSize(22, 22);
    m_dismiss->setIconSize(QSize(11, 11));
    const QString closeText = L10n::tr(QStringLiteral("update.action.close"));
    m_dismiss->setToolTip(closeText);
    m_dismiss->setAccessibleName(closeText);
    connect(m_dismiss, &QToolButton::clicked, this, [dismiss = std::move(dismiss)] {
        if (dismiss)
            dismiss();
    });
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);

    // tint() reads the settings through a reference, so they have to outlive the banner.
    connect(&m_settings, &AppSettings::selectedThemeChanged, this, &DeviceArrivalBanner::recolor);
    // Gives the first colours, and comes last because it touches the labels and both buttons.
    environmentChanged();
}

void DeviceArrivalBanner::setArrival(const ConnectedDeviceSession& session, const QString& name, const QString& detail)
{
    // Set before anything else, since tint() and recolor() below depend on it.
    m_recovery = ConnectedDeviceModes::isRecoveryOrDFU(session.mode);
    m_titleText = L10n::tr(QStringLiteral("devices.arrival.title %@"), name);
    m_detailText = detail;
    static_cast<ArrivalSymbolTile*>(m_tile)->set(session.symbolName(), tint());
    m_open->setText(
        L10n::tr(m_recovery ? QStringLiteral("devices.arrival.open.recover") : QStringLiteral("devices.arrival.open")));
    setAccessibleName(m_titleText);
    // The tooltip keeps the whole title readable when the label shows it cut.
    m_title->setToolTip(m_titleText);
    elide();
    recolor();
}

void DeviceArrivalBanner::appear(bool animated)
{
    // Stopping an animation before its end does not emit finished(), so the cleanup done by the
    // handler below is repeated here. Otherwise a second arrival during the entrance would leave
    // two groups driving the same height.
    if (m_entrance) {
        m_entrance->stop();
        m_entrance->deleteLater();
        m_entrance = nullptr;
    }
    // Clears the partial opacity and capped height that an interrupted entrance leaves behind.
    setGraphicsEffect(nullptr);
    setMaximumHeight(QWIDGETSIZE_MAX);
    show();
    if (!animated)
        return;
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    m_entrance = new QParallelAnimationGroup(this);
    // Having the group as parent also adds the animation to it, so the fade and the growth run
    // together.
    auto* opacity = new QPropertyAnimation(fade, "opacity", m_entrance);
    opacity->setDuration(250);
    opacity->setStartValue(0.0);
    opacity->setEndValue(1.0);
    auto* height = new QPropertyAnimation(this, "maximumHeight", m_entrance);
    height->setDuration(250);
    height->setEasingCurve(QEasingCurve::OutCubic);
    height->setStartValue(0);
    // The hint is taken once, for the texts set by now, so setArrival() belongs before appear().
    height->setEndValue(sizeHint().height());
    connect(m_entrance, &QAbstractAnimation::finished, this, [this] {
        // Drawn plainly again once in place.
        setGraphicsEffect(nullptr);
        // Lifts the cap, as a later arrival with a longer detail may need more height than this
        // entrance ended at.
        setMaximumHeight(QWIDGETSIZE_MAX);
        // The group is still sending this signal, so it must not be deleted on the spot.
        m_entrance->deleteLater();
        m_entrance = nullptr;
    });
    m_entrance->start();
}

bool DeviceArrivalBanner::isAnimating() const
{
    // The group exists only during an entrance, so the pointer doubles as the flag.
    return m_entrance != nullptr;
}

QString DeviceArrivalBanner::symbolName() const
{
    return static_cast<ArrivalSymbolTile*>(m_tile)->symbol();
}

QColor DeviceArrivalBanner::tint() const
{
    return m_recovery ? KitStyle::orange() : ThemePalette::accentRGB(m_settings.selectedTheme()).toColor();
}

void DeviceArrivalBanner::recolor()
{
    const QColor color = tint();
    auto* tile = static_cast<ArrivalSymbolTile*>(m_tile);
    // Hands the tile its own symbol back, so only the colour changes.
    tile->set(tile->symbol(), color);
    ProminentButtonStyle::apply(m_open, color);
    // Without recovery the surface itself has no tint, though the tile and the button still take
    // the accent.
    setTint(m_recovery ? std::optional<QColor>(KitStyle::orange()) : std::nullopt);
    update();
}

void DeviceArrivalBanner::elide()
{
    const int width = m_title->width();
    // Cuts the stored title and not the label's current text, so a banner that gets wider wins
    // back the words it had lost.
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_titleText, Qt::ElideRight, width));
    m_detail->setText(elidedToLines(m_detailText, m_detail->font(), m_detail->width(), 2));
}

void DeviceArrivalBanner::resizeEvent(QResizeEvent* event)
{
    ChromeSurface::resizeEvent(event);
    // The layout has already given the labels their new widths by this point.
    elide();
}

void DeviceArrivalBanner::paintEvent(QPaintEvent* event)
{
    // The surface is painted first so that the wash lies over it; the child widgets come on top of
    // both.
    ChromeSurface::paintEvent(event);
    if (!m_recovery)
        return;
    // The orange wash of a device that needs recovering.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor wash = KitStyle::orange();
    wash.setAlphaF(0.10);
    QPainterPath shape;
    shape.addRoundedRect(shapeRect(), cornerRadius(), cornerRadius());
    painter.fillPath(shape, wash);
}

// Hints a width of 1100 unless the layout's minimum is larger: a minimum of 300 still gives 1100.
// appear() grows the banner to the height returned here.
QSize DeviceArrivalBanner::sizeHint() const
{
    // The group centres its surfaces at their hinted width; wrapped texts need the height
    // of the width they get.
    const int width = std::max(preferredWidth, layout()->minimumSize().width());
    return {width, hasHeightForWidth() ? heightForWidth(width) : layout()->sizeHint().height()};
}

void DeviceArrivalBanner::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    KitText::setColor(m_title, environment.primary());
    KitText::setColor(m_detail, environment.secondary());
    // The icon is made for one given colour, so it is made anew when the environment changes.
    m_dismiss->setIcon(SymbolCatalog::icon("xmark"_sym, environment.secondary()));
    recolor();
}
