#pragma once

#include <memory>

class AppIconController;
class ApplicationLaunching;
class ApplicationRegistry;
class ConnectedDeviceHub;
class DeviceHubHost;
class MailComposing;
class ReduceMotionSource;
class StatusItemHost;

// The live services only the windows use: made by the composition root when the first
// window is, so an unattended run (which shows none) never touches the desktop's tray,
// icon theme or device monitor. Each outlives every window.
struct DesktopServices
{
    DesktopServices();
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    // The desktop's reduced-motion wish.
    std::unique_ptr<ReduceMotionSource> reduceMotion;
    // The application's icon variant.
    std::unique_ptr<AppIconController> appIcons;
    // The feedback mail: the desktop's mail program through xdg-email.
    std::unique_ptr<MailComposing> mailComposer;
    // The desktop's installed applications and how one is started with files.
    std::shared_ptr<const ApplicationRegistry> applications;
    std::shared_ptr<ApplicationLaunching> launcher;
    // The status item in the desktop's tray.
    std::unique_ptr<StatusItemHost> tray;
    // The model as the hub sees it; gone after the hub.
    std::unique_ptr<DeviceHubHost> hubHost;
    // The one connected-device hub: USB arrivals from udev, cfgutil through the trusted
    // locator. It starts watching when the window's launch wiring attaches it to the model.
    std::unique_ptr<ConnectedDeviceHub> hub;
};
