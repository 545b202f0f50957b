#include "Support/Window/SettingsFixture.h"
#include "Support/Window/WindowHarness.h"

#include "Settings/ThemePalette.h"
#include "SettingsWindow/SettingsCard.h"
#include "SettingsWindow/SettingsCardTitles.h"
#include "SettingsWindow/SettingsControlRow.h"
#include "SettingsWindow/SettingsPage.h"
#include "SettingsWindow/SettingsSearchEntry.h"
#include "SettingsWindow/SettingsStatusBanner.h"
#include "SettingsWindow/SettingsToggleRow.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/KitText.h"
#include "Shell/Kit/SettingBinding.h"
#include "Shell/Kit/SymbolView.h"
#include "Shell/Kit/ToggleSwitch.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QAccessible>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

using namespace WindowHarness;

namespace {

// The Boolean settings the sample rows bind to, one per row.
const char* const toggles[] = {
    "showBetaFirmware",      "showDevicesWithoutFirmware", "showSidebarMetrics",
    "showTransferDetails",   "showCompletedTransfers",     "confirmDestructiveActions",
    "automaticUpdateChecks", "notifyOnDownloadComplete",   "notifyDeviceArrivalInBackground",
    "diagnosticsConsent",    "copyToiCloudDrive",          "showWelcomeOnStartup",
};

// A label with a symbol, as control rows show them.
QWidget* symbolLabel(const QString& text, SymbolName symbol)
{
    auto* label = new QWidget();
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(symbol, 15, QSize(18, 18)));
    row->addWidget(KitText::label(text, KitText::font(13)));
    return label;
}

// A page of six cards, each with two switches bound to settings and, in the second card, a
// pop-up and a stepper in control rows and a banner. The texts are the search index's, in
// the language in use, so every card title is a real one.
SettingsPage* samplePage(AppSettings& settings)
{
    auto* page = new SettingsPage(SettingsDestination::storage);
    const QList<SettingsSearchEntry> index = SettingsSearchEntry::index();
    const int cards[] = {29, 30, 32, 33, 27, 36}; // entries that title a card of their own
    int toggle = 0;
    for (int c = 0; c < 6; ++c) {
        const SettingsSearchEntry& head = index[cards[c]];
        auto* card = new SettingsCard(head.title, c % 2 == 0 ? std::optional(head.detail) : std::nullopt);
        for (int r = 0; r < 2; ++r) {
            const SettingsSearchEntry& entry = index[(cards[c] + 7 * r + 3 * c) % 45];
            auto* row = new SettingsToggleRow(entry.title, entry.detail, "externaldrive"_sym);
            new ToggleBinding(row->toggle(), {&settings, toggles[toggle++], entry.title});
            card->addRow(row);
        }
        if (c == 1) {
            auto* theme = new QComboBox();
            for (AppTheme value : RawValues::allCases<AppTheme>())
                ChoiceBinding::addChoice(theme, value, TitleKeys::title(value));
            new ChoiceBinding(theme, {&settings, "selectedTheme", index[7].title});
            card->addRow(new SettingsControlRow(symbolLabel(index[7].title, "paintbrush"_sym), theme));
            auto* parallel = new QSpinBox();
            parallel->setRange(1, 5);
            new NumberBinding(parallel, {&settings, "maxConcurrentDownloads", index[27].title});
            card->addRow(new SettingsControlRow(symbolLabel(index[27].title, "arrow.down.circle"_sym), parallel));
            card->addRow(
                new SettingsStatusBanner(index[4].title, index[4].detail, "info.circle"_sym, KitStyle::orange()));
        }
        page->addCard(card);
    }
    return page;
}

// Where a card's top is, in the scroll area's visible coordinates.
int topInViewport(const SettingsPage& page, const QString& title)
{
    return page.card(title)->mapTo(page.scrollArea()->viewport(), QPoint(0, 0)).y();
}

QStringList cardTitles(const SettingsPage& page)
{
    QStringList titles;
    for (const SettingsCard* card : page.scrollArea()->widget()->findChildren<SettingsCard*>())
        titles << card->title();
    return titles;
}

} // namespace

