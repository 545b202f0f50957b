/*
 * Gives the widget view entries made in memory and checks what its child widgets then show: texts,
 * visibility, boxes and whole pictures. ShownView builds the view at a family's size and settles
 * its layouts after each new entry; the helpers after it collect the visible texts and their boxes
 * for the checks. The language is shared by the whole process: initTestCase sets English, which
 * the expected texts rely on, and gallery switches it for each of its rows before it builds views,
 * then goes back.
 */
#include "Statuslet/HostState.h"
#include "Statuslet/StatusWidgetView.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/StringsTable.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QtTest>

using namespace Statuslet;

namespace {

// Four counts of the same type stand side by side, so a mix-up compiles: the order is active,
// updates, failed, library. entryWith(0, 4, 0, 5) means 4 updates and a library of 5.
Entry entryWith(qint64 active, qint64 updates, qint64 failed, qint64 library, QStringList titles = {})
{
    WidgetSnapshot snapshot;
    snapshot.deviceCount = 40;
    snapshot.activeCount = active;
    snapshot.updatesAvailable = updates;
    snapshot.failedCount = failed;
    snapshot.libraryCount = library;
    snapshot.activeTitles = std::move(titles);
    snapshot.updatedAt = Date::fromUnixSeconds(1714564800);
    return {QDateTime::currentDateTimeUtc(), snapshot};
}

// The titles as painted, after cutting, and not as set. isVisibleTo() tells whether a row is
// hidden inside the view, whatever the state of the window itself.
QStringList shownTitles(const StatusWidgetView& view)
{
    QStringList titles;
    for (int row = 0; row < StatusWidgetView::maximumTitleRows; ++row)
        if (view.titleRow(row)->isVisibleTo(&view))
            titles << view.titleRow(row)->shownText();
    return titles;
}

void useLanguage(const char* language)
{
    L10n::setPreferredLanguages({QString::fromLatin1(language)});
}

// The view laid out at a widget size, shown offscreen.
struct ShownView
{
    explicit ShownView(Family family, bool dark = false)
    {
        // The window colour is the one thing that differs between light and dark here. It is set
        // before the view is shown and before it gets an entry.
        if (dark) {
            QPalette palette = view.palette();
            palette.setColor(QPalette::Window, QColor(30, 30, 30));
            view.setPalette(palette);
        }
        view.resize(familySize(family));
        view.show();
    }
    // A new entry can show or hide parts, and Qt would lay them out only later from the event
    // loop. The layouts are therefore activated at once, the view's own first because it sets the
    // room the inner ones divide. Without this the boxes could be those of the entry before.
    void show(const Entry& entry)
    {
        view.setEntry(entry);
        view.layout()->activate();
        for (QWidget* child : view.findChildren<QWidget*>())
            if (QLayout* layout = child->layout())
                layout->activate();
    }
    StatusWidgetView view;
};

// Every text of the view that is shown, with its box in the view's coordinates.
QList<QWidget*> shownTexts(const StatusWidgetView& view)
{
    // Hidden parts are left out, since their boxes could lie over visible ones and count as
    // overlaps.
    QList<QWidget*> texts;
    for (QWidget* child : view.findChildren<QWidget*>())
        if ((qobject_cast<QLabel*>(child) || dynamic_cast<OneLineLabel*>(child) || dynamic_cast<SymbolView*>(child))
            && child->isVisibleTo(&view))
            texts << child;
    return texts;
}

QRect boxInView(const StatusWidgetView& view, const QWidget* child)
{
    // A child's own position is relative to its parent, which may be a container inside the view,
    // so it is mapped up to the view. The view has to be an ancestor of the child.
    return QRect(child->mapTo(&view, QPoint(0, 0)), child->size());
}

} // namespace

class StatusletViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other tests.
    void initTestCase()
    {
        L10n::Localizer::shared().setTableRoot(QStringLiteral(":/statuslet/l10n"));
        useLanguage("en");
    }

    // The headline cascade, the two title rows at most and the footer's labels.
    void showsTheSnapshot_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("failed"); // empty: no failed label

        const QStringList three{"iPhone — 40%", "iPad — queued", "Mac — verifying"};
        QTest::newRow("3 active, 3 titles: the first two")
            << entryWith(3, 0, 0, 12, three) << "3 in progress" << QStringList{"iPhone — 40%", "iPad — queued"} << "12"
            << "";
        QTest::newRow("2 active, no titles") << entryWith(2, 0, 1, 12) << "2 in progress" << QStringList{} << "12"
                                             << "1";
        // Titles are given but nothing is active: the title rows depend on the active count and
        // not on the list alone.
        QTest::newRow("updates, titles not shown")
            << entryWith(0, 4, 0, 5, three) << "4 updates" << QStringList{} << "5" << "";
        // A count of one has a text of its own, "1 update" and not "1 updates".
        QTest::newRow("one update: singular") << entryWith(0, 1, 0, 5) << "1 update" << QStringList{} << "5" << "";
        QTest::newRow("active wins over updates")
            << entryWith(1, 5, 0, 5, {"iPhone — 1%"}) << "1 in progress" << QStringList{"iPhone — 1%"} << "5" << "";
        QTest::newRow("nothing: up to date") << entryWith(0, 0, 0, 3) << "All up to date" << QStringList{} << "3"
                                             << "";
        // Counts below zero are treated like zero, both in the choice of the headline and for the
        // failed label.
        QTest::newRow("negative counts: up to date, no failed label")
            << entryWith(-1, -2, -3, 3, three) << "All up to date" << QStringList{} << "3" << "";
        // The two footer numbers differ at zero: the library count still shows "0", while the
        // failed label disappears, as the other rows show.
        QTest::newRow("empty library shows 0, failures shown")
            << entryWith(0, 0, 7, 0) << "All up to date" << QStringList{} << "0" << "7";
        QTest::newRow("markup is plain text")
            << entryWith(1, 0, 0, 1, {"<b>x</b>"}) << "1 in progress" << QStringList{"<b>x</b>"} << "1" << "";
    }

    void showsTheSnapshot()
    {
        QFETCH(Entry, entry);
        QFETCH(QString, headline);
        QFETCH(QStringList, titles);
        QFETCH(QString, library);
        QFETCH(QString, failed);
        // Both sizes have to show the same texts; the families may differ only in the layout.
        for (Family family : {Family::small, Family::medium}) {
            ShownView shown(family);
            shown.show(entry);
            const StatusWidgetView& view = shown.view;
            QVERIFY(view.showsSnapshot());
            QVERIFY(!view.emptyState()->isVisibleTo(&view));
            QCOMPARE(view.headline()->text(), headline);
            // With automatic format detection a text that looks like markup could be rendered as
            // rich text.
            QCOMPARE(view.headline()->textFormat(), Qt::PlainText);
            QCOMPARE(shownTitles(view), titles);
            QCOMPARE(view.libraryCount()->text(), library);
            QVERIFY(view.libraryCount()->isVisibleTo(&view));
            QCOMPARE(view.failedLabel()->isVisibleTo(&view), !failed.isEmpty());
            if (!failed.isEmpty())
                QCOMPARE(view.failedCount()->text(), failed);
        }
    }

    // Both tables hold the same keys, and the Italian words are Italian.
    void everyTextInBothLanguages()
    {
        // Loads a table directly, so the language set for the other tests is not touched.
        const auto table = [](const char* language) {
            return L10n::StringsTable::load(
                QStringLiteral(":/statuslet/l10n/%1/Statuslet.strings").arg(QLatin1String(language)));
        };
        const L10n::StringsTable english = table("en");
        const L10n::StringsTable italian = table("it");
        QVERIFY(english.errors().isEmpty());
        QVERIFY(italian.errors().isEmpty());
        // Two empty tables would also have equal key sets, so a minimum size is asked first.
        QVERIFY(english.size() > 10);
        QCOMPARE(QSet<QString>(italian.entries().keyBegin(), italian.entries().keyEnd()),
                 QSet<QString>(english.entries().keyBegin(), english.entries().keyEnd()));
        // The same text in both tables points to an entry left untranslated. The name "Veltrane"
        // is exempt because it may stay the same in Italian.
        for (auto it = english.entries().cbegin(); it != english.entries().cend(); ++it)
            if (it.key() != QLatin1String("Veltrane"))
                QVERIFY2(italian.value(it.key()) != it.value(), qPrintable(it.key()));
    }

    // A title wider than the widget stays on one line and is cut at its end.
    void elidesALongTitle()
    {
        const QString longTitle =
            QStringLiteral("iPhone 15 Pro Max (A3106) — 42% of 7.21 GB at 12.4 MB/s, 3 minutes left");
        ShownView shown(Family::small);
        shown.show(entryWith(1, 0, 0, 1, {longTitle}));
        const OneLineLabel* row = shown.view.titleRow(0);
        // text() keeps the whole title; only shownText() is cut to the width.
        QCOMPARE(row->text(), longTitle);
        // U+2026 is the ellipsis. Without this last character the rest has to be the beginning of
        // the title, which rules out a cut in the middle or at the front.
        QVERIFY(row->shownText().endsWith(QChar(0x2026)));
        QVERIFY(longTitle.startsWith(row->shownText().chopped(1)));
        QVERIFY(row->fontMetrics().horizontalAdvance(row->shownText()) <= row->width());
        QCOMPARE(row->height(), row->fontMetrics().height());
        // QRect::right() is the last pixel inside the box, so it has to be less than the width: a
        // box at x 10 that is 150 wide ends at 159.
        QVERIFY(boxInView(shown.view, row).right() < shown.view.width());
        // A line break in a title does not start a second line.
        shown.show(entryWith(1, 0, 0, 1, {"one\ntwo"}));
        QCOMPARE(shown.view.titleRow(0)->shownText(), QStringLiteral("one two"));
    }

    // No snapshot (placeholder or read failure): the notice and none of the counts.
    void emptyStateWithoutCounts()
    {
        ShownView shown(Family::small);
        // The view is filled first, so that the empty entry has to clear old content; a fresh view
        // could not show any leftovers.
        shown.show(entryWith(2, 0, 3, 9, {"a"}));
        QVERIFY(shown.view.showsSnapshot());
        shown.show(Entry{QDateTime::currentDateTimeUtc(), std::nullopt});
        const StatusWidgetView& view = shown.view;
        QVERIFY(!view.showsSnapshot());
        QVERIFY(view.emptyState()->isVisibleTo(&view));
        for (QWidget* part : shownTexts(view)) {
            // Each visible text has to lie inside the notice, so a headline, row or count still
            // showing elsewhere fails here.
            QVERIFY2(view.emptyState()->isAncestorOf(part), qPrintable(part->metaObject()->className()));
            if (const auto* label = qobject_cast<QLabel*>(part)) {
                // 9 is the library count of the entry shown before, so finding it would mean an
                // old value was kept.
                QVERIFY(!label->text().contains(QLatin1String("9")));
                QVERIFY(label->text() != QLatin1String("All up to date"));
            }
        }
    }

    // Small and medium, each headline, failures and the empty state, light and dark, in
    // English and Italian: every text fits its box and the view, and none overlaps
    // another (title rows elide by design). With VELTRANE_GALLERY_DIR set the pictures are
    // written there.
    void gallery_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        // Two languages times two schemes give four rows, named like "it-dark".
        for (const char* language : {"en", "it"})
            for (bool dark : {false, true})
                QTest::addRow("%s-%s", language, dark ? "dark" : "light") << QString::fromLatin1(language) << dark;
    }

    void gallery()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        useLanguage(qPrintable(language));
        // The cases press on the widths with long titles and numbers of up to four digits, and
        // cover zeros and the entry without a snapshot. The names become part of the file names.
        const QList<std::pair<const char*, Entry>> states{
            {"active",
             entryWith(12, 3, 0, 1284,
                       {"iPhone 15 Pro Max — 42% of 7.2 GB at 12 MB/s", "iPad Pro (M4) — queued", "Mac"})},
            {"active-failed", entryWith(1, 0, 2, 48, {"Apple Vision Pro — verifying"})},
            {"updates", entryWith(0, 17, 0, 230)},
            {"updates-failed", entryWith(0, 1, 12, 230)},
            {"up-to-date", entryWith(0, 0, 0, 0)},
            {"up-to-date-failed", entryWith(0, 0, 3, 9999)},
            {"empty", Entry{QDateTime::currentDateTimeUtc(), std::nullopt}},
        };
        // One sheet of every picture of this language and scheme: a row per state.
        constexpr int gap = 10;
        // Two columns, 170 and 364 wide, with three gaps: 30 + 170 + 364 = 564. Seven states of
        // 170 + 10 each and a closing gap give a height of 1270.
        QImage sheet(gap * 3 + 170 + 364, int(states.size()) * (170 + gap) + gap, QImage::Format_RGB32);
        // A new QImage has undefined content, so the gaps need a fill.
        sheet.fill(QColor(128, 128, 128));
        QPainter sheetPainter(&sheet);
        for (Family family : {Family::small, Family::medium}) {
            int row = 0;
            for (const auto& [name, entry] : states) {
                ShownView shown(family, dark);
                shown.show(entry);
                const StatusWidgetView& view = shown.view;
                const QString label = QStringLiteral("%1 %2").arg(familyName(family), QLatin1String(name));
                const QList<QWidget*> texts = shownTexts(view);
                for (QWidget* text : texts) {
                    const QRect box = boxInView(view, text);
                    QVERIFY2(view.rect().contains(box), qPrintable(label));
                    if (const auto* qlabel = qobject_cast<QLabel*>(text)) {
                        // Wrapped text needs its height for the width it has; one word must fit a line.
                        QVERIFY2(qlabel->heightForWidth(box.width()) <= box.height() || !qlabel->wordWrap(),
                                 qPrintable(label + u' ' + qlabel->text()));
                        // With word wrap the measured text gets wider than the box only when a
                        // single word is too wide for a line.
                        QVERIFY2(qlabel->fontMetrics()
                                         .boundingRect(box, qlabel->alignment() | Qt::TextWordWrap, qlabel->text())
                                         .width()
                                     <= box.width(),
                                 qPrintable(label + u' ' + qlabel->text()));
                        // Without word wrap the text has to fit as one line, since a QLabel clips
                        // what goes beyond its box and adds no ellipsis.
                        if (!qlabel->wordWrap())
                            QVERIFY2(qlabel->fontMetrics().horizontalAdvance(qlabel->text()) <= box.width(),
                                     qPrintable(label + u' ' + qlabel->text()));
                    }
                    // A part and its own child overlap by nature, so nested pairs are skipped.
                    // Boxes that merely touch pass: pixels 0 to 9 and 10 to 19 do not intersect.
                    for (QWidget* other : texts)
                        if (other != text && !text->isAncestorOf(other) && !other->isAncestorOf(text))
                            QVERIFY2(!box.intersects(boxInView(view, other)), qPrintable(label));
                }
                const QImage picture = shown.view.grab().toImage();
                // The picture is in device pixels, so this holds at a pixel ratio of 1, which the
                // cells of the sheet also count on.
                QCOMPARE(picture.size(), familySize(family));
                // Small pictures start at x 10 and medium ones at 20 + 170 = 190. The row counter
                // goes up here once per state and restarts for each family, so both sizes of a
                // state stand side by side; row 2 starts at y 10 + 2 * 180 = 370.
                sheetPainter.drawImage(QPoint(family == Family::small ? gap : 2 * gap + 170, gap + row++ * (170 + gap)),
                                       picture);
                const QString folder = qEnvironmentVariable("VELTRANE_GALLERY_DIR");
                if (!folder.isEmpty()) {
                    QDir().mkpath(folder);
                    // A picture that cannot be saved fails the test, so a gallery is not silently
                    // incomplete.
                    QVERIFY(picture.save(QDir(folder).filePath(
                        QStringLiteral("statuslet-%1-%2-%3-%4.png")
                            .arg(familyName(family), QLatin1String(name), language, dark ? "dark" : "light"))));
                }
            }
        }
        // The painter has to let go of the sheet before it is saved.
        sheetPainter.end();
        const QString folder = qEnvironmentVariable("VELTRANE_GALLERY_DIR");
        if (!folder.isEmpty())
            QVERIFY(sheet.save(QDir(folder).filePath(
                QStringLiteral("statuslet-sheet-%1-%2.png").arg(language, dark ? "dark" : "light"))));
        // Later tests expect English again.
        useLanguage("en");
    }
};

// Real widgets are shown and painted here, so this program needs the full main and not the one
// without a GUI that the other two tests use.
VELTRANE_TEST_MAIN(StatusletViewTest)
#include "tst_statusletview.moc"
