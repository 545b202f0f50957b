#pragma once

#include "Settings/AppTheme.h"

#include <QImage>
#include <QParallelAnimationGroup>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>

class AppSettings;
class OnboardingTicket;

class ReduceMotionSource;

// The illustration beside the welcome text: the theme's field, white rings, a soft glow and
// the application glyph, three tickets in a staircase, and the maker line with the running
// version. The first time it is shown it plays its entrance once: the glyph grows from 0.92
// and fades in, the tickets rise 14 points and fade in one after the other; with reduce
// motion it shows the final frame at once. A theme change recolours it without replaying.
// Decoration only: it takes no input.
class OnboardingArtwork : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double glyphProgress READ glyphProgress WRITE setGlyphProgress)

public:
    // `version` is the running version ("" or "0" when the bundle has none).
    OnboardingArtwork(AppSettings& settings, const ReduceMotionSource* reduceMotion, const QString& version,
                      QWidget* parent = nullptr);
    ~OnboardingArtwork() override;

    // The tickets column's leading padding: the larger of (w − 250) / 2 and 24.
    static double ticketsLeadingPadding(double width);
    // "Brenhold · v<version>", with 0 for a missing version.
    static QString makerLine(const QString& version);
    // The glow: a white disc 150 across at 0.28, blurred with radius 46, in an image with room
    // for the blur. It depends on nothing but the display's pixel ratio.
    static QImage glowImage(qreal pixelRatio);
    // The still layers for a theme and size: the field, the rings and the glow, clipped to
    // the rounded shape.
    static QImage backdrop(AppTheme theme, QSize size, qreal pixelRatio);

    bool isRevealed() const { return m_revealed; }
    bool isEntranceRunning() const;
    // 0 before the entrance, 1 when the glyph is in place.
    double glyphProgress() const { return m_glyphProgress; }
    void setGlyphProgress(double progress);
    // Each ticket's progress, 0 (hidden, 14 points low) to 1 (in place).
    double ticketProgress(int index) const { return m_ticketProgress.at(index); }
    QList<OnboardingTicket*> tickets() const;
    // Starts the entrance if it has not run: how showing the artwork begins it.
    void reveal();
    // The entrance once it has started (none with reduce motion); a bench steps through it.
    QParallelAnimationGroup* entrance() const { return m_entrance; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setTicketProgress(int index, double progress);
    void layoutTickets();
    void themeChanged();

    AppSettings& m_settings;
    const ReduceMotionSource* m_reduceMotion;
    QString m_version;
    bool m_revealed = false;
    double m_glyphProgress = 0;
    std::array<double, 3> m_ticketProgress{0, 0, 0};
    std::array<OnboardingTicket*, 3> m_tickets{};
    QPointer<QParallelAnimationGroup> m_entrance;
    // Drawn once per theme and size: the field, the rings and the glow; the glyph.
    QImage m_backdrop;
    AppTheme m_backdropTheme = AppTheme::cobalt;
    QImage m_glyph;
    AppTheme m_glyphTheme = AppTheme::cobalt;
};