// The shared building blocks of every settings page.
class tst_SettingsComponents : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<SettingsPage> m_page;

    SettingsPage& showSamplePage(QSize size = QSize(860, 600))
    {
        m_page.reset(samplePage(m_fixture->settings()));
        applyLook(m_page.get(), ColorScheme::light);
        m_page->resize(size);
        m_page->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(m_page.get())); }();
        return *m_page;
    }

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void init() { m_fixture = std::make_unique<SettingsFixture>(); }
    void cleanup()
    {
        m_page.reset();
        m_fixture.reset();
    }

    void theHeaderShowsThePage()
    {
        SettingsPage& page = showSamplePage();
        QCOMPARE(page.titleLabel()->text(), QStringLiteral("prefs.storage.title"));
        QCOMPARE(page.subtitleLabel()->text(), QStringLiteral("prefs.storage.subtitle"));
        QCOMPARE(page.windowTitle(), QStringLiteral("prefs.storage.title"));
        // The header stays while the body scrolls.
        const QPoint header = page.titleLabel()->mapTo(&page, QPoint(0, 0));
        page.scrollArea()->verticalScrollBar()->setValue(300);
        QCOMPARE(page.titleLabel()->mapTo(&page, QPoint(0, 0)), header);
        // A card without subtitle shows its title alone; texts are shown as given.
        const QStringList titles = cardTitles(page);
        QCOMPARE(titles.size(), 6);
        QVERIFY(page.card(titles[0])->subtitleLabel());
        QVERIFY(!page.card(titles[1])->subtitleLabel());
        QCOMPARE(page.card(titles[0])->subtitleLabel()->text(), QStringLiteral("prefs.storage.folder.subtitle"));
    }

    // Focusing the third card scrolls its top to the top of the visible area one turn later;
    // focusing again scrolls again; an unknown title or none leaves the position.
    void aFocusedSectionScrollsItsCardToTheTop()
    {
        SettingsPage& page = showSamplePage();
        QScrollBar* scroll = page.scrollArea()->verticalScrollBar();
        const QStringList titles = cardTitles(page);
        QCOMPARE(scroll->value(), 0);

        page.setFocusedSection(titles[2]);
        QCOMPARE(scroll->value(), 0); // not before the turn
        QTRY_COMPARE(topInViewport(page, titles[2]), 0);

        scroll->setValue(0);
        page.setFocusedSection(titles[2]);
        QTRY_COMPARE(topInViewport(page, titles[2]), 0);
        page.setFocusedSection(titles[1]);
        QTRY_COMPARE(topInViewport(page, titles[1]), 0);

        const int before = scroll->value();
        page.setFocusedSection(QStringLiteral("no such card"));
        QTest::qWait(20);
        QCOMPARE(scroll->value(), before);
        page.setFocusedSection(std::nullopt);
        QTest::qWait(20);
        QCOMPARE(scroll->value(), before);
    }

    // A page made with its section already focused scrolls once it is shown; without one
    // it stays at its top.
    void aNewPageFindsItsSection()
    {
        for (const bool focused : {false, true}) {
            std::unique_ptr<SettingsPage> page(samplePage(m_fixture->settings()));
            const QString third = cardTitles(*page)[2];
            if (focused)
                page->setFocusedSection(third);
            page->resize(860, 600);
            page->show();
            QVERIFY(QTest::qWaitForWindowExposed(page.get()));
            if (focused) {
                QTRY_COMPARE(topInViewport(*page, third), 0);
            } else {
                QTest::qWait(20);
                QCOMPARE(page->scrollArea()->verticalScrollBar()->value(), 0);
            }
        }
    }

    // A disabled switch takes neither Space nor a click and writes nothing; its texts stay.
    void aDisabledSwitchIgnoresKeysAndClicks()
    {
        SettingsPage& page = showSamplePage();
        auto* row = page.findChild<SettingsToggleRow*>();
        ToggleSwitch* toggle = row->toggle();
        const bool before = toggle->isChecked();
        row->setSwitchDisabled(true);
        m_fixture->defaults().clearWrites();
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(toggle->isChecked(), before);
        QVERIFY(m_fixture->defaults().writes().isEmpty());
        QVERIFY(row->titleLabel()->isEnabled());
        QVERIFY(row->detailLabel()->isEnabled());
        // Enabled, Space toggles and writes.
        row->setSwitchDisabled(false);
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(toggle->isChecked(), !before);
        QCOMPARE(m_fixture->defaults().writesOf(toggle->property(SettingBinding::keyTag).toString()),
                 QList<QVariant>{!before});
    }

    void aSwitchSpeaksTitleStateAndDetail_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("off");
        QTest::newRow("en") << "en" << "On" << "Off";
        QTest::newRow("it") << "it" << "Attivo" << "Disattivo";
    }
    void aSwitchSpeaksTitleStateAndDetail()
    {
        QFETCH(QString, language);
        QFETCH(QString, on);
        QFETCH(QString, off);
        ScopedLanguage scoped(language);
        SettingsToggleRow row(QStringLiteral("Beta Firmware"), QStringLiteral("List betas too."), "externaldrive"_sym);
        new ToggleBinding(row.toggle(), {&m_fixture->settings(), "showBetaFirmware", QStringLiteral("Beta Firmware")});
        row.show();
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(row.toggle());
        QVERIFY(spoken);
        QCOMPARE(spoken->role(), QAccessible::CheckBox);
        QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("Beta Firmware"));
        QCOMPARE(spoken->text(QAccessible::Description), QStringLiteral("List betas too."));
        QCOMPARE(spoken->text(QAccessible::Value), off);
        m_fixture->settings().setShowBetaFirmware(true);
        QCOMPARE(spoken->text(QAccessible::Value), on);
        QVERIFY(spoken->state().checked);
    }

    // Side by side while label and control fit; stacked when narrow; side by side again only
    // once the width clears the need by the margin.
    void aControlRowStacksWhenNarrow()
    {
        auto* label = new QLabel(QStringLiteral("A label of some length"));
        auto* control = new QComboBox();
        control->addItems({QStringLiteral("A choice of some length too")});
        QWidget holder;
        auto* layout = new QVBoxLayout(&holder);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* row = new SettingsControlRow(label, control);
        layout->addWidget(row);
        layout->addStretch(1);
        holder.resize(800, 200);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        QVERIFY(!row->isStacked());
        const int needed = row->rowWidth();
        QCOMPARE(label->geometry().center().y(), control->geometry().center().y());

        holder.resize(needed - 1, 200);
        QTRY_VERIFY(row->isStacked());
        QTRY_VERIFY(control->y() >= label->geometry().bottom() + 8);
        QCOMPARE(control->x(), label->x());

        holder.resize(needed + SettingsControlRow::hysteresis - 1, 200);
        QApplication::processEvents();
        QVERIFY(row->isStacked());
        holder.resize(needed + SettingsControlRow::hysteresis, 200);
        QTRY_VERIFY(!row->isStacked());
        QTRY_COMPARE(control->geometry().right(), row->width() - 1);
    }

    // Tab visits the bound controls of the page top to bottom.
    void tabVisitsTheRowsTopToBottom()
    {
        SettingsPage& page = showSamplePage(QSize(860, 2400));
        QList<int> tops;
        for (QWidget* widget : tabChain(&page)) {
            if (widget->property(SettingBinding::propertyTag).isValid())
                tops << widget->mapTo(&page, QPoint(0, 0)).y();
        }
        QCOMPARE(tops.size(), qsizetype(14));
        QList<int> sorted = tops;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(tops, sorted);
    }

    void everyBoundControlWorksFromTheKeyboard()
    {
        SettingsPage& page = showSamplePage(QSize(860, 2400));
        VERIFY_NO_PROBLEMS(checkBoundControls(&page, m_fixture->defaults()));
    }

    // The card box: the theme's card surface when the window is themed, the plain control
    // background otherwise, in either scheme.
    void cardsTakeTheSurfaceOfTheEnvironment_data()
    {
        QTest::addColumn<bool>("themed");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("themed light") << true << ColorScheme::light;
        QTest::newRow("themed dark") << true << ColorScheme::dark;
        QTest::newRow("plain light") << false << ColorScheme::light;
        QTest::newRow("plain dark") << false << ColorScheme::dark;
    }
    void cardsTakeTheSurfaceOfTheEnvironment()
    {
        QFETCH(bool, themed);
        QFETCH(ColorScheme, scheme);
        SettingsCard card(QStringLiteral("Card"));
        auto* filler = new QWidget();
        filler->setFixedHeight(60);
        card.addRow(filler);
        applyLook(&card, scheme, {AppTheme::ruby, themed});
        card.resize(300, 150);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const QImage image = card.grab().toImage();
        const QPoint middle = card.box()->geometry().center();
        const QColor expected = themed ? ThemePalette::surfaceRGB(AppTheme::ruby, scheme).toColor()
                                       : KitStyle::controlBackground(scheme == ColorScheme::dark);
        QCOMPARE(QColor(image.pixel(middle)).name(), expected.name());
    }

    // The gallery: the sample page in every look, wide and narrow, with nothing cut, nothing
    // overlapping and no key without its text.
    void theSamplePageInEveryLook_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("themed");
        QTest::newRow("860x600") << QSize(860, 600) << true;
        QTest::newRow("860x1800") << QSize(860, 1800) << false;
        QTest::newRow("520x1800") << QSize(520, 1800) << true;
        QTest::newRow("380x1800") << QSize(380, 1800) << false;
    }
    void theSamplePageInEveryLook()
    {
        QFETCH(QSize, size);
        QFETCH(bool, themed);
        const QString name = QStringLiteral("settings-components-%1x%2").arg(size.width()).arg(size.height());
        VERIFY_NO_PROBLEMS(renderEveryLook(name, size, [&](const Look&) { return samplePage(m_fixture->settings()); },
                                           {AppTheme::cobalt, themed}));
    }
};

VELTRANE_TEST_MAIN(tst_SettingsComponents)
#include "tst_settingscomponents.moc"
