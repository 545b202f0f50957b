/*
 * Drives the appearance page through its real tiles, buttons and slider and checks what reaches
 * the settings, the picture store and the screen. A test first queues the answer of the file panel
 * and then clicks; the cards import the picked file, write the picture name and then the
 * background choice, and the test reads back the recorded writes, the stored files and the
 * selected tiles. The answer has to be queued before the click that opens the panel. Further tests
 * paint previews into images and compare pixels, and the last ones cover keyboard use, tab order
 * and rendered looks.
 */
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Settings/ThemePalette.h"
#include "SettingsWindow/AppIconChoiceButton.h"
#include "SettingsWindow/AppearanceSettingsCards.h"
#include "SettingsWindow/AppearanceSettingsPage.h"
#include "SettingsWindow/BackgroundChoiceButton.h"
#include "SettingsWindow/SegmentedPicker.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "SettingsWindow/ThemePreviewButton.h"
#include "Shell/Kit/BackgroundImageStore.h"
#include "Shell/Kit/KitEnvironment.h"
#include "Shell/Kit/KitStyle.h"
#include "Support/TestProgram/TestMain.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace WindowHarness;
using Kind = AppearanceSettingsCards::Kind;

namespace {

// A settings fixture, a picture store in a folder of its own, and two files to pick: a
// picture and a file that is no picture.
struct AppearanceFixture
{
    // The given values are in the settings before a page is made, as if left by an earlier run.
    // The store gets a subfolder of its own, so the two source files beside it are not taken for
    // stored pictures.
    explicit AppearanceFixture(const QVariantMap& stored = {})
        : settings(stored), images(folder.filePath(QStringLiteral("Backgrounds")))
    {
        QImage picture(64, 40, QImage::Format_RGB32);
        picture.fill(QColor(200, 60, 40));
        picturePath = folder.filePath(QStringLiteral("picture.png"));
        picture.save(picturePath);
        // The name ends in .png although the content is text, so a check of the suffix alone would
        // let it through and the failure has to come from reading the picture.
        notPicturePath = folder.filePath(QStringLiteral("notes.png"));
        QFile notes(notPicturePath);
        if (notes.open(QIODevice::WriteOnly))
            notes.write("not a picture");
    }

    // The caller owns the page. It works on the settings and the store of this fixture, so the
    // fixture must outlive it; the tests declare the fixture first for that reason.
    AppearanceSettingsPage* makePage()
    {
        return new AppearanceSettingsPage(settings.settings(), images, settings.loadGate());
    }
    // Queues the answer for a panel that is still to open, so it belongs before the click or the
    // import call.
    void answerPicture() { settings.panels().answers.append(QUrl::fromLocalFile(picturePath)); }
    void answerNotPicture() { settings.panels().answers.append(QUrl::fromLocalFile(notPicturePath)); }
    // An empty optional stands for a panel closed without a choice.
    void answerCancel() { settings.panels().answers.append(std::nullopt); }
    // The empty name needs its own check: joined to the folder it would give the folder itself,
    // which exists, and a missing picture would look stored.
    bool stored(const QString& name) const
    {
        return !name.isEmpty() && QFile::exists(QDir(folder.filePath(QStringLiteral("Backgrounds"))).filePath(name));
    }
    // The keys written, in order, of the two settings of a target.
    QStringList targetWrites(Kind target)
    {
        // A background write keeps its value, giving for example "background=image". An image
        // write is noted without its name, because the store picks a new name at each import and
        // no test could foresee it.
        const QString background =
            target == Kind::banner ? QStringLiteral("bannerBackground") : QStringLiteral("windowBackground");
        const QString image =
            target == Kind::banner ? QStringLiteral("bannerImageFile") : QStringLiteral("windowImageFile");
        QStringList keys;
        for (const RecordingUserDefaults::Write& write : settings.defaults().writes()) {
            if (write.first == background)
                keys << QStringLiteral("background=") + write.second.toString();
            else if (write.first == image)
                keys << QStringLiteral("image");
        }
        return keys;
    }

