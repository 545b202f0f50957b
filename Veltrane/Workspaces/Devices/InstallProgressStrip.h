#pragma once

#include "Devices/InstallProgress.h"
#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SurfaceFrame.h"

#include <QWidget>

#include <optional>

class AppSettings;
class BusySpinner;
class IPSWViewModel;
class QPushButton;
class QVariantAnimation;
class ReduceMotionSource;
class ToneLabel;
class ToneSymbol;

namespace InstallStrip {

// Which trailing control a phase gets: cancel while stopping is still safe, a note while
// the device must not be interrupted (erasing, restoring, verifying), dismiss once over.
enum class Group { cancellable, critical, ended };
Group group(InstallProgress::Kind kind);

// The whole percentage a ring shows: the fraction clamped to 0…1 (NaN as 0), times 100,
// truncated.
int wholePercent(double fraction);

} // namespace InstallStrip

// The restore's ring: a faint full circle, and over it the arc of the fraction from the
// top, clockwise, never shorter than 0.02 of the circle, with the whole percentage in the
// centre. A new fraction eases out over 0.25 s (at once under reduced motion).
class InstallProgressRing : public QWidget
{
    Q_OBJECT

public:
    static constexpr double minimumArc = 0.02;

    explicit InstallProgressRing(QWidget* parent = nullptr);

    // The target fraction, clamped for display.
    void setFraction(double fraction, bool animated);
    double fraction() const { return m_target; }
    // The fraction drawn now (behind the target while the animation runs).
    double drawnFraction() const { return m_drawn; }
    // The centre's text ("45") and the accessible value ("45%").
    QString centreText() const;
    QString accessibleValue() const;
    void setAccent(const QColor& accent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* m_animation;
    double m_target = 0;
    double m_drawn = 0;
    QColor m_accent;
};

// The compact bar that follows a device restore from any page: the ring or a phase symbol
// or a spinner, the device's name and the status line, the keep-connected warning in the
// critical phases, and one trailing control (cancel, the cannot-cancel note, or dismiss).
// It follows the model's install progress and draws nothing while there is none; its
// buttons call the model's cancelInstall() and dismissInstallProgress(). Main thread.
class InstallProgressStrip : public ChromeSurface, public KitThemed
{
    Q_OBJECT

public:
    InstallProgressStrip(IPSWViewModel& model, AppSettings& settings, const ReduceMotionSource* reduceMotion = nullptr,
                         QWidget* parent = nullptr);

    // Re-reads the model (the window calls it when the install progress changes).
    void refresh();

    // The title, ". ", the status line, and in a critical phase ". " and the warning.
    QString accessibleSummary() const;
    std::optional<InstallStrip::Group> group() const { return m_group; }

    // --- Parts, for the tests ---------------------------------------------------------------
    InstallProgressRing* ring() const { return m_ring; }
    BusySpinner* spinner() const { return m_spinner; }
    ToneSymbol* phaseSymbol() const { return m_symbol; }
    ToneLabel* titleLabel() const { return m_title; }
    ToneLabel* statusLabel() const { return m_status; }
    QWidget* warning() const { return m_warning; }
    QPushButton* cancelButton() const { return m_cancel; }
    ToneLabel* cannotCancelNote() const { return m_cannotCancel; }
    QPushButton* dismissButton() const { return m_dismiss; }

    // As wide as the strip area allows, up to `preferredWidth`, and as tall as its wrapped
    // texts need at that width.
    static constexpr int preferredWidth = 1100;
    QSize sizeHint() const override;

    void environmentChanged() override;

private:
    void applyAccent();

    IPSWViewModel& m_model;
    AppSettings& m_settings;
    const ReduceMotionSource* m_reduceMotion;
    std::optional<InstallStrip::Group> m_group;
    bool m_ringShown = false;

    InstallProgressRing* m_ring;
    BusySpinner* m_spinner;
    ToneSymbol* m_symbol;
    ToneLabel* m_title;
    ToneLabel* m_status;
    QWidget* m_warning;
    QPushButton* m_cancel;
    ToneLabel* m_cannotCancel;
    QPushButton* m_dismiss;
};
