/*
 * Builds a centred card that explains the missing access, and keeps its status line current. The
 * timer and the re-check button both lead to recheck(), which asks the probe and passes the answer
 * to setStatus(); that stores it, rewrites the status text and emits statusChanged(). The other
 * buttons call the supplied actions or the settings. Colours are applied apart from the texts, in
 * environmentChanged(), once at construction and again when the surrounding environment is set.
 */
#include "Shell/Kit/FullDiskAccessGateView.h"

#include "Settings/AppSettings.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SurfaceFrame.h"
#include "Shell/Kit/SymbolView.h"
#include "Support/L10n/L10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor gateOrange(255, 149, 0);
const QColor gateBlue(10, 132, 255);

QString gateStatusKey(FullDiskAccessStatus status)
{
    switch (status) {
    case FullDiskAccessStatus::granted: return QStringLiteral("fda.status.granted");
    case FullDiskAccessStatus::denied: return QStringLiteral("fda.status.denied");
    case FullDiskAccessStatus::undetermined: return QStringLiteral("fda.status.undetermined");
    }
    // Reached only by a value outside the enumerators; it reads as undetermined.
    return QStringLiteral("fda.status.undetermined");
}

// The lock on a rounded square of orange at 11 %.
class GateBadge : public QWidget
{
public:
    explicit GateBadge(QWidget* parent) : QWidget(parent)
    {
        // Badge and symbol share the same 58 point square, so with zero margins the symbol's box
        // covers the painted background exactly.
        setFixedSize(58, 58);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolView("lock.shield"_sym, 30, QSize(58, 58), gateOrange, this));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = gateOrange;
        // Works on a copy, so the symbol keeps the opaque orange while the background takes 11 %.
        fill.setAlphaF(0.11);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 17, 17);
    }
};

// A tinted banner row: symbol, then title over message.
QWidget* gateBanner(SymbolName symbol, const QColor& tint, QLabel*& title, QLabel*& message, QWidget* parent)
{
    auto* banner = new ChromeSurface(12, tint, parent);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new SymbolView(symbol, 20, QSize(26, 26), tint, banner), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // The labels go back to the caller through the reference parameters, empty for now; they
    // belong to the banner, so the pointers are good only as long as it lives.
    title = KitText::label(QString(), KitText::font(13, QFont::DemiBold), banner);
    title->setWordWrap(true);
    message = KitText::label(QString(), KitText::font(12), banner);
    message->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(message);
    // The texts take all the width the symbol leaves, which gives the word wrap a definite width
    // to work with.
    row->addLayout(texts, 1);
    return banner;
}

} // namespace

