#pragma once

#include "Shell/Kit/KitThemed.h"
#include "Support/Async/CancellationToken.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

class AppSettings;
class BusySpinner;
class IPSWViewModel;
class QLabel;
class QPushButton;
class QStackedWidget;
class ReduceMotionSource;

namespace Async {
class Clock;
}

// The offer of a stall report under the loading cover: the `locked` caption always, and,
// once the running load is offerDelay old (measured from its start on the model's clock,
// so a view made late shows it at once), a short explanation with a report button, then
// "sending", "sent" or "failed" (with the button again) as the model reports. The button
// sends at once when the diagnostics consent is on record, and asks first otherwise. A
// new load hides the offer and starts the wait again.
class CatalogStallReportOffer : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds offerDelay{15};

    // `clock` is the one the model's load start instant is read on. `locked` is shown
    // above the offer and owned by it. `reduceMotion` none: the offer fades in.
    CatalogStallReportOffer(IPSWViewModel& model, AppSettings& settings, std::shared_ptr<Async::Clock> clock,
                            Qt::Alignment alignment, QWidget* locked, const ReduceMotionSource* reduceMotion,
                            QWidget* parent = nullptr);
    ~CatalogStallReportOffer() override;

    bool isOffered() const { return m_offered; }
    QPushButton* reportButton() const { return m_button; }
    // The explanation above the button: the message, or the failure after a failed send.
    QLabel* messageLabel() const { return m_message; }
    QLabel* sendingLabel() const { return m_sendingText; }
    QLabel* sentLabel() const { return m_sentText; }
    // The page of the state shown (idle and failed share the button's page).
    QWidget* currentStatePage() const;
    // The consent question while it is up.
    QMessageBox* consentDialog() const { return m_consent; }

    // The report button: sends when consent is on record, otherwise asks.
    void requestReport();

    void environmentChanged() override;

private:
    void restartWait();
    void setOffered(bool offered);
    void refreshState();

    IPSWViewModel& m_model;
    AppSettings& m_settings;
    std::shared_ptr<Async::Clock> m_clock;
    const ReduceMotionSource* m_reduceMotion;
    Async::CancellationToken m_wait;
    bool m_offered = false;

    QWidget* m_locked;
    QStackedWidget* m_states;
    QWidget* m_askPage;
    QLabel* m_message;
    QPushButton* m_button;
    QWidget* m_sendingPage;
    BusySpinner* m_spinner;
    QLabel* m_sendingText;
    QWidget* m_sentPage;
    QLabel* m_sentSymbol;
    QLabel* m_sentText;
    QPointer<QMessageBox> m_consent;
};
