// The welcome sheet's entrance rendered frame by frame: the artwork's entrance is stepped
// 16 ms at a time from its start to its end, and every step is painted into an image of
// the whole 1000 x 620 sheet. The slowest frame is the figure. Offscreen, with in-memory
// settings and the real string tables.

#include "../QuietSettings.h"
#include "Onboarding/OnboardingArtwork.h"
#include "Onboarding/WelcomeView.h"
#include "Platform/ReduceMotion.h"
#include "Platform/Relaunching.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitPalette.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QParallelAnimationGroup>

#include <algorithm>
#include <cstdio>

namespace {

class NoRelaunch final : public Relaunching
{
public:
    bool relaunch() override { return false; }
};

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuietSettings quiet(8);
    AppSettings& settings = quiet.settings;
    WorkspaceLoadGate& gate = quiet.gate;
    NoRelaunch relauncher;
    FixedReduceMotion motion(false);
    WelcomeView view({settings, relauncher, QStringLiteral("en"), QStringLiteral("1.0"), &motion, nullptr});
    view.setPalette(KitPalette::forScheme(ColorScheme::light, QColor(10, 132, 255)));
    KitEnvironment::set(&view, {ThemePaletteValue{AppTheme::cobalt, true}, ColorScheme::light});
    view.show();
    QParallelAnimationGroup* entrance = view.artwork()->entrance();
    if (!entrance) {
        std::printf("onboarding-frame: the entrance did not start\n");
        return 1;
    }
    entrance->stop(); // stepped by hand from here
    const int total = entrance->totalDuration();
    QImage frame(view.size() * view.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(view.devicePixelRatioF());

    // The first paint builds the caches (fonts, the glyph, the backdrop), as the sheet's
    // first frame before the entrance does.
    view.render(&frame);

    qint64 slowest = 0;
    QList<qint64> all;
    for (int pass = 0; pass < 3; ++pass) {
        for (int time = 0; time <= total; time += 16) {
            QElapsedTimer timer;
            timer.start();
            entrance->setCurrentTime(time);
            QApplication::processEvents();
            frame.fill(Qt::transparent);
            view.render(&frame);
            slowest = std::max(slowest, timer.nsecsElapsed());
            all.append(timer.nsecsElapsed());
        }
    }
    std::sort(all.begin(), all.end());
    std::printf("frames: %lld, median %.1f ms, 95th percentile %.1f ms\n", qlonglong(all.size()),
                double(all[all.size() / 2]) / 1e6, double(all[all.size() * 95 / 100]) / 1e6);
    std::printf("onboarding-frame: ours %.1f ms, limit 16 ms\n", double(slowest) / 1e6);
    return 0;
}