    // Declared first because the store is built from its path. Members are destroyed in reverse
    // order, so the folder is also removed last, after the store and the settings.
    QTemporaryDir folder;
    SettingsFixture settings;
    BackgroundImageStore images;
    QString picturePath;
    QString notPicturePath;
};

// Gives null when no tile of the target has this choice.
BackgroundChoiceButton* tileOf(const AppearanceSettingsCards& cards, Kind target, const BackgroundChoice& choice)
{
    for (BackgroundChoiceButton* tile : cards.backgroundTiles(target)) {
        if (tile->choice() == choice)
            return tile;
    }
    return nullptr;
}

// Returns a list and not one choice, so that a comparison with a single entry also fails when two
// tiles are selected or none is.
QList<BackgroundChoice> selectedChoices(const AppearanceSettingsCards& cards, Kind target)
{
    QList<BackgroundChoice> selected;
    for (const BackgroundChoiceButton* tile : cards.backgroundTiles(target)) {
        if (tile->isSelected())
            selected << tile->choice();
    }
    return selected;
}

// Paints a preview off screen at 120 by 56 in the given colour scheme. The pixel positions in
// offPreviewsDifferByKind belong to this size.
QImage renderPreview(BackgroundPreview& preview, ColorScheme scheme)
{
    QWidget frame;
    // The scheme is set on a parent, and the preview takes it from there once it is a child of the
    // frame.
    KitEnvironment::set(&frame, {{}, scheme});
    preview.setParent(&frame);
    preview.setFixedSize(120, 56);
    QImage image(preview.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    preview.render(&image);
    // The preview belongs to the caller and may live on the stack. Left in the frame, it would be
    // deleted along with it at the end of this function.
    preview.setParent(nullptr);
    return image;
}

} // namespace

// The appearance page: the theme and background cards with their picture handling, the
// previews in the background tiles, and the application icon tiles.
class tst_AppearanceSettingsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every data row, so texts are compared as keys whatever the test
    // before has set.
    void init() { L10n::setKeyEchoMode(true); }

    void tilesInTheirOrder()
    {
        AppearanceFixture fixture;
        std::unique_ptr<AppearanceSettingsPage> page(fixture.makePage());
        // Other tests pick a tile by the number of its enum value, as in
        // themeTiles()[int(AppTheme::ruby)]. They rely on the order checked here.
        QList<AppTheme> themes;
        for (const ThemePreviewButton* tile : page->cards()->themeTiles())
            themes << tile->theme();
        QCOMPARE(themes, RawValues::allCases<AppTheme>());
        for (Kind target : {Kind::banner, Kind::window}) {
            QList<BackgroundChoice> choices;
            for (const BackgroundChoiceButton* tile : page->cards()->backgroundTiles(target))
                choices << tile->choice();
            QCOMPARE(choices, BackgroundChoice::allChoices());
        }
    }

    void imageTileWithoutPictureOpensThePanel()
    {
        AppearanceFixture fixture;
        std::unique_ptr<AppearanceSettingsPage> page(fixture.makePage());
        AppearanceSettingsCards& cards = *page->cards();
        // A cancelled panel must leave no trace: it was opened once, nothing is written, and the
        // theme tile stays selected.
        fixture.answerCancel();
        tileOf(cards, Kind::window, BackgroundChoice::image())->click();
        QCOMPARE(fixture.settings.panels().requests.size(), 1);
        QVERIFY(fixture.targetWrites(Kind::window).isEmpty());
        QCOMPARE(selectedChoices(cards, Kind::window), QList{BackgroundChoice::theme()});

        fixture.answerPicture();
        tileOf(cards, Kind::window, BackgroundChoice::image())->click();
        const QString name = fixture.settings.settings().windowImageFile();
        QVERIFY(fixture.stored(name));
        // The picture name is written before the choice, so whoever reacts to the new background
        // already finds its picture.
        QCOMPARE(fixture.targetWrites(Kind::window), (QStringList{"image", "background=image"}));
        QCOMPARE(selectedChoices(cards, Kind::window), QList{BackgroundChoice::image()});
        // The page is not shown in this test, so isVisible() would be false for each row.
        // isVisibleTo() asks whether the row would appear if its ancestor did.
        QVERIFY(cards.pictureRow(Kind::window)->isVisibleTo(&cards));
        QVERIFY(!cards.pictureRow(Kind::banner)->isVisibleTo(&cards));
    }

