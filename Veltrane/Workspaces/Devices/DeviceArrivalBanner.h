#pragma once

#include "Devices/ConnectedDeviceSession.h"
#include "Shell/Kit/KitThemed.h"
#include "Shell/Kit/SurfaceFrame.h"

#include <QColor>

#include <functional>

class AppSettings;
class QLabel;
class QParallelAnimationGroup;
class QPushButton;
class QToolButton;

// The banner that names a device just plugged in: its family symbol on a tile, "<name>
// connected" on one line (elided), a detail on at most two lines, a button that opens the
// device on the devices page and a close button. A device in recovery or DFU mode is drawn
// in orange, with an orange-tinted surface and the recover wording; any other in the
// theme's accent, which follows a change of theme at once. It keeps no state: the window
// decides when it shows and hands it each new arrival.
class DeviceArrivalBanner : public ChromeSurface, public KitThemed
{
    Q_OBJECT

public:
    DeviceArrivalBanner(AppSettings& settings, std::function<void()> open, std::function<void()> dismiss,
                        QWidget* parent = nullptr);

    void setArrival(const ConnectedDeviceSession& session, const QString& name, const QString& detail);
    // Shows the banner; `animated`: it grows in from the bottom edge and fades in over
    // 0.25 s (the window passes false under reduced motion).
    void appear(bool animated);
    bool isAnimating() const;

    // Orange for recovery and DFU, else the theme's accent.
    QColor tint() const;
    bool isRecoveryTint() const { return m_recovery; }
    // The full texts (the labels may show them elided).
    QString titleText() const { return m_titleText; }
    QString detailText() const { return m_detailText; }

    QWidget* symbolTile() const { return m_tile; }
    QString symbolName() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QPushButton* openButton() const { return m_open; }
    QToolButton* dismissButton() const { return m_dismiss; }

    // As wide as the strip area allows, up to `preferredWidth`, and as tall as its wrapped
    // texts need at that width.
    static constexpr int preferredWidth = 1100;
    QSize sizeHint() const override;

    void environmentChanged() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void recolor();
    void elide();

    AppSettings& m_settings;
    bool m_recovery = false;
    QString m_titleText;
    QString m_detailText;
    QWidget* m_tile;
    QLabel* m_title;
    QLabel* m_detail;
    QPushButton* m_open;
    QToolButton* m_dismiss;
    QParallelAnimationGroup* m_entrance = nullptr;
};
