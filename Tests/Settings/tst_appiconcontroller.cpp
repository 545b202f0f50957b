/*
 * Checks that AppIconController replaces the application's window icon with a variant's image and
 * returns to its own icon when that image cannot be used. Apart from the shipped images, each icon
 * has one colour, so sampling a single pixel tells which image is in place. The window icon is
 * shared by the whole application: init() makes it red before each test, and a controller takes
 * the icon it finds when it is made as its own. The tests therefore set the window icon first,
 * then make the controller, then apply variants.
 */
#include "Settings/AppIconController.h"
#include "Support/TestProgram/TestMain.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The colour of the icon left of its middle (clear of the glyph drawn on the shipped
// icons), or "null" when there is no icon.
QString centreOf(const QIcon& icon)
{
    if (icon.isNull())
        return QStringLiteral("null");
    const QImage image = icon.pixmap(QSize(32, 32)).toImage();
    // In a 32 by 32 image this is the pixel at x 5, y 16. The position follows the image's real
    // size, which can be larger than the size asked for on a high-density screen.
    return image.pixelColor(image.width() / 6, image.height() / 2).name();
}

QString applicationIconCentre()
{
    return centreOf(QGuiApplication::windowIcon());
}

QIcon solidIcon(const QColor& colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

QByteArray solidSvg(const char* colour)
{
    return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">)")
        + R"(<rect width="64" height="64" fill=")" + colour + R"("/></svg>)";
}

} // namespace

class AppIconControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_assets.isValid());
        write("AppIcon.svg", solidSvg("#00ff00"));
        write("AppIconVariant-cobalt.svg", solidSvg("#0000ff"));
        write("AppIconVariant-graphite.svg", solidSvg("#808080"));
        write("AppIconVariant-sunset.svg", "this is not an image"); // forest: no file at all
    }

    void init() { QGuiApplication::setWindowIcon(solidIcon(Qt::red)); }

    void assetNames()
    {
        // The default variant has no asset name, so a placeholder keeps its position in the list
        // and the order of the variants is checked too.
        QStringList names;
        for (const AppIconVariant variant : RawValues::allCases<AppIconVariant>())
            names.append(AppIconVariants::assetName(variant).value_or(QStringLiteral("<own icon>")));
        QCOMPARE(names,
                 (QStringList{"<own icon>", "AppIconVariant-cobalt", "AppIconVariant-forest", "AppIconVariant-sunset",
                              "AppIconVariant-graphite"}));
    }

    void variantReplacesTheIconAndDefaultRestoresIt()
    {
        AppIconController controller(m_assets.path());
        QCOMPARE(centreOf(controller.bundledIcon()), QStringLiteral("#ff0000"));
        controller.apply(AppIconVariant::cobalt);
        QCOMPARE(applicationIconCentre(), QStringLiteral("#0000ff"));
        controller.apply(AppIconVariant::graphite);
        QCOMPARE(applicationIconCentre(), QStringLiteral("#808080"));
        controller.apply(AppIconVariant::defaultIcon);
        QCOMPARE(applicationIconCentre(), QStringLiteral("#ff0000"));
        // Two different icons could both be red; equal cache keys show that the very icon the
        // controller kept is back.
        QCOMPARE(QGuiApplication::windowIcon().cacheKey(), controller.bundledIcon().cacheKey());
    }

    // From another variant, so that falling back visibly changes the icon.
    void unusableImageFallsBackToTheOwnIcon_data()
    {
        QTest::addColumn<AppIconVariant>("variant");
        QTest::newRow("missing") << AppIconVariant::forest;
        QTest::newRow("not an SVG") << AppIconVariant::sunset;
    }

    void unusableImageFallsBackToTheOwnIcon()
    {
        QFETCH(AppIconVariant, variant);
        AppIconController controller(m_assets.path());
        controller.apply(AppIconVariant::cobalt);
        controller.apply(variant);
        QCOMPARE(applicationIconCentre(), QStringLiteral("#ff0000"));
    }

    void applyingTwiceSetsTheSameIcon()
    {
        AppIconController controller(m_assets.path());
        controller.apply(AppIconVariant::cobalt);
        // An icon built anew gets another cache key, so an equal key shows that the second apply
        // left no freshly built icon in place.
        const qint64 first = QGuiApplication::windowIcon().cacheKey();
        controller.apply(AppIconVariant::cobalt);
        QCOMPARE(QGuiApplication::windowIcon().cacheKey(), first);
    }

    // Nothing set an icon before the controller was made: its own icon is the bundled one.
    void withoutAnIconTheOwnIconIsTheBundledAppIcon()
    {
        QGuiApplication::setWindowIcon(QIcon());
        AppIconController controller(m_assets.path());
        QCOMPARE(centreOf(controller.bundledIcon()), QStringLiteral("#00ff00"));
        controller.apply(AppIconVariant::forest);
        QCOMPARE(applicationIconCentre(), QStringLiteral("#00ff00"));
    }

    // The shipped images exist under the names the variants look for, and each differs
    // from the application's own icon.
    void shippedVariantsLoad()
    {
        QGuiApplication::setWindowIcon(QIcon());
        AppIconController controller;
        QVERIFY(!controller.bundledIcon().isNull());
        const QString own = centreOf(controller.bundledIcon());
        // Starting with the application's own colour makes a variant that fell back to that icon
        // fail, just like two variants that look the same.
        QSet<QString> seen{own};
        for (const AppIconVariant variant : RawValues::allCases<AppIconVariant>()) {
            if (variant == AppIconVariant::defaultIcon)
                continue;
            controller.apply(variant);
            const QString centre = applicationIconCentre();
            QVERIFY2(!seen.contains(centre), qPrintable(RawValues::text(variant) + u' ' + centre));
            seen.insert(centre);
        }
    }

private:
    // A failed check returns from this helper only, but QTest still marks the calling function as
    // failed.
    void write(const QString& name, const QByteArray& contents)
    {
        QFile file(m_assets.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), contents.size());
    }

    QTemporaryDir m_assets;
};

VELTRANE_TEST_MAIN(AppIconControllerTest)
#include "tst_appiconcontroller.moc"
