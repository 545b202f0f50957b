/*
 * Builds workspace pages over fixture settings and checks how header and content react to three
 * inputs: the compact flag, the interface density and the banner setting. The first test drives
 * the flag through the window's UiContext; the second sets it on the header directly, as its page
 * stands alone. The flag and the density change after the page is built, so they show that a live
 * page follows them, while the banner is chosen beforehand.
 */
#include "Settings/AppSettings.h"
#include "Shell/Kit/UiContext.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/SettingsFixture.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

class WorkspacePageViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void headerFollowsTheWindowsCompactFlag()
    {
        SettingsFixture settings;
        QWidget window;
        // Nothing hands the context to the page: the two share just the parent window.
        auto* context = new UiContext(&window);
        auto* page =
            new WorkspacePage(QStringLiteral("Library"), QStringLiteral("Files"), settings.settings(), &window);
        (new QVBoxLayout(&window))->addWidget(page);
        window.resize(900, 600);
        window.show();
        WorkspaceHeader* header = page->header();
        QVERIFY(!header->isCompact());
        QCOMPARE(header->titleLabel()->font().pointSizeF(), 28.0);
        QVERIFY(header->subtitleLabel()->isVisible());
        // The description stays empty while the subtitle can be seen; once compact hides the
        // label, it carries the text instead.
        QCOMPARE(header->accessibleDescription(), QString());

        context->setCompact(true);
        QCOMPARE(header->titleLabel()->font().pointSizeF(), 22.0);
        QVERIFY(!header->subtitleLabel()->isVisible());
        QCOMPARE(header->accessibleDescription(), QStringLiteral("Files"));
    }

    void paddingsFollowDensityAndBanner_data()
    {
        QTest::addColumn<QString>("density");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("blocks");
        // Side and blocks go with the density, blocks being 4 below side in each row (30 and 26).
        // In these rows bottom is 8, or 4 when compact, without a banner, and 44 or 38 with one.
        QTest::newRow("comfortable, banner off") << "comfortable" << "off" << false << 30 << 8 << 26;
        QTest::newRow("balanced, banner off, compact") << "balanced" << "off" << true << 24 << 4 << 20;
        QTest::newRow("compact, themed banner") << "compact" << "theme" << false << 18 << 44 << 14;
        QTest::newRow("compact, themed banner, compact") << "compact" << "theme" << true << 18 << 38 << 14;
    }

    void paddingsFollowDensityAndBanner()
    {
        QFETCH(QString, density);
        QFETCH(QString, banner);
        QFETCH(bool, compact);
        QFETCH(int, side);
        QFETCH(int, bottom);
        QFETCH(int, blocks);
        SettingsFixture settings;
        settings.settings().setBannerBackground(banner == QLatin1String("off") ? BackgroundChoice::off()
                                                                               : BackgroundChoice::theme());
        WorkspacePage page(QStringLiteral("Overview"), QStringLiteral("All"), settings.settings());
        QLabel* firstBlock = new QLabel(QStringLiteral("block"));
        page.addBlock(firstBlock);
        // A change of the density reaches the page that is already built.
        settings.settings().setInterfaceDensity(RawValues::parse<InterfaceDensity>(density).value());
        page.header()->setCompact(compact);
        const QMargins margins = page.header()->columnMargins();
        QCOMPARE(margins.left(), side);
        QCOMPARE(margins.right(), side);
        QCOMPARE(margins.bottom(), bottom);
        // 16 normally, 10 when compact; density and banner have no part in it.
        QCOMPARE(margins.top(), (compact ? 2 : 8) + 8);
        QCOMPARE(page.header()->drawsOverBanner(), banner != QLatin1String("off"));
        QCOMPARE(page.content()->stack()->spacing(), blocks);
        QCOMPARE(page.content()->stack()->contentsMargins().left(), side);
        QCOMPARE(page.content()->column()->maximumWidth(), WorkspaceMetrics::maximumColumnWidth);
    }
};

VELTRANE_TEST_MAIN(WorkspacePageViewsTest)
#include "tst_workspacepageviews.moc"