// The view keeps a reference to the settings, which must outlive it. Every label pointer has to be
// filled in before the last two calls, which write texts and colours through them.
FullDiskAccessGateView::FullDiskAccessGateView(FullDiskAccessStatus status, AppSettings& settings, Actions actions,
                                               QWidget* parent)
    : QWidget(parent), m_settings(settings), m_actions(std::move(actions)), m_status(status), m_timer(new QTimer(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 30, 30, 30);
    outer->addStretch(1);
    // The card takes the width up to 760 points and the spacers the rest, so that its
    // wrapped texts get the height their width needs.
    auto* centred = new QHBoxLayout;
    auto* card = new PremiumSurface(20, this);
    card->setMaximumWidth(760);
    centred->addStretch(1);
    // The factor of 100 against 1 and 1 gives the card nearly everything until its maximum stops
    // it. Of 600 points it gets about 588; of 840 it stops at 760 and the spacers share the other
    // 80.
    centred->addWidget(card, 100);
    centred->addStretch(1);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(20);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    header->addWidget(new GateBadge(card), 0, Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(5);
    m_title = KitText::label(L10n::tr(QStringLiteral("fda.required.title")), KitText::font(20, QFont::DemiBold), card);
    m_title->setWordWrap(true);
    m_body = KitText::label(L10n::tr(QStringLiteral("fda.required.body")), KitText::font(13), card);
    m_body->setWordWrap(true);
    headerTexts->addWidget(m_title);
    headerTexts->addWidget(m_body);
    header->addLayout(headerTexts, 1);
    stack->addLayout(header);

    // Only the title of this banner is fixed; its message is left empty here and filled by
    // setStatus() at the end of the constructor.
    stack->addWidget(gateBanner("lock.shield"_sym, gateOrange, m_statusTitle, m_statusText, card));
    m_statusTitle->setText(L10n::tr(QStringLiteral("fda.status.title")));
    stack->addWidget(gateBanner("folder.badge.plus"_sym, gateBlue, m_alternativeTitle, m_alternativeText, card));
    m_alternativeTitle->setText(L10n::tr(QStringLiteral("premium.gate.alternative.title")));
    m_alternativeText->setText(L10n::tr(QStringLiteral("premium.gate.alternative.message")));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(9);
    m_quit = new QPushButton(L10n::tr(QStringLiteral("fda.required.quit")), card);
    m_setup = new QPushButton(L10n::tr(QStringLiteral("setup.open")), card);
    m_choose = new QPushButton(L10n::tr(QStringLiteral("settings.general.folders.choose")), card);
    m_recheck = new QPushButton(L10n::tr(QStringLiteral("welcome.fda.recheck")), card);
    m_recheck->setDefault(true);
    buttons->addWidget(m_quit);
    buttons->addWidget(m_setup);
    buttons->addStretch(1);
    buttons->addWidget(m_choose);
    buttons->addWidget(m_recheck);
    stack->addLayout(buttons);
    outer->addLayout(centred);
    outer->addStretch(1);

    // An action may be left empty, and calling an empty std::function throws, hence the test
    // before each call.
    connect(m_quit, &QPushButton::clicked, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });
    connect(m_setup, &QPushButton::clicked, this, [this] {
        if (m_actions.openSetup)
            m_actions.openSetup();
    });
    connect(m_choose, &QPushButton::clicked, this, [this] { m_settings.chooseCustomDownloadDirectory(); });
    connect(m_recheck, &QPushButton::clicked, this, &FullDiskAccessGateView::recheck);
    connect(m_timer, &QTimer::timeout, this, &FullDiskAccessGateView::recheck);
    // Nothing here stops the timer, so probing goes on after a granted status too, until the view
    // is destroyed and takes the timer with it. The probe runs on the GUI thread at each tick and
    // should be quick.
    m_timer->start(recheckIntervalMs);
    // Fills the status text. The signal this emits finds no listener, since nobody can connect
    // before the constructor ends; an owner reads the first value from status().
    setStatus(m_status);
    // Picks up the colours of an environment already set on a parent, or the defaults when there
    // is none.
    environmentChanged();
}

QList<QPushButton*> FullDiskAccessGateView::buttons() const
{
    // Callers depend on this order, so a new button should not shift the existing positions.
    return {m_quit, m_setup, m_choose, m_recheck};
}

QSize FullDiskAccessGateView::minimumSizeHint() const
{
    // The layout's own minimum still wins where it is larger, for example with long translations.
    return QWidget::minimumSizeHint().expandedTo(QSize(900, 600));
}

void FullDiskAccessGateView::recheck()
{
    // Without a probe the last status stands and no signal is sent.
    if (m_actions.probe)
        setStatus(m_actions.probe());
}

void FullDiskAccessGateView::setStatus(FullDiskAccessStatus status)
{
    // Every status read is written, the same one again included.
    m_status = status;
    m_statusText->setText(L10n::tr(gateStatusKey(status)));
    // Sent last, so that a slot reading status() already sees the new value. It repeats with each
    // check even when nothing changed, so slots must tolerate the same status again.
    Q_EMIT statusChanged(m_status);
}

void FullDiskAccessGateView::environmentChanged()
{
    // Titles take the primary colour and running text the secondary one; a label added to the card
    // needs a place in one of the two lists to follow the scheme.
    const KitEnvironment environment = KitEnvironment::of(this);
    for (QLabel* label : {m_title, m_statusTitle, m_alternativeTitle})
        KitText::setColor(label, environment.primary());
    for (QLabel* label : {m_body, m_statusText, m_alternativeText})
        KitText::setColor(label, environment.secondary());
    update();
}
