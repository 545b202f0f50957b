#pragma once

#include "Workspaces/Devices/DeviceDetailModel.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class ToneLabel;
class ToneSymbol;

// A tinted card for one piece of device work: a state symbol, the title, cancel and close
// buttons when their actions are given, a bar while the work runs (indeterminate without a
// fraction; a fraction is clamped to 0…1 for display), the stage line (selectable, red on
// failure) and an optional keep-connected warning. Failure wins over done. It is updated in
// place: setState() never rebuilds its controls.
class DeviceProgressPanel : public QWidget
{
    Q_OBJECT

public:
    struct State
    {
        QString title;
        QString stage;
        std::optional<double> fraction;
        bool failed = false;
        bool done = false;
        std::optional<QString> warning;
    };

    explicit DeviceProgressPanel(const QColor& tint, QWidget* parent = nullptr);

    // `cancel` and `dismiss` absent: no such button.
    void setState(const State& state, std::function<void()> cancel, std::function<void()> dismiss);
    void setTint(const QColor& tint);

    // Resolution of the determinate bar.
    static constexpr int barSteps = 1000;

    QString stateSymbol() const;
    QProgressBar* bar() const { return m_bar; }
    QLabel* stageLabel() const;
    QLabel* warningLabel() const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* dismissButton() const { return m_dismiss; }
    bool stageIsRed() const { return m_state.failed; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
    State m_state;
    std::function<void()> m_cancelAction;
    std::function<void()> m_dismissAction;
    ToneSymbol* m_symbol;
    ToneLabel* m_title;
    QPushButton* m_cancel;
    QPushButton* m_dismiss;
    QProgressBar* m_bar;
    ToneLabel* m_stage;
    QWidget* m_warningRow;
    ToneLabel* m_warning;
};
