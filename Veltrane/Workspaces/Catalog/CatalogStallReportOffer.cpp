/*
 * Shows the given notice and, once a catalogue load has run for offerDelay, a stack of pages below
 * it for sending a stall report. Two things are driven separately by the model's published values:
 * the load's start time restarts the wait that reveals the stack, and the report state picks the
 * page in it. The button sends at once when diagnostics consent is on, and otherwise asks first in
 * a dialog. A cancellation token ties each wait to one load, so an outdated wait cannot reveal the
 * offer.
 */
#include "Workspaces/Catalog/CatalogStallReportOffer.h"

#include "CatalogLoading/CatalogLoadMonitor.h"
#include "CatalogLoading/CatalogLoader.h"
#include "Platform/ReduceMotion.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/BusySpinner.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SymbolCatalog.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Spawn.h"
#include "Support/L10n/L10n.h"
#include "ViewModel/IPSWViewModel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLabel* stallOfferText(const QString& key, Qt::Alignment alignment, QWidget* parent)
{
    QLabel* label = KitText::label(L10n::tr(key), KitText::font(KitStyle::calloutPointSize), parent);
    label->setWordWrap(true);
    // Only horizontal centring is honoured; every other alignment becomes left. The constructor
    // reduces it the same way for the button.
    label->setAlignment((alignment & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft);
    return label;
}

} // namespace

