#pragma once

#include "Model/CatalogLoadProgress.h"
#include "Shell/Kit/KitThemed.h"

#include <QList>
#include <QWidget>

#include <memory>

class AppGlyphIcon;
class AppSettings;
class CatalogStallReportOffer;
class FittedTextLabel;
class IPSWViewModel;
class QLabel;
class QProgressBar;
class ReduceMotionSource;
class WindowBackdrop;

namespace Async {
class Clock;
}

// The cover over the whole main window while a catalogue load runs: the window backdrop,
// and centred on it the product mark, the large title, whether this is a first load or a
// refresh, a bar with the current phase and its step or unit count, a checklist of the
// seven phases, and the locked notice with the stall report offer. It takes every click,
// so nothing behind it can be used; the window disables what lies beneath for the
// keyboard. The window shows it while the model publishes a load progress and hands it
// each new progress (setProgress): nothing is rebuilt.
class CatalogLoadingOverlay : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    using Phase = CatalogLoadProgress::Phase;
    static constexpr int phaseCount = 7;
    // The bar's range: the value times this.
    static constexpr int barScale = 1000;

    // `clock` none: the model's clock (its dependencies' clock, else the continuous one).
    CatalogLoadingOverlay(IPSWViewModel& model, AppSettings& settings, const ReduceMotionSource* reduceMotion,
                          std::shared_ptr<Async::Clock> clock = nullptr, QWidget* parent = nullptr);

    void setProgress(const CatalogLoadProgress& progress);
    const CatalogLoadProgress& progress() const { return m_progress; }

    // (phase index + unit share) / 7, at most 0.98; the unit share is completed / total
    // clamped to 0…1 (0 without a total).
    static double barValue(const CatalogLoadProgress& progress);
    // The unit count when the phase counts units, else "step i of 7".
    static QString countText(const CatalogLoadProgress& progress);
    enum class StepState { done, current, pending };
    static StepState stepState(Phase step, Phase current);

    QProgressBar* bar() const { return m_bar; }
    FittedTextLabel* titleLabel() const { return m_title; }
    QLabel* kindLabel() const { return m_kind; }
    QLabel* phaseLabel() const { return m_phase; }
    QLabel* countLabel() const { return m_count; }
    // The title of each checklist row, in phase order.
    const QList<QLabel*>& stepTitles() const { return m_stepTitles; }
    // The symbol name each checklist row shows, in phase order.
    QStringList stepSymbols() const;
    CatalogStallReportOffer* offer() const { return m_offer; }
    // The accent the bar and the marks are drawn in.
    QColor accent() const;

    void environmentChanged() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void applyColors();
    void fitCardHeight();

    IPSWViewModel& m_model;
    AppSettings& m_settings;
    CatalogLoadProgress m_progress;

    WindowBackdrop* m_backdrop;
    QWidget* m_card;
    AppGlyphIcon* m_glyph;
    QLabel* m_brand;
    FittedTextLabel* m_title;
    QLabel* m_kind;
    QProgressBar* m_bar;
    QLabel* m_phase;
    QLabel* m_count;
    QList<QLabel*> m_stepMarks;
    QList<QLabel*> m_stepTitles;
    QLabel* m_lockSymbol;
    QLabel* m_lockText;
    CatalogStallReportOffer* m_offer;
};
