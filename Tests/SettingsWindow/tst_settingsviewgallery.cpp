/*
 * Renders the settings view in every look and fails on the problems the harness reports. Each test
 * hands renderEveryLook() a picture name, a size and a factory from viewAt(), and the factory puts
 * the shared navigation on the wanted page before it builds a view. Fixture and navigation are
 * made anew for each data row.
 */
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "SettingsWindow/SettingsNavigation.h"
#include "SettingsWindow/SettingsView.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

using namespace WindowHarness;

// The settings view in every look at its smallest size (860 by 600): every page, the
// results of a search, a search that finds nothing and the loading cover. The pictures go
// to VELTRANE_GALLERY_DIR; the texts are checked for room, overlaps and missing keys.
class tst_SettingsViewGallery : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<SettingsNavigation> m_navigation;

    ViewFactory viewAt(SettingsDestination destination, const QString& search = {})
    {
        // Destination and search are captured by value because the factory runs after viewAt() has
        // returned. It reads the fixture and the navigation through this, so it may run only
        // between init() and cleanup().
        return [this, destination, search](const Look&) {
            m_navigation->navigate(destination, std::nullopt);
            auto* view = new SettingsView(
                SettingsPageInputs{
                    m_fixture->settings(), m_fixture->loadGate(), m_fixture->backgroundImages(),
                    SettingsView::versionText({{"CFBundleShortVersionString", "2.4.1"}, {"CFBundleVersion", "311"}})},
                *m_navigation);
            // An empty text, the default, leaves the page showing; other text replaces it with the
            // results.
            view->setSearchText(search);
            return view;
        };
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        m_navigation = std::make_unique<SettingsNavigation>();
    }
    void cleanup()
    {
        m_navigation.reset();
        m_fixture.reset();
    }

    void everyPage_data()
    {
        QTest::addColumn<SettingsDestination>("destination");
        // Rows come from the enum's own list of cases, so a new page is rendered without a change
        // here. The raw value also ends the picture's name, as in "settings-storage".
        for (SettingsDestination destination : RawValues::allCases<SettingsDestination>())
            QTest::newRow(qPrintable(RawValues::text(destination))) << destination;
    }
    void everyPage()
    {
        QFETCH(SettingsDestination, destination);
        VERIFY_NO_PROBLEMS(renderEveryLook(QStringLiteral("settings-%1").arg(RawValues::text(destination)),
                                           QSize(860, 600), viewAt(destination)));
    }

    void searchResults_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("search");
        QTest::newRow("many") << "results" << "a";
        QTest::newRow("one") << "results-one" << "ntfy";
        QTest::newRow("none") << "results-none" << "qqzzxx";
    }
    void searchResults()
    {
        QFETCH(QString, name);
        QFETCH(QString, search);
        VERIFY_NO_PROBLEMS(renderEveryLook(QStringLiteral("settings-") + name, QSize(860, 600),
                                           viewAt(SettingsDestination::general, search)));
    }

    void loadingCover()
    {
        // Set before a view exists, so each one has to find the load already running when it is
        // built instead of hearing of a change.
        m_fixture->loadGate().setLoading(true);
        VERIFY_NO_PROBLEMS(
            renderEveryLook(QStringLiteral("settings-loading"), QSize(860, 600), viewAt(SettingsDestination::storage)));
    }
};

VELTRANE_TEST_MAIN(tst_SettingsViewGallery)
#include "tst_settingsviewgallery.moc"
