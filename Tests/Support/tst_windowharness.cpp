/*
 * Tries the window harness on small views, most of them built with one deliberate fault, to show
 * that it reports the fault and stays quiet on a sound view. Views to be pictured come from a
 * factory handed to render or renderEveryLook, and the problem texts that come back are searched
 * or must be empty. The keyboard tests instead build a view, show it, wait until it is exposed and
 * only then pass it to checkBoundControls or tabChain. Key-echo mode is switched on once and
 * shared by the whole run.
 */
#include "Support/Fixtures/ScopedEnvironmentVariable.h"
#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Settings/AutoInstallerSettings.h"
#include "Shell/Kit/PaintedTextReporting.h"
#include "Shell/Kit/SettingBinding.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace WindowHarness;

namespace {

// A widget that paints two texts and reports them as told.
class PaintingWidget : public QWidget, public PaintedTextReporting
{
public:
    // Filled in before the rendering: a text, the rectangle it is drawn in and the size it needs.
    QList<PaintedText> texts;
    QList<PaintedText> paintedTexts() const override { return texts; }
};

// The layout makes the new view the parent of the children, so deleting the view deletes them too.
// The view itself has no parent and belongs to the caller.
QWidget* column(const QList<QWidget*>& children)
{
    auto* view = new QWidget();
    auto* layout = new QVBoxLayout(view);
    for (QWidget* child : children)
        layout->addWidget(child);
    // Takes the spare height, so the children stay at the top and are not spread over the view.
    layout->addStretch(1);
    return view;
}

// The match is case-sensitive and an empty list gives false. An empty part is contained in every
// text, so a row that expects no problem must not be checked this way.
bool anyContains(const QStringList& problems, const QString& part)
{
    for (const QString& problem : problems) {
        if (problem.contains(part))
            return true;
    }
    return false;
}

} // namespace