    // A stored name is chosen again without a panel, also when its file is gone; the tile
    // then shows the placeholder.
    void imageTileWithPictureSelectsAtOnce()
    {
        // The store's folder has no file of this name, so the settings name a picture that can't
        // be loaded.
        AppearanceFixture fixture({{QStringLiteral("bannerImageFile"), QStringLiteral("GONE.jpg")}});
        std::unique_ptr<AppearanceSettingsPage> page(fixture.makePage());
        BackgroundChoiceButton* tile = tileOf(*page->cards(), Kind::banner, BackgroundChoice::image());
        tile->click();
        QVERIFY(fixture.settings.panels().requests.isEmpty());
        QCOMPARE(fixture.settings.settings().bannerBackground(), BackgroundChoice::image());
        QVERIFY(tile->isSelected());
        QVERIFY(tile->preview()->showsPlaceholder());
        // The load may finish only once the event loop runs. The second look makes sure that its
        // failure does not take the placeholder away.
        QTest::qWait(50);
        QVERIFY(tile->preview()->showsPlaceholder());
    }

    // A stored image background without a picture name keeps its tile selected and shows no
    // picture row.
    void storedImageWithoutName()
    {
        AppearanceFixture fixture({{QStringLiteral("windowBackground"), QStringLiteral("image")}});
        std::unique_ptr<AppearanceSettingsPage> page(fixture.makePage());
        // The selection follows the stored choice alone, while the picture row also needs a name.
        QCOMPARE(selectedChoices(*page->cards(), Kind::window), QList{BackgroundChoice::image()});
        QVERIFY(!page->cards()->pictureRow(Kind::window)->isVisibleTo(page.get()));
    }

    void changeReplacesThePicture_data()
    {
        // Both targets may name one file, for instance after the same picture was set for each.
        // Replacing it for one target must then leave the file for the other.
        QTest::addColumn<bool>("sharedWithTheOther");
        QTest::newRow("own picture") << false;
        QTest::newRow("named by the other target too") << true;
    }
    void changeReplacesThePicture()
    {
        QFETCH(bool, sharedWithTheOther);
        AppearanceFixture fixture;
        std::unique_ptr<AppearanceSettingsPage> page(fixture.makePage());
        AppearanceSettingsCards& cards = *page->cards();
        fixture.answerPicture();
        cards.importImage(Kind::window);
        const QString old = fixture.settings.settings().windowImageFile();
        if (sharedWithTheOther)
            fixture.settings.settings().setBannerImageFile(old);
        // Forgets the writes of the setup, so that the comparison below sees only those made by
        // the Change button.
        fixture.settings.defaults().clearWrites();
        fixture.answerPicture();
        cards.changeButton(Kind::window)->click();
        const QString replacement = fixture.settings.settings().windowImageFile();
        // The same source file is picked a second time and still gets a new name, so the new
        // picture can't be mistaken for the old one.
        QVERIFY(replacement != old);
        QVERIFY(fixture.stored(replacement));
        QCOMPARE(fixture.targetWrites(Kind::window), (QStringList{"image", "background=image"}));
        // The old file stays exactly when the other target still names it: deleted in the first
        // row, kept in the second.
        QCOMPARE(fixture.stored(old), sharedWithTheOther);
    }

