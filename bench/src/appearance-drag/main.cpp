// The window-intensity slider of the appearance page dragged across its whole range and back,
// one step at a time, with the page shown and a themed window backdrop (the main window's,
// 1280 by 800, artwork background) open beside it. Each step is one update: the slider's
// write to the user defaults (a real JSON file in a temporary folder, rewritten at every
// change), the page's previews and the backdrop repainted. The slowest step is the figure.
// Offscreen, with the real string tables.

#include "../QuietSettings.h"
#include "Platform/JsonFileUserDefaults.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "SettingsWindow/AppearanceSettingsCards.h"
#include "SettingsWindow/AppearanceSettingsPage.h"
#include "Shell/Kit/BackgroundImageStore.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitPalette.h"
#include "Shell/Kit/WindowBackdrop.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSlider>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    JsonFileUserDefaults defaults(QDir(folder.path()).filePath(QStringLiteral("Veltrane.json")));
    QuietSettings quiet(8, &defaults);
    AppSettings& settings = quiet.settings;
    WorkspaceLoadGate& gate = quiet.gate;
    settings.setSelectedTheme(AppTheme::lagoon);
    settings.setWindowBackground(BackgroundChoice::artwork(BackdropArtwork::aurora));
    BackgroundImageStore images(QDir(folder.path()).filePath(QStringLiteral("Backgrounds")));

    const KitEnvironment environment{ThemePaletteValue{AppTheme::lagoon, true}, ColorScheme::dark};
    WindowBackdrop window;
    window.follow(&settings, &images, ColorScheme::dark);
    window.resize(1280, 800);
    window.show();

    AppearanceSettingsPage page(settings, images, gate);
    page.setPalette(KitPalette::forScheme(ColorScheme::dark, environment.accent()));
    KitEnvironment::set(&page, environment);
    page.resize(860, 600);
    page.show();
    QApplication::processEvents();
    (void)window.grab();
    (void)page.grab();

    QSlider* slider = page.cards()->intensitySlider();
    QList<int> steps;
    for (int value = slider->minimum(); value <= slider->maximum(); value += slider->singleStep())
        steps.append(value);
    for (int value = slider->maximum(); value >= slider->minimum(); value -= slider->singleStep())
        steps.append(value);

    qint64 slowest = 0;
    QList<qint64> all;
    qint64 writes = 0, repaints = 0, backdrops = 0;
    for (int value : std::as_const(steps)) {
        QElapsedTimer timer;
        timer.start();
        slider->setValue(value); // the write, and the change signals
        const qint64 written = timer.nsecsElapsed();
        QApplication::processEvents(); // the page's and the window's dirty areas repainted
        const qint64 repainted = timer.nsecsElapsed();
        (void)window.grab(); // the whole backdrop painted at the new intensity, to be sure
        const qint64 total = timer.nsecsElapsed();
        writes = std::max(writes, written);
        repaints = std::max(repaints, repainted - written);
        backdrops = std::max(backdrops, total - repainted);
        all.append(total);
        slowest = std::max(slowest, total);
    }
    std::printf("slowest parts: write %.1f ms, repaint %.1f ms, whole backdrop %.1f ms\n", double(writes) / 1e6,
                double(repaints) / 1e6, double(backdrops) / 1e6);
    std::sort(all.begin(), all.end());
    std::printf("steps: %lld, median %.1f ms, 95th percentile %.1f ms\n", qlonglong(all.size()),
                double(all[all.size() / 2]) / 1e6, double(all[all.size() * 95 / 100]) / 1e6);
    std::printf("appearance-drag: ours %.1f ms, limit 16 ms\n", double(slowest) / 1e6);
    return 0;
}
