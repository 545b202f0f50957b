#pragma once

#include "Shell/Kit/KitThemed.h"

#include <QColor>
#include <QPushButton>
#include <QUrl>

#include <optional>

class AlertSounding;
class CompanionApp;

// What the companion views act through: the process's companion application and the
// alert sound.
struct CompanionAccess
{
    CompanionApp& app;
    AlertSounding& alert;
};

// Opens the companion application Tidewell, handing it `firmware` when given, or its web
// page when no genuine copy is installed; beeps when the request was not carried out (a
// file not handed over). Reads "Open Tidewell" / "Open in Tidewell" while installed, "Get
// Tidewell" otherwise. Whether it is installed is asked when the button is made and again
// each time the application becomes active. Prominent: the accent's fill under white text.
class OpenInTidewellButton : public QPushButton, public KitThemed
{
    Q_OBJECT

public:
    OpenInTidewellButton(CompanionAccess companion, std::optional<QUrl> firmware, bool prominent,
                         QWidget* parent = nullptr);

    const std::optional<QUrl>& firmware() const { return m_firmware; }
    // A new file keeps the button (and its installed answer); only the title may change.
    void setFirmware(std::optional<QUrl> firmware);
    bool isProminent() const { return m_prominent; }
    bool isInstalled() const { return m_installed; }
    // The prominent fill; none: the environment's accent.
    void setAccent(const std::optional<QColor>& accent);
    // The symbol of the current label ("macbook.and.iphone" or "arrow.down.app").
    QString symbolName() const;

    // Asks again whether a genuine copy is installed (on activation; tests call it).
    void refreshInstalled();
    // The action: CompanionApp::open() with the firmware, a beep on false.
    void activate();

    void environmentChanged() override;

private:
    void refreshLabel();

    CompanionAccess m_companion;
    std::optional<QUrl> m_firmware;
    bool m_prominent;
    bool m_installed = false;
    std::optional<QColor> m_accent;
};