    void removeForgetsThePicture_data()
    {
        // As with replacing, the file may only be deleted when the other target does not name it.
        QTest::addColumn<bool>("sharedWithTheOther");
        QTest::newRow("own picture") << false;
        QTest::newRow("named by the other target too") << true;
    }
    void removeForgetsThePicture()
    {
        QFETCH(bool, sharedWithTheOther);
        AppearanceFixture fixture;
        std::unique_ptr<AppearanceSettingsPage> page(fixture.makePage());
        AppearanceSettingsCards& cards = *page->cards();
        fixture.answerPicture();
        cards.importImage(Kind::banner);
        const QString name = fixture.settings.settings().bannerImageFile();
        if (sharedWithTheOther)
            fixture.settings.settings().setWindowImageFile(name);
        fixture.settings.defaults().clearWrites();
        cards.removeButton(Kind::banner)->click();
        // Removing empties the name first and then returns the background to the theme. The
        // picture row hides and the theme tile is selected as a result.
        QCOMPARE(fixture.targetWrites(Kind::banner), (QStringList{"image", "background=theme"}));
        QCOMPARE(fixture.settings.settings().bannerImageFile(), QString());
        // True is expected only for the shared row, where the window still uses the file.
        QCOMPARE(fixture.stored(name), sharedWithTheOther);
        QVERIFY(!cards.pictureRow(Kind::banner)->isVisibleTo(page.get()));
        QCOMPARE(selectedChoices(cards, Kind::banner), QList{BackgroundChoice::theme()});
    }

    void failedImportShowsTheBannerUntilASuccess()
    {
        AppearanceFixture fixture;
        std::unique_ptr<AppearanceSettingsPage> page(fixture.makePage());
        AppearanceSettingsCards& cards = *page->cards();
        // The file can be picked but not read as a picture, which leads to the error banner and no
        // write, so the former background stays in use.
        fixture.answerNotPicture();
        tileOf(cards, Kind::window, BackgroundChoice::image())->click();
        QVERIFY(cards.errorBanner()->isVisibleTo(page.get()));
        QCOMPARE(cards.errorBanner()->messageLabel()->text(),
                 L10n::tr(QStringLiteral("settings.background.image.error.unreadable")));
        QVERIFY(fixture.targetWrites(Kind::window).isEmpty());
        // Other tiles, and a cancelled panel, leave it.
        tileOf(cards, Kind::window, BackgroundChoice::off())->click();
        // Cancelling is neither a success nor a new failure, so the message about the earlier
        // import remains.
        fixture.answerCancel();
        cards.importImage(Kind::banner);
        QVERIFY(cards.errorBanner()->isVisibleTo(page.get()));
        // A success on the other card hides it.
        fixture.answerPicture();
        // The cancelled import left the banner without a picture name, so this click opens the
        // panel again and takes the queued picture.
        tileOf(cards, Kind::banner, BackgroundChoice::image())->click();
        QVERIFY(!cards.errorBanner()->isVisibleTo(page.get()));
        QVERIFY(!cards.importError());
    }

    void intensityRowAndSlider_data()
    {
        // Intensity applies to artwork and pictures. For the plain and theme backgrounds the row
        // is hidden, but the slider still exists and works, so the checks below run for those rows
        // too.
        QTest::addColumn<QString>("background");
        QTest::addColumn<bool>("shown");
        QTest::newRow("off") << "none" << false;
        QTest::newRow("theme") << "theme" << false;
        QTest::newRow("artwork") << "artwork.waves" << true;
        QTest::newRow("image") << "image" << true;
    }
    void intensityRowAndSlider()
    {
        QFETCH(QString, background);
        QFETCH(bool, shown);
        AppearanceFixture fixture({{QStringLiteral("windowBackground"), background}});
        std::unique_ptr<AppearanceSettingsPage> page(fixture.makePage());
        AppearanceSettingsCards& cards = *page->cards();
        QCOMPARE(cards.intensityRow()->isVisibleTo(page.get()), shown);
        QSlider* slider = cards.intensitySlider();
        // The slider counts in thousandths: the default of 0.3 shows as 300, and moving it to 450
        // stores 0.45 in a single write.
        QCOMPARE(slider->value(), 300);
        slider->setValue(450);
        QCOMPARE(fixture.settings.defaults().writesOf(QStringLiteral("windowBackgroundIntensity")), QVariantList{0.45});
        // Values beyond the ends are held to the range from 0.1 to 0.7. 0 gives 0.1, and 5000
        // gives 0.7 and not 5.0.
        slider->setValue(0);
        QCOMPARE(fixture.settings.settings().windowBackgroundIntensity(), 0.1);
        slider->setValue(5000);
        QCOMPARE(fixture.settings.settings().windowBackgroundIntensity(), 0.7);
        // The binding works the other way as well: a change made in the settings moves the slider.
        fixture.settings.settings().setWindowBackgroundIntensity(0.25);
        QCOMPARE(slider->value(), 250);
    }

