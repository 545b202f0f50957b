#pragma once

#include "Shell/Kit/KitThemed.h"

#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QProgressBar;

// A browsing page's bar: its own controls, then the status (a busy indicator with an
// optional label while busy, and the count) at the trailing edge. When one row does not
// fit, the controls go above and the status stays at the trailing edge below them.
class BrowserControls : public QWidget, public KitThemed
{
    Q_OBJECT

public:
    BrowserControls(const QString& countLabel, QWidget* controls, QWidget* parent = nullptr);

    void setCountLabel(const QString& text);
    void setBusy(bool busy, const std::optional<QString>& busyLabel = std::nullopt);
    bool isWide() const { return m_wide; }

    QLabel* countLabel() const { return m_count; }
    QLabel* busyLabel() const { return m_busyLabel; }
    QProgressBar* spinner() const { return m_spinner; }

    void environmentChanged() override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);
    int wideWidth() const;

    QWidget* m_controls;
    QWidget* m_status;
    QProgressBar* m_spinner;
    QLabel* m_busyLabel;
    QLabel* m_count;
    QBoxLayout* m_layout;
    bool m_wide = true;
};
