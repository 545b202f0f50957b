#pragma once

#include "Onboarding/SetupStep.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class AppGlyphIcon;
class AppSettings;
class OnboardingLabel;
class QLabel;

// One step of the rail: the indicator (the number on a white disc when current, a
// checkmark when done, the number on a dark disc when upcoming), the title and the detail.
// A click, or Space while it has focus, chooses the step; it is disabled past the furthest
// step reached.
class SetupRailRow : public QAbstractButton
{
    Q_OBJECT

public:
    SetupRailRow(SetupStep step, AppSettings& settings, QWidget* parent = nullptr);

    SetupStep step() const { return m_step; }
    const SetupRailRowState& state() const { return m_state; }
    void setState(const SetupRailRowState& state);
    OnboardingLabel* titleLabel() const { return m_title; }
    // The opacity of the title's white: 1 when reachable, 0.62 when not.
    double titleOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Indicator;

    SetupStep m_step;
    AppSettings& m_settings;
    SetupRailRowState m_state;
    Indicator* m_indicator;
    OnboardingLabel* m_title;
    OnboardingLabel* m_detail;
};

// The coloured panel on the left of the setup sheet: the glyph and the flow's title, one
// row per step, a hint and the progress. It takes its colours from the theme the settings
// hold, so a theme chosen on the preferences step recolours it at once.
class SetupRail : public QWidget
{
    Q_OBJECT

public:
    SetupRail(SetupStep current, SetupStep furthest, std::function<void(SetupStep)> select, AppSettings& settings,
              QWidget* parent = nullptr);

    // The bar moves to the new fraction over 0.3 s when `animated`, else at once.
    void setSteps(SetupStep current, SetupStep furthest, bool animated = false);
    QList<SetupRailRow*> rows() const { return m_rows; }
    SetupRailRow* row(SetupStep step) const { return m_rows.at(SetupSteps::raw(step)); }
    QLabel* progressLabel() const;
    // The fraction the bar is heading to (it animates there over 0.3 s).
    double progressTarget() const { return m_progressTarget; }

    // The rail's colours for a theme: ink is the accent darkened by 0.25, deep by 0.62.
    static QColor ink(const QColor& accent);
    static QColor deep(const QColor& accent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void themeChanged();

    AppSettings& m_settings;
    std::function<void(SetupStep)> m_select;
    AppGlyphIcon* m_glyph;
    QWidget* m_list;
    QList<SetupRailRow*> m_rows;
    OnboardingLabel* m_progressText;
    QWidget* m_progressBar;
    QVariantAnimation m_progress;
    double m_progressTarget = 0;
    double m_shownProgress = 0;
};

// The symbol, title and message at the top of a setup page.
class SetupPageHeader : public QWidget
{
    Q_OBJECT

public:
    SetupPageHeader(SetupStep step, AppSettings& settings, QWidget* parent = nullptr);

    QLabel* titleLabel() const;

private:
    OnboardingLabel* m_title;
};