    void iconTiles_data()
    {
        // An invalid QVariant means that the key is left out of the settings. An unknown text is
        // treated like a missing one and selects the default icon.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<AppIconVariant>("selected");
        QTest::newRow("nothing stored") << QVariant() << AppIconVariant::defaultIcon;
        QTest::newRow("unknown") << QVariant("neon") << AppIconVariant::defaultIcon;
        QTest::newRow("sunset") << QVariant("sunset") << AppIconVariant::sunset;
    }
    void iconTiles()
    {
        QFETCH(QVariant, stored);
        QFETCH(AppIconVariant, selected);
        QVariantMap values;
        if (stored.isValid())
            values.insert(QStringLiteral("selectedAppIcon"), stored);
        AppearanceFixture fixture(values);
        std::unique_ptr<AppearanceSettingsPage> page(fixture.makePage());
        // Collects every selected tile, so that a second selected one would fail the comparison.
        QList<AppIconVariant> marked;
        for (const AppIconChoiceButton* tile : page->iconTiles()) {
            if (tile->isSelected())
                marked << tile->variant();
        }
        QCOMPARE(marked, QList{selected});
        AppIconChoiceButton* chosen = page->iconTiles()[int(selected)];
        // Screen readers learn the selection through this state, not through the drawing, so it is
        // checked apart from isSelected().
        QVERIFY(QAccessible::queryAccessibleInterface(chosen)->state().selected);
        // The tile is already selected, but the click still writes its value. With nothing stored,
        // this turns the default into a stored choice.
        chosen->click();
        QCOMPARE(fixture.settings.defaults().writesOf(QStringLiteral("selectedAppIcon")),
                 QVariantList{RawValues::text(selected)});
        QVERIFY(chosen->isSelected());
    }

    void themeChangeRecoloursOnlyTheDefaultGlyph()
    {
        AppearanceFixture fixture;
        std::unique_ptr<AppearanceSettingsPage> page(fixture.makePage());
        // Keeps the icons as drawn before the theme changes. They are looked up by variant number
        // below, which needs the tiles in enum order.
        QList<QImage> before;
        for (const AppIconChoiceButton* tile : page->iconTiles())
            before << tile->iconImage();
        page->cards()->themeTiles()[int(AppTheme::ruby)]->click();
        QCOMPARE(fixture.settings.settings().selectedTheme(), AppTheme::ruby);
        // Compares two yes or no answers: the image changed, and the tile is the default one. It
        // fails if the default icon keeps its colour and also if another icon changes.
        for (const AppIconChoiceButton* tile : page->iconTiles())
            QCOMPARE(tile->iconImage() != before[int(tile->variant())], tile->variant() == AppIconVariant::defaultIcon);
        QVERIFY(fixture.settings.defaults().writesOf(QStringLiteral("selectedAppIcon")).isEmpty());
    }

