/*
 * Builds the strip's row of summary and bulk buttons once and afterwards only updates it.
 * refresh() takes a new snapshot of the source, sets texts, visibility and enabled states, then
 * calls environmentChanged(), which passes the fraction and colours to the ring and draws the
 * icons again. A change of colours alone can therefore run the second half on its own, from the
 * snapshot in m_state. The source is held by reference and must outlive the strip.
 */
#include "Shell/Kit/TransferStatusStrip.h"

#include "Settings/ThemePalette.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Shell/Kit/TransferStripSource.h"
#include "Support/L10n/L10n.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// Knows nothing of the source or the theme: the strip works out the fraction and colours and hands
// them over through set(). Mouse events pass through it, so a press on the ring lands on the
// summary button.
class TransferStatusStrip::Ring : public QWidget
{
public:
    explicit Ring(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(KitStyle::stripRingSide, KitStyle::stripRingSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void set(double fraction, const QColor& accent, const QColor& track)
    {
        m_fraction = fraction;
        m_accent = accent;
        m_track = track;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = KitStyle::stripRingWidth;
        // A pen is centred on its outline, so the circle is drawn in by half the pen's width;
        // otherwise the widget's edge would cut off the outer half of the stroke.
        const QRectF circle = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        painter.setPen(QPen(m_track, w));
        painter.drawEllipse(circle);
        QPen arc(m_accent, w);
        arc.setCapStyle(Qt::RoundCap);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The start is therefore 90 * 16 = 1440 and the span negative: a fraction of 0.25 gives
        // -1440, a quarter turn.
        painter.setPen(arc);
        // From the top, clockwise.
        painter.drawArc(circle, 90 * 16, -int(std::lround(m_fraction * 360 * 16)));
    }

private:
    double m_fraction = 0.02;
    QColor m_accent;
    QColor m_track;
};

namespace {

// The symbol of each bulk button, drawn again in the label colour when the scheme changes.
constexpr const char* symbolProperty = "veltraneSymbol";

// The summary: the ring and its lines as one clickable area, sized by what it holds.
class SummaryButton : public QAbstractButton
{
public:
    explicit SummaryButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so it must be defined; the ring and labels
    // inside do all the drawing.
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

TransferStatusStrip::TransferStatusStrip(TransferStripSource& source, std::function<void()> openTransfers,
                                         std::function<void()> requestCancelAll, QWidget* parent)
    : ChromeSurface(KitStyle::stripRadius, std::nullopt, parent), m_source(source)
{
    auto* row = new QHBoxLayout(this);
    const QMargins shadow = shadowMargins();
    // The padding is counted from inside the shadow margins, so the content keeps clear of them.
    row->setContentsMargins(shadow.left() + KitStyle::stripPaddingX, shadow.top() + KitStyle::stripPaddingY,
                            shadow.right() + KitStyle::stripPaddingX, shadow.bottom() + KitStyle::stripPaddingY);
    row->setSpacing(KitStyle::stripSpacing);

    m_summary = new SummaryButton(this);
    auto* summaryRow = new QHBoxLayout(m_summary);
    summaryRow->setContentsMargins(0, 0, 0, 0);
    summaryRow->setSpacing(10);
    m_ring = new Ring(m_summary);
    summaryRow->addWidget(m_ring);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    m_summaryLabel = KitText::label(QString(), KitText::font(KitStyle::calloutPointSize, QFont::DemiBold), m_summary);
    m_summaryLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bytesLabel = KitText::label(QString(), KitText::font(KitStyle::captionPointSize), m_summary);
    m_bytesLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    lines->addWidget(m_summaryLabel);
    lines->addWidget(m_bytesLabel);
    summaryRow->addLayout(lines);
    // The callback moves into the connection and lives as long as it does. The test lets a caller
    // pass an empty function, which would throw if it were called.
    connect(m_summary, &QAbstractButton::clicked, this, [open = std::move(openTransfers)] {
        if (open)
            open();
    });
    row->addWidget(m_summary);
    row->addStretch(1);
    // The layout itself puts stripSpacing between the summary and the next visible button; adding
    // the difference makes the smallest gap there 16 in all.
    row->addSpacing(16 - KitStyle::stripSpacing);

    const auto button = [this, row](const char* key, SymbolName symbol) {
        auto* b = new QPushButton(L10n::tr(QString::fromLatin1(key)), this);
        // Only the symbol's name is stored; environmentChanged() reads it back to draw the icon in
        // the current colour.
        b->setProperty(symbolProperty, symbol.toString());
        row->addWidget(b);
        return b;
    };
    m_resume = button("download.resume_all", "play.fill"_sym);
    m_pause = button("download.pause_all", "pause.fill"_sym);
    m_cancel = button("download.cancel_all", "xmark"_sym);
    connect(m_resume, &QPushButton::clicked, this, [this] { m_source.resumeAllTransfers(); });
    connect(m_pause, &QPushButton::clicked, this, [this] { m_source.pauseAllTransfers(); });
    connect(m_cancel, &QPushButton::clicked, this, [cancel = std::move(requestCancelAll)] {
        if (cancel)
            cancel();
    });
    // Comes last because it writes to the ring, labels and buttons made above.
    refresh();
}

void TransferStatusStrip::setTheme(AppTheme theme)
{
    m_theme = theme;
    refresh();
}

void TransferStatusStrip::setShowTransferDetails(bool show)
{
    m_showDetails = show;
    refresh();
}

QColor TransferStatusStrip::ringColor() const
{
    return ThemePalette::accentRGB(m_theme).toColor();
}

void TransferStatusStrip::refresh()
{
    // Taken before environmentChanged() runs below, since that reads the ring's fraction from
    // m_state.
    m_state = TransferStripState::of(m_source);
    m_summaryLabel->setText(m_source.overallProgressSummary());
    const QString bytes = m_source.transferByteSummary();
    m_bytesLabel->setText(bytes);
    // An empty byte summary hides its line even when details are on, so no blank line takes up
    // room.
    m_bytesLabel->setVisible(m_showDetails && !bytes.isEmpty());
    m_resume->setVisible(m_state.resumeVisible);
    m_resume->setDefault(m_state.resumeProminent);
    m_pause->setEnabled(m_state.pauseEnabled);
    m_cancel->setEnabled(m_state.cancelEnabled);
    environmentChanged();
}

void TransferStatusStrip::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    m_ring->set(m_state.ringFraction, ringColor(),
                withOpacity(environment.secondary(), KitStyle::stripRingTrackOpacity));
    KitText::setColor(m_summaryLabel, environment.primary());
    KitText::setColor(m_bytesLabel, environment.secondary());
    for (QPushButton* button : {m_resume, m_pause, m_cancel}) {
        const QString symbol = button->property(symbolProperty).toString();
        QIcon icon;
        // The colour is part of the pixmaps, so a new primary colour needs a new icon. Two sizes
        // are added so that QIcon can pick the one that suits where it is drawn.
        for (int side : {16, 32})
            icon.addPixmap(SymbolCatalog::pixmap(symbol, environment.primary(), side));
        button->setIcon(icon);
    }
}
