// The settings view's page switch: from a sidebar choice to the new page painted, for every
// ordered pair of pages, three passes; the slowest switch is the figure. Offscreen, with
// in-memory settings and the real string tables.

#include "../QuietSettings.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "SettingsWindow/SettingsNavigation.h"
#include "SettingsWindow/SettingsView.h"
#include "Shell/Kit/BackgroundImageStore.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitPalette.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[])
{
    // Must be set before the application object exists, because Qt picks its platform plugin when
    // that is constructed. It replaces a value from the caller's environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuietSettings quiet(8);
    // Both references point into quiet, which is declared before the view and so outlives it.
    AppSettings& settings = quiet.settings;
    WorkspaceLoadGate& gate = quiet.gate;
    SettingsNavigation navigation;
    BackgroundImageStore images(BackgroundImageStore::defaultFolder());
    SettingsView view(SettingsPageInputs{settings, gate, images, QStringLiteral("Version 1.0 (1)")}, navigation);
    view.setPalette(KitPalette::forScheme(ColorScheme::light, QColor(10, 132, 255)));
    KitEnvironment::set(&view, {ThemePaletteValue{AppTheme::cobalt, true}, ColorScheme::light});
    view.resize(1000, 700);
    view.show();
    // Settles and paints the view once before timing, so the cost of its first showing is not
    // charged to a switch.
    QApplication::processEvents();
    (void)view.grab();

    const QList<SettingsDestination> pages = RawValues::allCases<SettingsDestination>();
    qint64 slowest = 0;
    QList<qint64> all;
    // With n pages this makes 3 × n × (n − 1) switches; five pages would give 60.
    for (int pass = 0; pass < 3; ++pass) {
        for (SettingsDestination from : pages) {
            for (SettingsDestination to : pages) {
                if (from == to)
                    continue;
                // Going to the starting page and handling its events stay outside the timer, so
                // only the switch away from it is measured.
                view.select(from, std::nullopt);
                QApplication::processEvents();
                QElapsedTimer timer;
                timer.start();
                view.select(to, std::nullopt);
                QApplication::processEvents();
                (void)view.grab(); // the first paint of the new page
                // The slowest time is taken after the grab, so it includes painting the page.
                slowest = std::max(slowest, timer.nsecsElapsed());
                all.append(timer.nsecsElapsed());
            }
        }
    }
    // The sorted list gives both figures by index: of 60 switches, the median is at 30 and the
    // 95th percentile at 57.
    std::sort(all.begin(), all.end());
    std::printf("switches: %lld, median %.1f ms, 95th percentile %.1f ms\n", qlonglong(all.size()),
                double(all[all.size() / 2]) / 1e6, double(all[all.size() * 95 / 100]) / 1e6);
    // The limit is only printed; the program returns 0 whatever the slowest switch took.
    std::printf("settings-page-switch: ours %.1f ms, limit 100 ms\n", double(slowest) / 1e6);
    return 0;
}