    // Off: the banner fills with the theme's background, the window with the plain window
    // colour and a plain card.
    void offPreviewsDifferByKind()
    {
        AppearanceFixture fixture;
        // The previews stand alone without a page or parent. They use the store of the fixture, so
        // they come after it and are destroyed before it.
        BackgroundPreview banner(BackgroundChoice::off(), Kind::banner, fixture.images);
        BackgroundPreview window(BackgroundChoice::off(), Kind::window, fixture.images);
        banner.setTheme(AppTheme::forest);
        window.setTheme(AppTheme::forest);
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const QImage bannerImage = renderPreview(banner, scheme);
            const QImage windowImage = renderPreview(window, scheme);
            // A point near the bottom right, where the plain background shows. The point (40, 41)
            // used further down lies on the small card of the window preview.
            const QPoint corner(115, 50);
            QCOMPARE(bannerImage.pixel(corner), ThemePalette::backgroundRGB(AppTheme::forest, scheme).toColor().rgb());
            QCOMPARE(windowImage.pixel(corner), KitStyle::windowBackground(scheme == ColorScheme::dark).rgb());
            QCOMPARE(windowImage.pixel(QPoint(40, 41)), KitStyle::controlBackground(scheme == ColorScheme::dark).rgb());
        }
    }

    void themeGlowIsStrongerInDark()
    {
        const auto glowAtCorner = [](ColorScheme scheme) {
            // Paints straight into an image through the static function, so no widget or
            // environment takes part and the scheme is passed in directly.
            QImage image(120, 56, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            BackgroundPreview::paintWindowBackdropPreview(painter, QSizeF(image.size()), BackgroundChoice::theme(),
                                                          AppTheme::lagoon, scheme, {});
            painter.end();
            // The share is worked out from the red channel alone. With a base of 10, a glow of 110
            // and a corner of 40 it is (40 - 10) / (110 - 10) = 0.30. Base and glow must differ in
            // red, or the division has no meaning; keep that in mind when changing the theme used
            // here.
            const QColor base = ThemePalette::backgroundRGB(AppTheme::lagoon, scheme).toColor();
            const QColor glow = ThemePalette::secondaryRGB(AppTheme::lagoon).toColor();
            const QColor corner = image.pixelColor(119, 0);
            // How far the corner moved from the base towards the glow colour.
            return double(corner.red() - base.red()) / double(glow.red() - base.red());
        };
        const double dark = glowAtCorner(ColorScheme::dark);
        const double light = glowAtCorner(ColorScheme::light);
        // The tolerance leaves room for rounding and for the gradient. The two ranges meet at 0.25
        // without overlapping, so passing both checks also proves that dark is stronger than
        // light.
        QVERIFY2(std::abs(dark - 0.30) < 0.05, qPrintable(QString::number(dark)));
        QVERIFY2(std::abs(light - 0.20) < 0.05, qPrintable(QString::number(light)));
    }

    // A picture just imported shows the placeholder until the store has loaded it, then the
    // picture, without anything done.
    void previewFollowsTheStore()
    {
        AppearanceFixture fixture;
        fixture.answerPicture();
        // Imports through the store itself, without a page. The local runner passes the panel
        // request on to the load gate, which leads to the queued answer, and it is needed only
        // during this one call.
        const auto outcome = [&] {
            struct Panels : ModalPanelRunning
            {
                WorkspaceLoadGate& gate;
                explicit Panels(WorkspaceLoadGate& g) : gate(g) {}
                std::optional<QUrl> runModal(const OpenPanelRequest& request) override
                {
                    return gate.runModal(request);
                }
                void cancelModal() override {}
            } panels(fixture.settings.loadGate());
            return fixture.images.importImage(panels);
        }();
        // There must be a result, and it must hold a name: std::get below would throw for any
        // other alternative.
        QVERIFY(outcome && std::holds_alternative<QString>(*outcome));
        for (Kind kind : {Kind::banner, Kind::window}) {
            BackgroundPreview preview(BackgroundChoice::image(), kind, fixture.images);
            preview.setImageFile(std::get<QString>(*outcome));
            // The first preview may have caused the load already, and the second then has its
            // picture at once. No further signal would come in that case, and waiting for one
            // would end in a timeout.
            if (preview.showsPlaceholder()) {
                QSignalSpy changed(&fixture.images, &BackgroundImageStore::changed);
                QVERIFY(changed.wait(5000));
            }
            QVERIFY(!preview.showsPlaceholder());
        }
    }

    void worksFromTheKeyboard()
    {
        // Replaces the key echo of init() by English texts for the length of this test.
        ScopedLanguage english(QStringLiteral("en"));
        AppearanceFixture fixture;
        std::unique_ptr<AppearanceSettingsPage> page(fixture.makePage());
        // The page must be shown, because widgets that are not visible can't take the keyboard
        // focus.
        page->resize(860, 2400);
        page->show();
        VERIFY_NO_PROBLEMS(checkBoundControls(page.get(), fixture.settings.defaults()));
    }

    void tabReachesEveryPickerAndTileInOrder()
    {
        // An artwork background makes the intensity row appear. With the default theme background
        // the slider would be hidden and could not be reached by Tab.
        AppearanceFixture fixture({{QStringLiteral("windowBackground"), QStringLiteral("artwork.grid")}});
        std::unique_ptr<AppearanceSettingsPage> page(fixture.makePage());
        page->resize(860, 2400);
        page->show();
        AppearanceSettingsCards& cards = *page->cards();
        // The mode picker and the theme tiles are each entered at their current choice, so they
        // add one widget apiece. Background tiles are separate stops and are listed one by one.
        // The application icons are entered at the first tile, which is the selected one since
        // nothing is stored.
        QList<QWidget*> expected{cards.modePicker()->checkedSegment(),
                                 cards.themeTiles()[int(fixture.settings.settings().selectedTheme())]};
        for (BackgroundChoiceButton* tile : cards.backgroundTiles(Kind::banner))
            expected << tile;
        for (BackgroundChoiceButton* tile : cards.backgroundTiles(Kind::window))
            expected << tile;
        expected << cards.intensitySlider() << page->iconTiles()[0];
        // Other widgets in the chain are taken out before comparing. The test therefore fixes the
        // order of the listed widgets and notices a missing one, but it does not claim that there
        // are no further stops.
        QList<QWidget*> chain = tabChain(page.get());
        chain.erase(std::remove_if(chain.begin(), chain.end(), [&](QWidget* w) { return !expected.contains(w); }),
                    chain.end());
        QCOMPARE(chain, expected);
    }

    void gallery_data()
    {
        // The state chooses the setup. The name of the row becomes part of the picture name, as in
        // settings-appearance-page-top.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QSize>("size");
        QTest::newRow("top") << "plain" << QSize(860, 600);
        QTest::newRow("picture") << "picture" << QSize(860, 600);
        QTest::newRow("whole-picture-error") << "picture-error" << QSize(860, 1900);
    }
    void gallery()
    {
        QFETCH(QString, state);
        QFETCH(QSize, size);
        AppearanceFixture fixture({{QStringLiteral("windowBackground"), QStringLiteral("artwork.aurora")}});
        // Matches "picture" and "picture-error" alike, so the error row has a stored banner
        // picture as well.
        if (state.startsWith(QLatin1String("picture"))) {
            // Stored and loaded before the page is made, as after a restart.
            fixture.answerPicture();
            // This page only does the import and is gone at the end of the block. The pages
            // rendered later find the name in the settings and the picture in the store.
            std::unique_ptr<AppearanceSettingsPage> first(fixture.makePage());
            first->cards()->importImage(Kind::banner);
            // The spy is in place before load() is called, so the signal can't be missed.
            QSignalSpy changed(&fixture.images, &BackgroundImageStore::changed);
            fixture.images.load(fixture.settings.settings().bannerImageFile());
            QVERIFY(changed.wait(5000));
        }
        VERIFY_NO_PROBLEMS(renderEveryLook(QStringLiteral("settings-appearance-page-%1").arg(QTest::currentDataTag()),
                                           size, [&](const Look&) {
                                               // Makes a fresh page for each look and hands it over
                                               // to the renderer, while settings and store stay the
                                               // same for all looks.
                                               AppearanceSettingsPage* page = fixture.makePage();
                                               if (state.endsWith(QLatin1String("error"))) {
                                                   // The error message belongs to the cards of one
                                                   // page, so each new page needs its own failed import
                                                   // and its own queued answer. The failure writes
                                                   // nothing, which keeps the aurora artwork and the
                                                   // banner picture for the next look.
                                                   fixture.answerNotPicture();
                                                   page->cards()->importImage(Kind::window);
                                               }
                                               return page;
                                           }));
    }
};

VELTRANE_TEST_MAIN(tst_AppearanceSettingsPage)
#include "tst_appearancesettingspage.moc"