// The harness finds each fault it exists for, and nothing in a sound view.
class tst_WindowHarness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Set once and not again before each test, so a rendering that left the mode off would change
    // the tests after it; picturesOnlyWithAGalleryFolder checks that it is back on.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void picturesOnlyWithAGalleryFolder()
    {
        QTemporaryDir folder;
        const auto factory = [](const Look&) {
            return column({new QLabel(L10n::tr(QStringLiteral("accessibility.on")))});
        };
        {
            // The block ends this guard before the next one begins, so the second rendering sees
            // only the folder's path.
            ScopedEnvironmentVariable unset("VELTRANE_GALLERY_DIR", QByteArray());
            VERIFY_NO_PROBLEMS(renderEveryLook(QStringLiteral("sample"), QSize(300, 200), factory));
            QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        }
        ScopedEnvironmentVariable set("VELTRANE_GALLERY_DIR", folder.path().toUtf8());
        VERIFY_NO_PROBLEMS(renderEveryLook(QStringLiteral("sample"), QSize(300, 200), factory));
        // Two schemes times two languages give four pictures. The comparison depends on order,
        // hence the listing by name, and it also fails on a fifth file.
        QStringList expected{QStringLiteral("sample-dark-en.png"), QStringLiteral("sample-dark-it.png"),
                             QStringLiteral("sample-light-en.png"), QStringLiteral("sample-light-it.png")};
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), expected);
        // Rendered at the asked size, in the scheme's colours.
        const QImage light(QDir(folder.path()).filePath(QStringLiteral("sample-light-en.png")));
        const QImage dark(QDir(folder.path()).filePath(QStringLiteral("sample-dark-en.png")));
        // A picture that could not be loaded has the size 0 by 0 and stops the test here, before
        // its pixels are read.
        QCOMPARE(light.size(), QSize(300, 200));
        // The point (290, 190) lies 10 pixels from the right and bottom edges, in the stretch
        // below the label, so it shows the background. Grey runs from 0 to 255, and the wide gap
        // between 80 and 200 leaves the exact colours free to change.
        QVERIFY(qGray(light.pixel(290, 190)) > 200);
        QVERIFY(qGray(dark.pixel(290, 190)) < 80);
        // The language is the look's, and key-echo mode comes back afterwards.
        QVERIFY(L10n::keyEchoMode());
    }

    void faultsAreFound_data()
    {
        // The fault picks a branch of the factory; a misspelt one falls through to the sound view
        // and fails because its problem is not found. The expected text is only a part of the
        // message, and an empty one means that no problem may be reported.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sound view") << "none" << "";
        QTest::newRow("narrow label") << "narrow" << "is cut";
        QTest::newRow("short wrapped label") << "short-wrap" << "wrapped it needs";
        QTest::newRow("long word in a wrapped label") << "long-word" << "a word needs";
        QTest::newRow("overlapping siblings") << "overlap" << "overlaps";
        QTest::newRow("label outside its container") << "outside" << "lies outside";
        QTest::newRow("narrow button") << "narrow-button" << "is cut";
        QTest::newRow("painted text cut") << "painted-cut" << "draws";
        QTest::newRow("painted texts overlap") << "painted-overlap" << "overlaps";
        QTest::newRow("missing key") << "missing-key" << "no text for key \"harness.no.such.key\"";
    }
    void faultsAreFound()
    {
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        const auto factory = [fault](const Look&) -> QWidget* {
            const QString text = L10n::tr(QStringLiteral("accessibility.off"));
            if (fault == QLatin1String("narrow")) {
                auto* label = new QLabel(QStringLiteral("A label that wants much more room"));
                // A fixed width overrides the label's size hint, so the layout cannot widen it to
                // fit the sentence.
                label->setFixedWidth(40);
                return column({label});
            }
            if (fault == QLatin1String("short-wrap")) {
                auto* label = new QLabel(QStringLiteral("A wrapped label with many words that needs several lines "
                                                        "of text at this narrow width"));
                label->setWordWrap(true);
                // 120 pixels hold each single word but not the sentence, which wraps to several
                // lines, while 20 pixels of height hold about one. Only the height is at fault.
                label->setFixedSize(120, 20);
                return column({label});
            }
            if (fault == QLatin1String("long-word")) {
                auto* label = new QLabel(QStringLiteral("Impostazioni precisazioniinterminabilissimamente"));
                label->setWordWrap(true);
                // Wrapping breaks between words, so the long second word cannot fit into 90
                // pixels. The generous height below keeps a complaint about missing lines out of
                // this case.
                label->setFixedWidth(90);
                label->setMinimumHeight(200);
                return column({label});
            }
            if (fault == QLatin1String("overlap")) {
                // Placed by hand, since a layout would keep the labels apart. The first covers x
                // 10 to 159 and y 10 to 33, the second x 20 to 169 and y 14 to 37, so they share
                // 140 by 20 pixels.
                auto* view = new QWidget();
                auto* first = new QLabel(QStringLiteral("First text"), view);
                auto* second = new QLabel(QStringLiteral("Second text"), view);
                first->setGeometry(10, 10, 150, 24);
                second->setGeometry(20, 14, 150, 24);
                return view;
            }
            if (fault == QLatin1String("outside")) {
                auto* view = new QWidget();
                auto* box = new QWidget(view);
                box->setGeometry(10, 10, 100, 30);
                auto* label = new QLabel(QStringLiteral("Edge"), box);
                // Starts at 80 and is 60 wide, so it ends at 140 in a box that is 100 wide. It
                // still lies well within the outer view, so the fault is found only by comparing
                // the label with its direct parent.
                label->setGeometry(80, 0, 60, 24);
                return view;
            }
            if (fault == QLatin1String("narrow-button")) {
                auto* button = new QCheckBox(QStringLiteral("A check box with a long title"));
                // The indicator takes its share of the 60 pixels too, so even less is left for the
                // title.
                button->setFixedWidth(60);
                return column({button});
            }
            if (fault.startsWith(QLatin1String("painted"))) {
                auto* painter = new PaintingWidget();
                // A bare widget has no size hint, and the stretch in the column would leave it
                // without height. 200 by 100 also holds all the rectangles below, so leaving the
                // widget is not a second fault.
                painter->setMinimumSize(200, 100);
                // The cut text has 30 pixels of width and needs 60. The two rows have 80 for the
                // same 60, but the second starts at y 8 while the first reaches down to 15, so
                // they overlap by 8 pixels.
                if (fault == QLatin1String("painted-cut"))
                    painter->texts = {{QStringLiteral("Row title"), QRect(0, 0, 30, 16), QSize(60, 16)}};
                else
                    painter->texts = {{QStringLiteral("Row one"), QRect(0, 0, 80, 16), QSize(60, 16)},
                                      {QStringLiteral("Row two"), QRect(0, 8, 80, 16), QSize(60, 16)}};
                return column({painter});
            }
            // The key must be the one quoted in the expected message of the data row.
            if (fault == QLatin1String("missing-key"))
                return column({new QLabel(L10n::tr(QStringLiteral("harness.no.such.key")))});
            // A sound view: a label, a wrapped label and a check box, all with room.
            auto* wrapped = new QLabel(QStringLiteral("A wrapped label with a few words in it."));
            wrapped->setWordWrap(true);
            return column({new QLabel(text), wrapped, new QCheckBox(QStringLiteral("Check"))});
        };
        // One look is enough, because the factory ignores the look it is given. The height of 240
        // leaves room for the label of at least 200 in the long word case.
        const Rendering rendering = render(QStringLiteral("fault"), QSize(320, 240), everyLook().last(), factory);
        // For a faulty view one matching problem suffices and others may stand beside it; the
        // whole list is printed when none matches.
        if (expected.isEmpty())
            VERIFY_NO_PROBLEMS(rendering.problems);
        else
            QVERIFY2(anyContains(rendering.problems, expected), qPrintable(rendering.problems.join(u'\n')));
    }

    // The keyboard check of bound controls: each kind of control, each kind of value, and a
    // control that names one key but writes another.
    void boundControlsAreWorkedFromTheKeyboard()
    {
        // The bindings are given a pointer to these settings, so the fixture is declared before
        // the views and destroyed after them.
        SettingsFixture fixture;
        AppSettings& settings = fixture.settings();
        auto* beta = new QCheckBox(QStringLiteral("Betas"));
        new ToggleBinding(beta, {&settings, "showBetaFirmware", QStringLiteral("Betas")});
        auto* theme = new QComboBox();
        // The choices go in first, so the box has an entry for each theme by the time it is bound.
        for (AppTheme value : RawValues::allCases<AppTheme>())
            ChoiceBinding::addChoice(theme, value, RawValues::text(value));
        new ChoiceBinding(theme, {&settings, "selectedTheme", QStringLiteral("Theme")});
        auto* parallel = new QSpinBox();
        // A spin box clamps a value to the range it has at that moment, 0 to 99 by default, so the
        // range is set before the binding.
        parallel->setRange(1, 5);
        new NumberBinding(parallel, {&settings, "maxConcurrentDownloads", QStringLiteral("Parallel")});
        auto* folder = new QLineEdit();
        new TextBinding(folder, {&settings, "skippedUpdateVersion", QStringLiteral("Skipped")});
        auto* install = new QCheckBox(QStringLiteral("Install"));
        // With std::nullopt no separate key is named. The last member points the binding at one
        // field inside the autoInstallerSettings value, not at the value as a whole.
        new ToggleBinding(install,
                          {&settings, "autoInstallerSettings", QStringLiteral("Install"), std::nullopt,
                           SettingField::of(&AutoInstallerSettings::enableAutoInstall, "enableAutoInstall")});
        auto* cleanup = new QComboBox();
        for (SupersededCleanupPolicy value : RawValues::allCases<SupersededCleanupPolicy>())
            ChoiceBinding::addChoice(cleanup, value, RawValues::text(value));
        // Here the property is supersededCleanup but the key is supersededCleanupPolicy, so the
        // check has to look under the fourth member, not under the property's name.
        new ChoiceBinding(
            cleanup,
            {&settings, "supersededCleanup", QStringLiteral("Cleanup"), QStringLiteral("supersededCleanupPolicy")});

        std::unique_ptr<QWidget> view(column({beta, theme, parallel, folder, install, cleanup}));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        VERIFY_NO_PROBLEMS(checkBoundControls(view.get(), fixture.defaults()));
        // The check leaves its changes in the settings. Reading them back through the typed
        // getters shows that the keys pressed reached the real values, the nested field included.
        QCOMPARE(settings.selectedTheme(), AppTheme::forest);
        QCOMPARE(settings.autoInstallerSettings().enableAutoInstall, true);

        // Named one key, writes another.
        auto* wrong = new QCheckBox(QStringLiteral("Wrong"));
        // Writes the property showDevicesWithoutFirmware but names showBetaFirmware as its key, so
        // the check finds nothing under the named key and lists the one that was written.
        new ToggleBinding(
            wrong,
            {&settings, "showDevicesWithoutFirmware", QStringLiteral("Wrong"), QStringLiteral("showBetaFirmware")});
        // Out of the keyboard's reach.
        auto* unreachable = new QCheckBox(QStringLiteral("Mouse only"));
        // Click focus leaves out tab focus, so Tab passes over this box. Its key is right, which
        // leaves reachability as its only fault.
        unreachable->setFocusPolicy(Qt::ClickFocus);
        new ToggleBinding(unreachable, {&settings, "showSidebarMetrics", QStringLiteral("Mouse only")});
        std::unique_ptr<QWidget> faulty(column({wrong, unreachable}));
        faulty->show();
        QVERIFY(QTest::qWaitForWindowExposed(faulty.get()));
        const QStringList problems = checkBoundControls(faulty.get(), fixture.defaults());
        // One problem for each control, in the order of the column. The count comes first because
        // a failed QCOMPARE leaves the test, and the indexing below needs both entries.
        QCOMPARE(problems.size(), 2);
        QVERIFY2(problems[0].contains(QStringLiteral("wrote nothing under \"showBetaFirmware\" (it wrote: "
                                                     "showDevicesWithoutFirmware)")),
                 qPrintable(problems[0]));
        QVERIFY2(problems[1].contains(QStringLiteral("cannot be reached with Tab")), qPrintable(problems[1]));
    }

    // The label stands between two controls but takes no focus by default, so the chain has to go
    // from the check box straight to the line edit.
    void tabChainFollowsTheFocusOrder()
    {
        auto* first = new QCheckBox(QStringLiteral("One"));
        auto* skipped = new QLabel(QStringLiteral("Text"));
        auto* second = new QLineEdit();
        auto* third = new QComboBox();
        std::unique_ptr<QWidget> view(column({first, skipped, second, third}));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // The parentheses around the list keep its commas from splitting the macro's arguments.
        QCOMPARE(tabChain(view.get()), (QList<QWidget*>{first, second, third}));
    }
};

VELTRANE_TEST_MAIN(tst_WindowHarness)
#include "tst_windowharness.moc"