CatalogStallReportOffer::CatalogStallReportOffer(IPSWViewModel& model, AppSettings& settings,
                                                 std::shared_ptr<Async::Clock> clock, Qt::Alignment alignment,
                                                 QWidget* locked, const ReduceMotionSource* reduceMotion,
                                                 QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_settings(settings),
      m_clock(std::move(clock)),
      m_reduceMotion(reduceMotion),
      m_locked(locked)
{
    const Qt::Alignment horizontal = (alignment & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // Takes ownership of the notice, which the caller may hand over without a parent. It stays
    // visible whether or not the offer below it is.
    m_locked->setParent(this);
    column->addWidget(m_locked);

    m_states = new QStackedWidget(this);
    m_askPage = new QWidget(m_states);
    auto* ask = new QVBoxLayout(m_askPage);
    ask->setContentsMargins(0, 0, 0, 0);
    ask->setSpacing(10);
    m_message = stallOfferText(QStringLiteral("catalog.loading.report.message"), alignment, m_askPage);
    ask->addWidget(m_message);
    m_button = new QPushButton(L10n::tr(QStringLiteral("catalog.loading.report.action")), m_askPage);
    m_button->setObjectName(QStringLiteral("catalog-loading-report"));
    m_button->setAccessibleName(m_button->text());
    m_button->setAutoDefault(false);
    connect(m_button, &QPushButton::clicked, this, &CatalogStallReportOffer::requestReport);
    ask->addWidget(m_button, 0, horizontal);
    m_states->addWidget(m_askPage);

    m_sendingPage = new QWidget(m_states);
    auto* sending = new QHBoxLayout(m_sendingPage);
    sending->setContentsMargins(0, 0, 0, 0);
    sending->setSpacing(8);
    m_spinner = new BusySpinner(14, m_sendingPage);
    sending->addWidget(m_spinner);
    m_sendingText = stallOfferText(QStringLiteral("catalog.loading.report.sending"), alignment, m_sendingPage);
    sending->addWidget(m_sendingText, 1);
    m_states->addWidget(m_sendingPage);

    m_sentPage = new QWidget(m_states);
    auto* sent = new QHBoxLayout(m_sentPage);
    sent->setContentsMargins(0, 0, 0, 0);
    sent->setSpacing(6);
    m_sentSymbol = new QLabel(m_sentPage);
    sent->addWidget(m_sentSymbol, 0, Qt::AlignTop);
    m_sentText = stallOfferText(QStringLiteral("catalog.loading.report.sent"), alignment, m_sentPage);
    sent->addWidget(m_sentText, 1);
    m_states->addWidget(m_sentPage);
    column->addWidget(m_states);
    // setOffered() returns early when nothing changes, so the stack is hidden here directly and
    // shows only after setOffered(true).
    m_states->hide();

    connect(&m_model, &IPSWViewModel::publishedValueChanged, this, [this](PublishedProperty property) {
        if (property == PublishedProperty::catalogLoadStartedAt)
            restartWait();
        else if (property == PublishedProperty::catalogStallReport)
            refreshState();
    });
    // The signal reports later changes only; these calls take up the state at construction,
    // including a load that is already running.
    refreshState();
    environmentChanged();
    restartWait();
}

CatalogStallReportOffer::~CatalogStallReportOffer()
{
    // Ends a wait still asleep instead of leaving its coroutine to run on to the deadline.
    m_wait.cancel();
}

QWidget* CatalogStallReportOffer::currentStatePage() const
{
    return m_states->currentWidget();
}

void CatalogStallReportOffer::restartWait()
{
    // The running wait holds a copy of the old token, so that one is cancelled before it is
    // replaced. The new wait needs a fresh token, as a cancelled one would end it too.
    m_wait.cancel();
    m_wait = Async::CancellationToken();
    setOffered(false);
    const std::optional<ClockInstant> start = m_model.catalogLoadStartedAt();
    // No start time means no load is running: the offer was just hidden and no wait begins.
    if (!start)
        return;
    // Counts from the start of the load, not from now: if the load began 10 seconds ago, the wait
    // is 10 seconds shorter than offerDelay. The start time must share the time base of m_clock,
    // which sleeps until this instant.
    const Async::Clock::Duration deadline = *start + std::chrono::duration_cast<Async::Clock::Duration>(offerDelay);
    // The widget may be destroyed during the sleep, so the coroutine holds it by QPointer and
    // keeps its own copies of the clock and the token.
    Async::spawn([self = QPointer(this), clock = m_clock, token = m_wait, deadline]() -> QCoro::Task<void> {
        try {
            co_await clock->sleepUntil(deadline, token);
        } catch (const Async::CancellationError&) {
            // A cancelled sleep arrives as an exception and is the normal end of an outdated wait,
            // not an error.
            co_return;
        }
        // The load may have changed or the widget gone between the end of the sleep and this
        // point, so both are checked before anything is shown.
        if (!self || token.isCancelled())
            co_return;
        self->setOffered(true);
    });
}

void CatalogStallReportOffer::setOffered(bool offered)
{
    // A repeated call with the same value must not start the fade again.
    if (m_offered == offered)
        return;
    m_offered = offered;
    m_states->setVisible(offered);
    if (!offered) {
        // A fade may still be running when the offer is withdrawn. Removing the effect deletes it
        // together with the animation, which is its child.
        m_states->setGraphicsEffect(nullptr);
        return;
    }
    // With reduced motion the stack, already visible, simply stays at full opacity. Without a
    // source the fade runs.
    if (m_reduceMotion && m_reduceMotion->reduceMotion())
        return;
    auto* fade = new QGraphicsOpacityEffect(m_states);
    fade->setOpacity(0);
    m_states->setGraphicsEffect(fade);
    auto* animation = new QPropertyAnimation(fade, "opacity", fade);
    animation->setDuration(250);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The effect goes once the fade is over: it would keep drawing the page off screen.
    connect(animation, &QPropertyAnimation::finished, m_states,
            [states = m_states] { states->setGraphicsEffect(nullptr); });
    animation->start();
}

void CatalogStallReportOffer::refreshState()
{
    // The page is switched even while the stack is hidden, so the right one is in front when the
    // offer appears.
    switch (m_model.catalogStallReport()) {
    case CatalogStallReportState::idle:
    case CatalogStallReportState::failed: {
        // A failed report returns to the page with the button, under a different message, so it
        // can be tried again. The sending and sent pages have no button.
        const bool failed = m_model.catalogStallReport() == CatalogStallReportState::failed;
        m_message->setText(L10n::tr(failed ? QStringLiteral("catalog.loading.report.failed")
                                           : QStringLiteral("catalog.loading.report.message")));
        m_states->setCurrentWidget(m_askPage);
        break;
    }
    case CatalogStallReportState::sending: m_states->setCurrentWidget(m_sendingPage); break;
    case CatalogStallReportState::sent: m_states->setCurrentWidget(m_sentPage); break;
    }
}

void CatalogStallReportOffer::requestReport()
{
    // Consent given in the settings skips the question. The call passes false here and true when
    // the dialog was answered with send.
    if (m_settings.diagnosticsConsent()) {
        m_model.catalogLoader().monitor().sendStallReport(false);
        return;
    }
    if (m_consent)
        return;
    auto* box = new QMessageBox(QMessageBox::Question, L10n::tr(QStringLiteral("catalog.loading.report.consent.title")),
                                L10n::tr(QStringLiteral("catalog.loading.report.consent.message")),
                                QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("catalog-loading-report-consent"));
    // The dialog is opened without waiting, so nothing here can delete it afterwards; it deletes
    // itself on closing.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* send =
        box->addButton(L10n::tr(QStringLiteral("catalog.loading.report.consent.send")), QMessageBox::AcceptRole);
    QPushButton* cancel =
        box->addButton(L10n::tr(QStringLiteral("catalog.loading.report.consent.cancel")), QMessageBox::RejectRole);
    // Return chooses send and Escape chooses cancel.
    box->setDefaultButton(send);
    box->setEscapeButton(cancel);
    // Any button other than send leaves the model untouched. With this as the context, the
    // connection ends when the offer is destroyed.
    connect(box, &QMessageBox::buttonClicked, this, [this, send](QAbstractButton* chosen) {
        if (chosen == send)
            m_model.catalogLoader().monitor().sendStallReport(true);
    });
    m_consent = box;
    // open() returns at once, so the load and its progress go on behind the question; the answer
    // comes through the connection above.
    box->open();
}

void CatalogStallReportOffer::environmentChanged()
{
    const KitEnvironment environment = KitEnvironment::of(this);
    for (QLabel* label : {m_message, m_sendingText, m_sentText})
        KitText::setColor(label, environment.secondary());
    // The colour and the pixel ratio are fixed in the pixmap, so the symbol is drawn anew, while
    // the labels above only need a new colour.
    m_sentSymbol->setPixmap(SymbolCatalog::pixmap("checkmark.circle"_sym, environment.secondary(),
                                                  int(KitStyle::calloutPointSize + 4), devicePixelRatioF()));
}
