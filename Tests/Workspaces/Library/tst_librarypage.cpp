/*
 * Checks the library from the inside out: pure text and colour rules first, then cell layouts and
 * the row model, and at last the whole page. Tests of the whole page go through one rig, where a
 * change to the fixture's model or settings reaches the page without a further call. Time comes
 * from a manual scheduler, so delays are stepped to the exact millisecond. Deletions, file
 * operations and beeps are recorded for the checks, and localized texts come back as keys with
 * their arguments.
 */
#include "../WorkspacesFixture.h"

#include "../Catalog/CompanionViewsFixture.h"
#include "Downloads/FirmwareFileOperations.h"
#include "Library/LibraryDeviceGroup.h"
#include "Library/LibraryRecordOrder.h"
#include "Library/LiveFirmwareFileVerifier.h"
#include "Model/LockedByteCountFormatter.h"
#include "Settings/AppSettings.h"
#include "Shell/Kit/BrowserControls.h"
#include "Shell/Kit/BrowserFilterChip.h"
#include "Shell/Kit/BrowserFilterRow.h"
#include "Shell/Kit/BrowserPresentationPicker.h"
#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/PremiumEmptyState.h"
#include "Shell/Kit/WorkspacePageViews.h"
#include "Support/Async/ManualScheduler.h"
#include "Support/Json/RawValue.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/Catalog/BrowserSortMenu.h"
#include "Workspaces/Library/FirmwareLibraryWorkspace.h"
#include "Workspaces/Library/LibraryAuditPanel.h"
#include "Workspaces/Library/LibraryCellLayout.h"
#include "Workspaces/Library/LibraryModel.h"
#include "Workspaces/Library/LibraryPresentation.h"
#include "Workspaces/Library/LibraryStoragePanel.h"
#include "Workspaces/Library/LibraryView.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QStackedWidget>
#include <QTest>
#include <QTimeZone>
#include <QWheelEvent>

// Lets whole records travel through a test column, as the card table below needs.
Q_DECLARE_METATYPE(LocalFirmwareRecord)

namespace {

// Decimal, not 1024-based, so 8.5 of 10 of these is exactly 85 percent.
constexpr qint64 gigabyte = 1'000'000'000;

// Defaults give a record without identifier or name, the "unattributed" case. The day falls in
// January 2024, so it must lie between 1 and 31; noon UTC keeps the date stable.
LocalFirmwareRecord libraryRecord(const QString& fileName, const std::optional<QString>& identifier = std::nullopt,
                                  const std::optional<QString>& name = std::nullopt, qint64 size = 1000, int day = 1)
{
    LocalFirmwareRecord record;
    // The id is the full path. Tests rely on this when they look a file up with
    // rowOfFile("/library/...") or expect that path to be copied.
    record.id = QStringLiteral("/library/") + fileName;
    record.fileName = fileName;
    record.deviceIdentifier = identifier;
    record.deviceName = name;
    record.location = QUrl::fromLocalFile(record.id);
    record.fileSize = size;
    record.sizeText = QString::number(size) + QStringLiteral(" B");
    record.modifiedAt = Date::fromDateTime(QDateTime(QDate(2024, 1, day), QTime(12, 0), QTimeZone::utc()));
    record.modifiedText = QStringLiteral("Jan %1, 2024").arg(day);
    return record;
}

// Keeps the page's own order, so a comparison checks filtering and sorting together.
QStringList shownFileNames(const FirmwareLibraryWorkspace& page)
{
    QStringList names;
    for (const LocalFirmwareRecord& record : page.filteredRecords())
        names << record.fileName;
    return names;
}

// Keeps the order of the zones, so comparing the result checks which buttons a cell has and also
// how they are arranged.
QList<LibraryCellLayout::Button> buttonsOf(const LibraryCellLayout::Cell& cell)
{
    QList<LibraryCellLayout::Button> buttons;
    for (const LibraryCellLayout::Zone& zone : cell.zones)
        buttons << zone.button;
    return buttons;
}

// The identifier links an update to the library's files; the name just repeats it.
FirmwareUpdateAvailability updateFor(const QString& identifier)
{
    FirmwareUpdateAvailability entry;
    entry.device.identifier = identifier;
    entry.device.name = identifier;
    entry.localVersion = QStringLiteral("17.0");
    entry.latestVersion = QStringLiteral("17.4");
    return entry;
}

// Vertical scroll bars a person sees under `root`: shown, with something to scroll.
QList<QScrollBar*> shownVerticalScrollBars(const QWidget& root)
{
    QList<QScrollBar*> shown;
    // findChildren searches the whole tree, so a bar of a nested scroll area, such as the file
    // view's own, is found as well.
    for (QScrollBar* bar : root.findChildren<QScrollBar*>()) {
        // A bar with maximum 0 has nothing to scroll and is left out even when it is on screen.
        if (bar->orientation() == Qt::Vertical && bar->isVisible() && bar->maximum() > 0)
            shown << bar;
    }
    return shown;
}

// Records the rectangles the view's viewport is asked to paint.
class LibraryPaintRecorder : public QObject
{
public:
    QList<QRect> rects;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the rectangle is noted; the event goes on to the base class, which does not consume
        // it, so the painting still happens.
        if (event->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent*>(event)->rect();
        return QObject::eventFilter(watched, event);
    }
};

// A page over the fixture's model with a manual clock and a recorded deletion.
struct LibraryPageRig
{
    // The members declared below are already built when this body runs, so the inputs can point at
    // them. The deletion callback captures this rig, so a rig must stay where it was made.
    explicit LibraryPageRig(const QString& search = QString())
    {
        FirmwareLibraryWorkspace::Inputs inputs(fixture.model(), fixture.settings(), fixture.operations);
        inputs.verifier = std::make_shared<LiveFirmwareFileVerifier>(FirmwareFileOperations::live());
        inputs.scheduler = scheduler;
        inputs.companion = &companionAccess;
        inputs.deleteRecord = [this](const LocalFirmwareRecord& record) { deleted << record.fileName; };
        page = std::make_unique<FirmwareLibraryWorkspace>(inputs);
        // Goes through the same call as typing, so a search given here also has to wait for the
        // quiet time.
        if (!search.isEmpty())
            page->setSearchText(search);
    }

    // The order of the members matters: the page is declared last and so destroyed first, while
    // the fixture, the scheduler and the companion access that it was given still exist.
    // companionAccess must likewise follow the companion it is made from.
    WorkspacesFixture fixture;
    std::shared_ptr<Async::ManualScheduler> scheduler = std::make_shared<Async::ManualScheduler>();
    CompanionViewsFixture companion;
    CompanionAccess companionAccess = companion.access();
    QStringList deleted;
    std::unique_ptr<FirmwareLibraryWorkspace> page;
};

} // namespace

class LibraryPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Without this the expected texts would depend on the language of the machine; with it a text
    // is its key followed by its arguments.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // --- Pure presentation ----------------------------------------------------------------------

    void budgetTintAndLabel_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<QString>("labelKey"); // empty: no label
        QTest::addColumn<qint64>("second");    // the label's second byte count
        // A budget of 0 means that none is set: the tint stays blue however much is used, and
        // there is no label.
        QTest::newRow("no budget") << qint64(0) << 5 * gigabyte << KitStyle::blue() << QString() << qint64(0);
        QTest::newRow("empty") << 10 * gigabyte << qint64(0) << KitStyle::blue() << "library.budget.within"
                               << 10 * gigabyte;
        // 8.4 of 10 GB is 84 percent and still blue; the second count is what is left, 10 - 8.4 =
        // 1.6 GB.
        QTest::newRow("8.4 GB") << 10 * gigabyte << qint64(8'400'000'000) << KitStyle::blue() << "library.budget.within"
                                << qint64(1'600'000'000);
        // The orange step begins at exactly 85 percent, so this row and the one before it hold the
        // threshold from both sides.
        QTest::newRow("8.5 GB") << 10 * gigabyte << qint64(8'500'000'000) << KitStyle::orange()
                                << "library.budget.within" << qint64(1'500'000'000);
        // Exactly full is already red, yet the label still says "within", with 0 bytes left. Tint
        // and wording change at different points.
        QTest::newRow("full") << 10 * gigabyte << 10 * gigabyte << KitStyle::red() << "library.budget.within"
                              << qint64(0);
        // Past the budget the second count changes its meaning from the rest to the excess: 12 -
        // 10 = 2 GB.
        QTest::newRow("over") << 10 * gigabyte << 12 * gigabyte << KitStyle::red() << "library.budget.over"
                              << 2 * gigabyte;
    }
    void budgetTintAndLabel()
    {
        QFETCH(qint64, budget);
        QFETCH(qint64, used);
        QFETCH(QColor, tint);
        QFETCH(QString, labelKey);
        QFETCH(qint64, second);
        QCOMPARE(LibraryPresentation::budgetTint(budget, used), tint);
        const auto label = LibraryPresentation::budgetLabel(budget, used);
        // An empty key in the table stands for "no label", so the optional must be empty in just
        // those rows.
        QCOMPARE(label.has_value(), !labelKey.isEmpty());
        if (!label)
            return;
        // The expected text uses the formatter that the library uses, so the test checks which
        // numbers are shown and not how bytes are written.
        LockedByteCountFormatter& bytes = FirmwareStorage::byteCountFormatter();
        QCOMPARE(label->text, QStringLiteral("%1 %2 %3").arg(labelKey, bytes.string(budget), bytes.string(second)));
        QCOMPARE(label->isOver, labelKey == u"library.budget.over");
    }

    void homeIsShortenedOnlyAtAPathBoundary_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("shown");
        QTest::newRow("inside") << "/home/ann/Firmware" << "/home/ann" << "~/Firmware";
        QTest::newRow("the home itself") << "/home/ann" << "/home/ann" << "~";
        // "/home/ann" is a prefix of "/home/anne" as text but not as a path, so a bare startsWith
        // would wrongly give "~e/Firmware".
        QTest::newRow("a longer name") << "/home/anne/Firmware" << "/home/ann" << "/home/anne/Firmware";
        // With "/" as home every absolute path would lie inside it, so nothing is shortened.
        QTest::newRow("home is the root") << "/var/lib/firmware" << "/" << "/var/lib/firmware";
        // A slash at the end of the home must neither prevent the match nor swallow the slash
        // after the tilde.
        QTest::newRow("trailing slash") << "/home/ann/Firmware" << "/home/ann/" << "~/Firmware";
        // The home has to stand at the start; finding it further inside the path does not count.
        QTest::newRow("elsewhere") << "/srv/home/ann" << "/home/ann" << "/srv/home/ann";
    }
    void homeIsShortenedOnlyAtAPathBoundary()
    {
        QFETCH(QString, path);
        QFETCH(QString, home);
        QFETCH(QString, shown);
        QCOMPARE(LibraryPresentation::shortenedHome(path, home), shown);
    }

    void auditRunningLineNeverPassesTheTotal()
    {
        // The line numbers the file being worked on, so 0 finished of 12 shows as 1. With 12
        // finished the same step would give 13, and it is held at 12. A missing file name becomes
        // an em dash.
        QCOMPARE(LibraryPresentation::auditRunningText(std::nullopt, 0, 12),
                 QStringLiteral("library.audit.running \u2014 1 12"));
        QCOMPARE(LibraryPresentation::auditRunningText(QStringLiteral("a.ipsw"), 12, 12),
                 QStringLiteral("library.audit.running a.ipsw 12 12"));
    }

    // --- Cards, rows and headers ------------------------------------------------------------------

    void cardTextsAndButtons_data()
    {
        QTest::addColumn<LocalFirmwareRecord>("record");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("mac");
        // The subtitle carries the system and version the file holds.
        const QString file = QStringLiteral("iPhone15,2_17.4_Restore.ipsw");
        QTest::newRow("name and identifier")
            << libraryRecord(file, QStringLiteral("iPhone15,2"), QStringLiteral("iPhone 14 Pro")) << "iPhone 14 Pro"
            << "iOS 17.4 \u2022 iPhone15,2" << false;
        // The file name lists two devices, with commas inside each identifier, and the version and
        // build must still be found. The identifier shown comes from the record, not from the
        // name.
        QTest::newRow("with its build") << libraryRecord(
            QStringLiteral("iPad13,16,iPad13,17_18.0_22A3354_Restore.ipsw"), QStringLiteral("iPad13,16"),
            QStringLiteral("iPad Air")) << "iPad Air"
                                        << "iOS 18.0 (22A3354) \u2022 iPad13,16" << false;
        // With no version to show, the subtitle falls back to the device name.
        QTest::newRow("no version in the name") << libraryRecord(
            QStringLiteral("iPhone15,2_Restore.ipsw"), QStringLiteral("iPhone15,2"), QStringLiteral("iPhone 14 Pro"))
                                                << "iPhone 14 Pro" << "iPhone 14 Pro \u2022 iPhone15,2" << false;
        // Without a name the identifier serves as the title, and the subtitle is unaffected.
        QTest::newRow("identifier only") << libraryRecord(file, QStringLiteral("iPhone15,2")) << "iPhone15,2"
                                         << "iOS 17.4 \u2022 iPhone15,2" << false;
        // The system is not derived from the "iPhone15,2" in the file name: without an identifier
        // in the record just the bare version is shown.
        QTest::newRow("neither") << libraryRecord(file) << file << "17.4" << false;
        // When there is neither device nor version, the file name fills both lines, so the card
        // has no blank line.
        QTest::newRow("neither, no version")
            << libraryRecord(QStringLiteral("restore.ipsw")) << "restore.ipsw" << "restore.ipsw" << false;
        // The UniversalMac prefix is enough to count as a Mac without an identifier, which brings
        // both the macOS label and the companion button.
        QTest::newRow("Mac by file name") << libraryRecord(QStringLiteral("UniversalMac_14.4_23E214_Restore.ipsw"))
                                          << "UniversalMac_14.4_23E214_Restore.ipsw" << "macOS 14.4 (23E214)" << true;
        // The prefix is matched with case: in lower case the file gets no system name and no
        // companion button.
        QTest::newRow("lower-case prefix")
            << libraryRecord(QStringLiteral("universalmac_14.4_Restore.ipsw")) << "universalmac_14.4_Restore.ipsw"
            << "14.4" << false;
        // An identifier starting with "Mac" makes it a Mac file although the file name says
        // iPhone.
        QTest::newRow("Mac by identifier") << libraryRecord(file, QStringLiteral("MacBookPro18,3")) << "MacBookPro18,3"
                                           << "macOS 17.4 \u2022 MacBookPro18,3" << true;
    }
    void cardTextsAndButtons()
    {
        QFETCH(LocalFirmwareRecord, record);
        QFETCH(QString, name);
        QFETCH(QString, subtitle);
        QFETCH(bool, mac);
        QCOMPARE(LibraryCellLayout::displayName(record), name);
        QCOMPARE(LibraryCellLayout::cardSubtitle(record), subtitle);
        LibraryItem item;
        // The item holds a pointer, so the record has to outlive both the item and the layout made
        // from it.
        item.record = &record;
        const auto cell = LibraryCellLayout::card(QRect(0, 0, 320, LibraryCellLayout::cardHeight), item,
                                                  QStringLiteral("Delete"), "trash"_sym);
        using B = LibraryCellLayout::Button;
        // The companion button belongs to Mac files and comes first; reveal and trash follow in
        // the same order for every record.
        const QList<B> expected = mac ? QList<B>{B::companion, B::reveal, B::trash} : QList<B>{B::reveal, B::trash};
        QCOMPARE(buttonsOf(cell), expected);
        // Buttons lie inside the card and do not overlap.
        for (qsizetype i = 0; i < cell.zones.size(); ++i) {
            // Neighbours are compared pairwise, which relies on the zones being listed in their
            // order along the card.
            QVERIFY(cell.surface.contains(cell.zones.at(i).rect));
            if (i > 0)
                QVERIFY(!cell.zones.at(i).rect.intersects(cell.zones.at(i - 1).rect));
        }
    }

    // Walks one item through its states: plain, unsigned with an update, with an update action,
    // and finally without a date. The item points at the record, so changing the record is enough
    // for the next layout.
    void iconAndUpdateFollowTheFacts()
    {
        LocalFirmwareRecord record = libraryRecord(QStringLiteral("a.ipsw"), QStringLiteral("iPhone15,2"));
        LibraryItem item;
        item.record = &record;
        auto cell = LibraryCellLayout::row(QRect(0, 0, 900, 68), item, QStringLiteral("Delete"), "trash"_sym, 16);
        QVERIFY(cell.mintIcon);
        QCOMPARE(cell.iconSymbol.toString(), QStringLiteral("shippingbox.fill"));
        QVERIFY(cell.badge.isEmpty());

        // Unsigned wins over the update for the icon; the update is still shown, and
        // without an action there is no update button.
        item.isUnsigned = true;
        // Two flags are involved: the update information alone gives the badge, while the button
        // also needs hasUpdateAction.
        item.update = LibraryUpdateInfo{QStringLiteral("17.0"), QStringLiteral("17.4")};
        cell = LibraryCellLayout::row(QRect(0, 0, 900, 68), item, QStringLiteral("Delete"), "trash"_sym, 16);
        QCOMPARE(cell.iconSymbol.toString(), QStringLiteral("clock.badge.xmark"));
        QCOMPARE(cell.iconTint, LibraryCellLayout::Ink::secondary);
        QVERIFY(!cell.badge.isEmpty());
        QVERIFY(!buttonsOf(cell).contains(LibraryCellLayout::Button::update));
        item.hasUpdateAction = true;
        cell = LibraryCellLayout::row(QRect(0, 0, 900, 68), item, QStringLiteral("Delete"), "trash"_sym, 16);
        // When there is an update button, it comes before all the others.
        QCOMPARE(buttonsOf(cell).first(), LibraryCellLayout::Button::update);

        // No date: the row keeps no date column.
        record.modifiedText.reset();
        const auto undated =
            LibraryCellLayout::row(QRect(0, 0, 900, 68), item, QStringLiteral("Delete"), "trash"_sym, 16);
        // Exactly one text fewer, so the date is left out as a whole and no blank column stays
        // behind.
        QCOMPARE(undated.texts.size(), cell.texts.size() - 1);
    }

    void groupHeaders()
    {
        LibraryModel rows;
        LibraryContent content;
        content.groupedByDevice = true;
        // The file without a device is put first on purpose: the model has to move its group to
        // the end, behind the iPad and iPhone groups. The iPad file has size 0 so that the summary
        // is checked with zero bytes.
        content.records = {libraryRecord(QStringLiteral("loose.ipsw")),
                           libraryRecord(QStringLiteral("a.ipsw"), QStringLiteral("iPad13,1"), {}, 0),
                           libraryRecord(QStringLiteral("b.ipsw"), QStringLiteral("iPhone15,2")),
                           libraryRecord(QStringLiteral("c.ipsw"), QStringLiteral("iPhone15,2")),
                           libraryRecord(QStringLiteral("d.ipsw"), QStringLiteral("iPhone15,2"))};
        // Only the iPhone group gets a name, so the two headers show both ways of making a title.
        content.deviceNames.insert(QStringLiteral("iPhone15,2"), QStringLiteral("iPhone 14 Pro"));
        content.unsignedFileNames = {QStringLiteral("b.ipsw"), QStringLiteral("c.ipsw"), QStringLiteral("d.ipsw")};
        rows.setContent(content);

        const int ipad = rows.rowOfGroup(QStringLiteral("iPad13,1"));
        const int iphone = rows.rowOfGroup(QStringLiteral("iPhone15,2"));
        const int loose = rows.rowOfGroup(QString::fromLatin1(LibraryDeviceGroup::unattributedID));
        // Checked before the rows are read, since a group that is not found gives a negative row.
        QVERIFY(ipad >= 0 && iphone > ipad && loose > iphone);
        QCOMPARE(rows.item(loose).identifier, std::nullopt);
        QCOMPARE(LibraryCellLayout::groupSymbol(std::nullopt).toString(), QStringLiteral("questionmark.folder"));
        QCOMPARE(rows.item(loose).title, QStringLiteral("library.group.unattributed"));

        // A device without a name: titled by its identifier, no second identifier line.
        const auto ipadCell = LibraryCellLayout::header(QRect(0, 0, 800, 62), rows.item(ipad), 16);
        QCOMPARE(rows.item(ipad).title, QStringLiteral("iPad13,1"));
        QCOMPARE(rows.item(ipad).unsignedCount, 0);
        QVERIFY(ipadCell.badge.isEmpty());
        // The last text here is the title itself, as no identifier line follows it. In the iPhone
        // header below, the last text is that extra line under the name.
        QCOMPARE(ipadCell.texts.last().text, QStringLiteral("iPad13,1"));
        QCOMPARE(ipadCell.texts.first().text,
                 QStringLiteral("library.group.summary 1 ") + FirmwareStorage::byteCountFormatter().string(0));
        const auto iphoneCell = LibraryCellLayout::header(QRect(0, 0, 800, 62), rows.item(iphone), 16);
        QCOMPARE(rows.item(iphone).unsignedCount, 3);
        QVERIFY(!iphoneCell.badge.isEmpty());
        QCOMPARE(iphoneCell.texts.last().text, QStringLiteral("iPhone15,2"));

        // Folding keeps the header with its count and removes the files.
        const int before = rows.rowCount();
        // Three headers and five files make 8 rows; folding the iPhone group takes its three files
        // away and leaves 5.
        rows.setExpanded(QStringLiteral("iPhone15,2"), false);
        QCOMPARE(rows.rowCount(), before - 3);
        const int folded = rows.rowOfGroup(QStringLiteral("iPhone15,2"));
        // The count comes from the group, not from the rows on show, so the header still says 3
        // while its files are hidden.
        QCOMPARE(rows.item(folded).recordCount, 3);
        QVERIFY(!rows.item(folded).expanded);
        // A file in a folded group has no row, so callers must expect -1 for a file that is in the
        // library.
        QCOMPARE(rows.rowOfFile(QStringLiteral("/library/b.ipsw")), -1);

        // Only a folded group's rows go or come back, in place even below another folded
        // group, and the rows are then those of a model made afresh with the same folds.
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        rows.setExpanded(QStringLiteral("iPad13,1"), false);
        QCOMPARE(removed.size(), 1);
        // rowsRemoved carries the parent, the first row and the last row. The iPad group has one
        // file, directly below its header, so both rows are the same.
        QCOMPARE(removed.first().at(1).toInt(), ipad + 1);
        QCOMPARE(removed.first().at(2).toInt(), ipad + 1);
        rows.setExpanded(QStringLiteral("iPhone15,2"), true);
        QCOMPARE(inserted.size(), 1);
        // "iphone" was read before anything was folded. Folding the iPad group has since moved
        // that header up by one, so its files now start at the old header row: with the header at
        // 2, it moves to 1 and the files return at rows 2 to 4.
        QCOMPARE(inserted.first().at(1).toInt(), iphone);
        QCOMPARE(inserted.first().at(2).toInt(), iphone + 2);
        // A reset would make a view drop its selection and current index, so folding has to work
        // with row changes alone.
        QCOMPARE(resets.size(), 0);
        LibraryModel fresh;
        // Folded before there is any content: the model must remember the fold for a group it does
        // not know yet.
        fresh.setExpanded(QStringLiteral("iPad13,1"), false);
        fresh.setContent(content);
        // Turns the rows into text, headers with their fold state and files with their unsigned
        // mark, so that two models can be compared in one step.
        const auto shownRows = [](const LibraryModel& model) {
            QStringList shown;
            for (const LibraryItem& item : model.items()) {
                shown.append(item.kind == LibraryItem::Kind::header
                                 ? QStringLiteral("%1 %2").arg(item.groupID, item.expanded ? "open" : "folded")
                                 : QStringLiteral("%1 %2").arg(item.record->fileName).arg(item.isUnsigned));
            }
            return shown;
        };
        QCOMPARE(shownRows(rows), shownRows(fresh));
        // The comparison would also pass if both models had lost the unsigned marks, so one mark
        // is checked by itself after the group was folded and unfolded.
        QVERIFY(shownRows(rows).contains(QStringLiteral("c.ipsw 1")));
    }

    void rowsFollowTheShownRecordsAndUnsignedNames()
    {
        // One shared list shown through indices, as the page does; the unsigned marks are
        // kept for the same list only while the unsigned names stay the same.
        LibraryModel rows;
        LibraryContent content;
        content.records = {libraryRecord(QStringLiteral("a.ipsw"), QStringLiteral("iPhone15,2")),
                           libraryRecord(QStringLiteral("b.ipsw"), QStringLiteral("iPhone15,2")),
                           libraryRecord(QStringLiteral("c.ipsw"), QStringLiteral("iPad13,1"))};
        // The indices choose and order at once: {2, 0} shows c.ipsw and then a.ipsw, and leaves
        // b.ipsw out.
        content.shown = QList<qsizetype>{2, 0};
        content.unsignedFileNames = {QStringLiteral("c.ipsw")};
        rows.setContent(content);
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(rows.item(0).record->fileName, QStringLiteral("c.ipsw"));
        QVERIFY(rows.item(0).isUnsigned);
        QVERIFY(!rows.item(1).isUnsigned);
        // The content can resolve its own indices, and must give the same records as the model
        // does.
        QCOMPARE(content.shownRecords().size(), 2);
        QCOMPARE(content.shownRecords().first().fileName, QStringLiteral("c.ipsw"));

        content.shown = QList<qsizetype>{0, 1, 2};
        // The records are the same list as before and only the names differ, so marks remembered
        // for that list would be out of date: a.ipsw must gain its mark and c.ipsw must lose it.
        content.unsignedFileNames = {QStringLiteral("a.ipsw")};
        content.groupedByDevice = true;
        rows.setContent(content);
        const int phones = rows.rowOfGroup(QStringLiteral("iPhone15,2"));
        // One of the two iPhone files is unsigned, so the group's count has to follow the new
        // names too.
        QCOMPARE(rows.item(phones).unsignedCount, 1);
        QVERIFY(rows.item(rows.rowOfFile(QStringLiteral("/library/a.ipsw"))).isUnsigned);
        QVERIFY(!rows.item(rows.rowOfFile(QStringLiteral("/library/c.ipsw"))).isUnsigned);
    }

    // --- The page -----------------------------------------------------------------------------

    void auditPanelFollowsTheRun()
    {
        using AuditDisplay = LibraryAuditDisplay;
        // The display is computed from plain inputs without a widget. The inputs are changed step
        // by step, so what is set in one stage carries over to the next.
        AuditDisplay::Inputs inputs;
        inputs.fileCount = 12;
        AuditDisplay shown = AuditDisplay::make(inputs);
        // Before a run the button names the number of files, and no results are listed.
        QCOMPARE(shown.buttonTitle, QStringLiteral("library.audit.start 12"));
        QCOMPARE(shown.status, QStringLiteral("library.audit.never_run"));
        QVERIFY(shown.results.isEmpty());

        // Running without a file yet: an em dash, the first file's number, a bar at 0.
        inputs.isRunning = true;
        inputs.totalCount = 12;
        shown = AuditDisplay::make(inputs);
        QCOMPARE(shown.buttonTitle, QStringLiteral("library.audit.cancel"));
        QCOMPARE(shown.status, QStringLiteral("library.audit.running \u2014 1 12"));
        // Nothing is finished yet, so the bar stands at 0 although the text already speaks of file
        // 1.
        QCOMPARE(shown.progress, 0.0);

        // Cancelled after 5: the headline counts 5.
        inputs.isRunning = false;
        // The total stays at 12 from the run, so a headline of 5 shows that the finished files are
        // counted.
        inputs.completedCount = 5;
        LibraryAuditSummary summary;
        summary.verified = 5;
        summary.wasCancelled = true;
        inputs.summary = summary;
        shown = AuditDisplay::make(inputs);
        QCOMPARE(shown.results.size(), 1);
        QCOMPARE(shown.results.first().text, QStringLiteral("library.audit.result.cancelled 5"));

        // One size mismatch: no headline, the problems line and one red row with both sizes.
        summary = {};
        // The summary was emptied first, which also clears the cancelled mark; otherwise the
        // headline of the last stage would stay.
        summary.verified = 11;
        summary.problems = 1;
        inputs.summary = summary;
        inputs.completedCount = 12;
        LibraryAuditFinding finding;
        finding.fileName = QStringLiteral("bad.ipsw");
        finding.outcome = LibraryAuditFinding::Outcome::sizeMismatch(2000, 1000);
        inputs.problemFindings = {finding};
        shown = AuditDisplay::make(inputs);
        // A run with problems gives one result line, without a line for the 11 good files beside
        // it.
        QCOMPARE(shown.results.size(), 1);
        QCOMPARE(shown.results.first().text, QStringLiteral("library.audit.result.problems 1"));
        QCOMPARE(shown.problems.size(), 1);
        QCOMPARE(shown.problems.first().tone, AuditDisplay::Tone::red);
        LockedByteCountFormatter& bytes = FirmwareStorage::byteCountFormatter();
        // The two sizes appear in the order in which the outcome was given them, 2000 and then
        // 1000.
        QCOMPARE(shown.problems.first().detail,
                 QStringLiteral("library.audit.outcome.size %1 %2").arg(bytes.string(2000), bytes.string(1000)));
    }

    void contextMenuItems()
    {
        LibraryPageRig rig;
        IPSWViewModel& model = rig.fixture.model();
        // A Mac by file name and by identifier, and below it is also the one with an update, so
        // its menu shows the longest form.
        const LocalFirmwareRecord mac =
            libraryRecord(QStringLiteral("UniversalMac_14.4_Restore.ipsw"), QStringLiteral("Mac15,3"));
        const LocalFirmwareRecord phone = libraryRecord(QStringLiteral("p.ipsw"), QStringLiteral("iPhone15,2"));
        model.setDownloadedFirmware({mac, phone});
        model.setFirmwareUpdatesAvailable({updateFor(QStringLiteral("Mac15,3"))});
        // The last entry's wording depends on the delete mode, so the mode is set instead of
        // relying on the default.
        rig.fixture.settings().setDeleteMode(DeleteMode::trash);
        const auto texts = [&](const LocalFirmwareRecord& record) {
            // Made without a parent, so the unique_ptr is its owner and frees it after each call.
            std::unique_ptr<QMenu> menu(rig.page->makeContextMenu(record, nullptr));
            QStringList items;
            // Separators are written as "-", so the grouping is checked along with the entries.
            for (QAction* action : menu->actions())
                items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            return items;
        };
        QCOMPARE(texts(mac),
                 (QStringList{"premium.library.update", "-", "companion.open_with_firmware", "download.show_in_finder",
                              "context.copy_path", "-", "context.move_to_trash"}));
        // Without an update its separator goes as well, so the menu does not start with a line;
        // and the companion entry is kept for Mac files.
        QCOMPARE(texts(phone),
                 (QStringList{"download.show_in_finder", "context.copy_path", "-", "context.move_to_trash"}));
    }

    void storagePanelAndPresentation()
    {
        LibraryPageRig rig;
        IPSWViewModel& model = rig.fixture.model();
        AppSettings& settings = rig.fixture.settings();
        auto* storage = static_cast<LibraryStoragePanel*>(rig.page->storagePanel());
        // The budget is switched off before the size is set, so 12 GB in use still gives no label.
        settings.setLibraryBudgetBytes(0);
        model.setLibraryTotalBytes(12 * gigabyte);
        // The page is not on screen in this test, so the checks use isHidden, which reflects an
        // explicit hide.
        QVERIFY(storage->budgetLabel()->isHidden());
        QVERIFY(storage->unsignedList()->isHidden());
        QVERIFY(storage->auditPanel()->isHidden()); // an empty library

        settings.setLibraryBudgetBytes(10 * gigabyte);
        QVERIFY(!storage->budgetLabel()->isHidden());
        // Just the key is compared, as the formatted sizes that follow it are covered by the
        // budget table.
        QVERIFY(storage->budgetLabel()->text().startsWith(QStringLiteral("library.budget.over ")));
        UnsignedLocalFirmware entry;
        entry.fileName = QStringLiteral("old.ipsw");
        entry.deviceName = QStringLiteral("iPhone X");
        // The unsigned list arrives before the files themselves; the panels have to be right once
        // both are there.
        model.setUnsignedLocalFirmware({entry});
        model.setDownloadedFirmware({libraryRecord(QStringLiteral("old.ipsw"), QStringLiteral("iPhone10,3"))});
        QVERIFY(!storage->unsignedList()->isHidden());
        QVERIFY(!storage->auditPanel()->isHidden());

        // The presentation follows the setting; the view keeps its delegate.
        settings.setLibraryPresentation(CatalogPresentation::list);
        // Both directions are tried, so the check cannot pass just because the default happens to
        // match.
        QCOMPARE(rig.page->view()->libraryDelegate()->presentation(), CatalogPresentation::list);
        settings.setLibraryPresentation(CatalogPresentation::grid);
        QCOMPARE(rig.page->view()->libraryDelegate()->presentation(), CatalogPresentation::grid);
    }

    void watchingOwnedDevicesAddsEachOnce()
    {
        LibraryPageRig rig;
        // One device is already watched, two are new and one file has no identifier: the result
        // must keep the first, add the two and take nothing from the last.
        rig.fixture.settings().setWatchedDeviceIdentifiers({QStringLiteral("iPad13,1")});
        rig.fixture.model().setDownloadedFirmware(
            {libraryRecord(QStringLiteral("a.ipsw"), QStringLiteral("iPad13,1")),
             libraryRecord(QStringLiteral("b.ipsw"), QStringLiteral("iPhone15,2")),
             libraryRecord(QStringLiteral("c.ipsw"), QStringLiteral("Mac15,3")),
             libraryRecord(QStringLiteral("loose.ipsw"))});
        // The expected set has three entries, so the loose file has not added an empty identifier.
        rig.page->watchOwnedDevices();
        QCOMPARE(rig.fixture.settings().watchedDeviceIdentifiers(),
                 (QSet<QString>{"iPad13,1", "iPhone15,2", "Mac15,3"}));
    }

    void searchAppliesAfterTheQuietTime()
    {
        LibraryPageRig rig;
        rig.fixture.model().setDownloadedFirmware(
            {libraryRecord(QStringLiteral("iPad_a.ipsw"), QStringLiteral("iPad13,1")),
             libraryRecord(QStringLiteral("iPhone_b.ipsw"), QStringLiteral("iPhone15,2"))});
        FirmwareLibraryWorkspace& page = *rig.page;
        // Four changes, each followed by 100 ms. That is 400 ms in all, longer than the quiet time
        // of 220 ms, so the search can still be pending only if each change starts the wait again.
        for (const char* typed : {"i", "ip", "ipa", "ipad"}) {
            page.setSearchText(QString::fromLatin1(typed));
            rig.scheduler->advance(std::chrono::milliseconds(100));
        }
        QCOMPARE(shownFileNames(page).size(), 2);
        // 100 ms have passed since the last letter, so this makes 219, one short of the quiet
        // time; the single millisecond after it completes the 220.
        rig.scheduler->advance(std::chrono::milliseconds(119));
        QCOMPARE(shownFileNames(page).size(), 2);
        rig.scheduler->advance(std::chrono::milliseconds(1));
        // "ipad" finds iPad_a.ipsw, so the match ignores case.
        QCOMPARE(shownFileNames(page), QStringList{QStringLiteral("iPad_a.ipsw")});
        QCOMPARE(page.countLabel(), QStringLiteral("library.count.filtered 1 2"));

        // Clearing applies at once.
        page.setSearchText(QString());
        // No time is advanced before this check, so an empty search takes effect without the wait.
        QCOMPARE(shownFileNames(page).size(), 2);
        QCOMPARE(page.countLabel(), QStringLiteral("library.count 2"));
    }

    void aPageBuiltWithASearchShowsEverythingFirst()
    {
        LibraryPageRig rig(QStringLiteral("ipad"));
        // The files arrive after the search was set; until its wait is over, they are all shown
        // unfiltered.
        rig.fixture.model().setDownloadedFirmware(
            {libraryRecord(QStringLiteral("iPad_a.ipsw"), QStringLiteral("iPad13,1")),
             libraryRecord(QStringLiteral("iPhone_b.ipsw"), QStringLiteral("iPhone15,2"))});
        QCOMPARE(shownFileNames(*rig.page).size(), 2);
        // 219 ms and then 1 more: a search given at construction waits the same 220 ms as one that
        // is typed.
        rig.scheduler->advance(std::chrono::milliseconds(219));
        QCOMPARE(shownFileNames(*rig.page).size(), 2);
        rig.scheduler->advance(std::chrono::milliseconds(1));
        QCOMPARE(shownFileNames(*rig.page).size(), 1);
    }

    void trashAsksUnlessConfirmationIsOffForTheTrash()
    {
        LibraryPageRig rig;
        AppSettings& settings = rig.fixture.settings();
        FirmwareLibraryWorkspace& page = *rig.page;
        const LocalFirmwareRecord record = libraryRecord(QStringLiteral("x.ipsw"));

        // The one combination that deletes without asking: confirmation switched off and the trash
        // as the target.
        settings.setConfirmDestructiveActions(false);
        settings.setDeleteMode(DeleteMode::trash);
        page.requestTrash(record);
        QCOMPARE(rig.deleted, QStringList{QStringLiteral("x.ipsw")});
        QVERIFY(!page.trashConfirmation());

        // Permanent always asks, naming the file; switching the mode while open changes the
        // button and the message.
        rig.deleted.clear();
        // Confirmation is still switched off here, so the question is caused by the permanent mode
        // alone.
        settings.setDeleteMode(DeleteMode::permanent);
        page.requestTrash(record);
        QVERIFY(rig.deleted.isEmpty());
        // A guarded pointer, because the page owns the box and the test goes on after it has been
        // closed.
        QPointer<QMessageBox> box = page.trashConfirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("premium.library.delete.title"));
        QCOMPARE(box->informativeText(), QStringLiteral("premium.library.delete.message x.ipsw"));
        // Found by its role and not by its text, as the text is about to change.
        QAbstractButton* confirm = WorkspacesFixture::dialogButton(box, QMessageBox::DestructiveRole);
        QCOMPARE(confirm->text(), QStringLiteral("settings.delete.permanent"));
        // The button and the message follow the setting while the box is open, so what is read
        // always matches what a click would do.
        settings.setDeleteMode(DeleteMode::trash);
        QCOMPARE(confirm->text(), QStringLiteral("context.move_to_trash"));
        QCOMPARE(box->informativeText(), QStringLiteral("premium.library.trash.message.named x.ipsw"));
        confirm->click();
        QCOMPARE(rig.deleted, QStringList{QStringLiteral("x.ipsw")});
        // Confirming must also clear the pending record, or it would remain set for a file that
        // has already been handed on for deletion.
        QVERIFY(!page.recordPendingTrash());

        // Escape clears the pending record without deleting.
        rig.deleted.clear();
        // The mode is still the trash, so this is the other half of the rule: with confirmation
        // on, the trash asks too.
        settings.setConfirmDestructiveActions(true);
        page.requestTrash(record);
        box = page.trashConfirmation();
        QVERIFY(page.recordPendingTrash());
        QTest::keyClick(box, Qt::Key_Escape);
        // Polled, because closing the box may be finished through the event loop.
        QTRY_VERIFY(!page.recordPendingTrash());
        QVERIFY(rig.deleted.isEmpty());
    }

    void filterChipsAndSort()
    {
        LibraryPageRig rig;
        IPSWViewModel& model = rig.fixture.model();
        FirmwareLibraryWorkspace& page = *rig.page;
        // Two devices but a single family, iPhone: a filter would have nothing to separate, so the
        // row stays hidden.
        model.setDownloadedFirmware({libraryRecord(QStringLiteral("p1.ipsw"), QStringLiteral("iPhone15,2")),
                                     libraryRecord(QStringLiteral("p2.ipsw"), QStringLiteral("iPhone15,3"))});
        QVERIFY(!page.showsFilterRow());
        QVERIFY(page.filterRow()->isHidden());

        // Equal counts: "iPad" before "iPhone".
        model.setDownloadedFirmware(
            {libraryRecord(QStringLiteral("p1.ipsw"), QStringLiteral("iPhone15,2"), {}, 500, 1),
             libraryRecord(QStringLiteral("a1.ipsw"), QStringLiteral("iPad13,1"), {}, 500, 3),
             libraryRecord(QStringLiteral("b1.ipsw"), QStringLiteral("iPad13,2"), {}, 900, 2),
             libraryRecord(QStringLiteral("p2.ipsw"), QStringLiteral("iPhone15,3"), {}, 100, 4)});
        // Two files per family, so the order of the families is decided by name. Sizes and days
        // are chosen for the sort checks further down.
        QVERIFY(page.showsFilterRow());
        QCOMPARE(page.families().at(0).first, QStringLiteral("iPad"));
        QCOMPARE(page.families().at(1).first, QStringLiteral("iPhone"));
        // One chip for all files and one for each of the two families, which puts iPhone at index
        // 2 below.
        QCOMPARE(page.chips().size(), 3);

        // The family chip filters; pressing it again returns to all.
        page.chips().at(2)->click();
        QCOMPARE(page.filter(), LibraryFilter::family(QStringLiteral("iPhone")));
        QVERIFY(page.chips().at(2)->isSelected());
        QCOMPARE(page.countLabel(), QStringLiteral("library.count.filtered 2 4"));
        // The chips are fetched from the page again for each step instead of being kept, so the
        // test does not depend on the page reusing them.
        page.chips().at(2)->click();
        QCOMPARE(page.filter(), LibraryFilter::all());

        // Newest first, then names A to Z, then newest first again.
        QCOMPARE(shownFileNames(page), (QStringList{"p2.ipsw", "a1.ipsw", "b1.ipsw", "p1.ipsw"}));
        // Choosing a key also sets its direction: names go up and dates go down, whatever the
        // direction was before.
        page.sortMenu()->chooseKey(QStringLiteral("name"));
        QVERIFY(page.sortAscending());
        page.sortMenu()->chooseKey(QStringLiteral("date"));
        QVERIFY(!page.sortAscending());
        // Equal sizes stay A to Z when descending.
        page.sortMenu()->chooseKey(QStringLiteral("size"));
        // Sizes 900, 500, 500 and 100. Reversing an ascending list would put p1.ipsw before
        // a1.ipsw, so the tie has to be settled apart from the direction.
        QCOMPARE(shownFileNames(page), (QStringList{"b1.ipsw", "a1.ipsw", "p1.ipsw", "p2.ipsw"}));
    }

    // The page sorts a library it has put in file-name order once by the key alone; the
    // result must be the library order's own, ties and all.
    void pageOrderIsTheLibraryOrder_data()
    {
        QTest::addColumn<LibrarySortKey>("key");
        QTest::addColumn<bool>("ascending");
        // Three keys in two directions make six rows, named for example "date up" if the key's
        // text is "date".
        for (const LibrarySortKey key : {LibrarySortKey::date, LibrarySortKey::name, LibrarySortKey::size}) {
            for (const bool ascending : {true, false}) {
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(
                    RawValues::text(key), ascending ? QStringLiteral("up") : QStringLiteral("down"))))
                    << key << ascending;
            }
        }
    }
    void pageOrderIsTheLibraryOrder()
    {
        QFETCH(LibrarySortKey, key);
        QFETCH(bool, ascending);
        LibraryPageRig rig;
        // Equal dates, sizes and names; file names that differ in case or by number only;
        // one file name twice (two folders); a record without a date.
        QList<LocalFirmwareRecord> records;
        // a.ipsw stands at positions 2 and 6, and A.ipsw differs from it by case alone; b10, B2
        // and b9 separate number-aware order from plain text order.
        const QStringList names = {QStringLiteral("b10.ipsw"), QStringLiteral("B2.ipsw"), QStringLiteral("a.ipsw"),
                                   QStringLiteral("A.ipsw"),   QStringLiteral("c.ipsw"),  QStringLiteral("b9.ipsw"),
                                   QStringLiteral("a.ipsw"),   QStringLiteral("Z.ipsw")};
        for (qsizetype i = 0; i < names.size(); ++i) {
            // Small remainders force ties: i % 2 gives the size (0 or 1000) and i % 3 the day (1
            // to 3). Where i % 3 is 0 the record has no identifier, so five of the eight belong to
            // the iPhone family.
            LocalFirmwareRecord record = libraryRecord(
                names.at(i), i % 3 ? std::optional(QStringLiteral("iPhone%1,1").arg(i % 2)) : std::nullopt,
                std::nullopt, 1000 * (i % 2), 1 + int(i % 3));
            // The position goes into the path, so the two files of the same name have different
            // ids.
            record.id = QStringLiteral("/library/%1/").arg(i) + record.fileName;
            if (i == 4)
                record.modifiedAt.reset();
            records << record;
        }
        rig.fixture.model().setDownloadedFirmware(records);
        rig.page->setSortKey(key);
        rig.page->setSortAscending(ascending);
        // Compared by id, because the file name could not tell the two a.ipsw records apart.
        const auto ids = [](const QList<LocalFirmwareRecord>& list) {
            QStringList made;
            for (const LocalFirmwareRecord& record : list)
                made << record.id;
            return made;
        };
        // The library's own sorting function is the reference, so a change of its rules needs no
        // change here.
        QCOMPARE(ids(rig.page->filteredRecords()), ids(sortedLibraryRecords(records, key, ascending)));
        // A filtered part keeps the same order.
        rig.page->toggleFilter(LibraryFilter::family(QStringLiteral("iPhone")));
        QList<LocalFirmwareRecord> phones;
        for (const LocalFirmwareRecord& record : std::as_const(records)) {
            // Every identifier made above is an iPhone, so having one is the same as passing the
            // family filter.
            if (record.deviceIdentifier)
                phones << record;
        }
        QCOMPARE(ids(rig.page->filteredRecords()), ids(sortedLibraryRecords(phones, key, ascending)));
    }

    void theLibraryScrollsWithThePageAlone_data()
    {
        QTest::addColumn<CatalogPresentation>("presentation");
        QTest::addColumn<LibraryGrouping>("grouping");
        QTest::newRow("grid") << CatalogPresentation::grid << LibraryGrouping::flat;
        QTest::newRow("list") << CatalogPresentation::list << LibraryGrouping::flat;
        QTest::newRow("by device") << CatalogPresentation::grid << LibraryGrouping::byDevice;
    }
    void theLibraryScrollsWithThePageAlone()
    {
        QFETCH(CatalogPresentation, presentation);
        QFETCH(LibraryGrouping, grouping);
        LibraryPageRig rig;
        rig.fixture.settings().setLibraryPresentation(presentation);
        rig.fixture.settings().setLibraryGrouping(grouping);
        QList<LocalFirmwareRecord> records;
        // Ten thousand files are far more than a window holds, which brings out nested scrolling
        // and painting outside the visible part. Numbers padded to five digits sort by name as
        // they count, and i % 40 gives 40 devices with 250 files each.
        for (int i = 0; i < 10'000; ++i) {
            records << libraryRecord(QStringLiteral("file-%1.ipsw").arg(i, 5, 10, QLatin1Char('0')),
                                     QStringLiteral("iPhone%1,1").arg(i % 40));
        }
        rig.fixture.model().setDownloadedFirmware(records);
        FirmwareLibraryWorkspace& page = *rig.page;
        page.resize(1040, 680);
        page.show();
        // Sizes, scroll ranges and painting are checked below, so the window has to be on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        LibraryView* view = page.view();
        QScrollBar* pageBar = page.page()->scrollArea()->verticalScrollBar();
        const QWidget* pageViewport = page.page()->scrollArea()->viewport();
        // The whole list is laid out (in batches) and the page scrolls over all of it.
        QTRY_VERIFY(view->contentHeight() > 300 * LibraryCellLayout::cardHeight / 10);
        // The view grows to the height of its content, so it has nothing left to scroll by itself.
        // This is polled because the layout arrives in batches.
        QTRY_COMPARE(view->height(), view->contentHeight());
        QTRY_COMPARE(shownVerticalScrollBars(page), QList<QScrollBar*>{pageBar});
        // Hiding the inner bar would not be enough: with any range left, the wheel and the keys
        // could still move the files inside the view.
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
        // The last file must lie fully inside the view, or no scrolling of the page could bring it
        // up.
        QVERIFY(view->visualRect(last).bottom() < view->height());

        // The wheel over the files moves the page's bar; the view never moves inside.
        QWheelEvent wheel(QPointF(200, 40), view->viewport()->mapToGlobal(QPointF(200, 40)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // As the window system delivers it, so that the application passes it on to the
        // parents when the view leaves it.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // An angle of -120 is one notch downwards. The event is sent to the view's viewport, where
        // the pointer would be, and must find its way from there to the page.
        QApplication::instance()->notify(view->viewport(), &wheel);
        QVERIFY(pageBar->value() > 0);
        QCOMPARE(view->verticalScrollBar()->value(), 0);

        // Half way down only the part in sight is painted.
        LibraryPaintRecorder recorder;
        // The filter sits on the view's viewport, which is as tall as the whole list, so a
        // careless update would show up as one huge rectangle.
        view->viewport()->installEventFilter(&recorder);
        pageBar->setValue(pageBar->maximum() / 2);
        // repaint works at once, unlike update, so the rectangles are recorded when the next line
        // reads them.
        page.page()->scrollArea()->viewport()->repaint();
        QVERIFY(!recorder.rects.isEmpty());
        for (const QRect& rect : std::as_const(recorder.rects))
            QVERIFY2(rect.height() <= pageViewport->height(), qPrintable(QString::number(rect.height())));

        // Keys move through the files and the page follows: End shows the last, Page Up
        // goes back about one screen (not to the top) and keeps its file in sight.
        const auto shownInPage = [&](const QModelIndex& index) {
            // The view's viewport is taller than the window, so the rectangle is carried over to
            // the page's viewport; the file counts as shown if it lies there completely.
            const QRect rect(view->viewport()->mapTo(pageViewport, view->visualRect(index).topLeft()),
                             view->visualRect(index).size());
            return pageViewport->rect().contains(rect);
        };
        // Key events act on the current file, so focus and a known starting row are set first.
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(view->currentIndex(), last);
        QVERIFY(shownInPage(last));
        QTest::keyClick(view, Qt::Key_PageUp);
        QVERIFY(view->currentIndex().row() < last.row());
        // Since the view is as tall as the whole list, a page step taken from its own height would
        // jump to the top. The step has to come from the page's visible height, far less than 200
        // rows here.
        QVERIFY(view->currentIndex().row() > last.row() - 200);
        QVERIFY(shownInPage(view->currentIndex()));
        QTest::keyClick(view, Qt::Key_Home);
        // Home has to bring the page itself back to its very start, not merely the first file into
        // view.
        QCOMPARE(pageBar->value(), 0);
    }

    void statesAndFileActions()
    {
        LibraryPageRig rig;
        IPSWViewModel& model = rig.fixture.model();
        FirmwareLibraryWorkspace& page = *rig.page;
        // The page already exists, so each change of the model has to switch the visible state by
        // itself.
        model.setIsScanningLibrary(true);
        QCOMPARE(page.states()->currentWidget(), page.scanningState());
        // Access is denied before the scan ends, so the page goes from scanning to no-access
        // without an empty library in between.
        model.setLibraryAccessDenied(true);
        model.setIsScanningLibrary(false);
        // QCOMPARE needs both sides to have the same type, hence the casts to QWidget.
        QCOMPARE(page.states()->currentWidget(), static_cast<QWidget*>(page.noAccessState()));
        model.setLibraryAccessDenied(false);
        QCOMPARE(page.states()->currentWidget(), static_cast<QWidget*>(page.emptyState()));

        const LocalFirmwareRecord mac = libraryRecord(QStringLiteral("UniversalMac_14.4_Restore.ipsw"));
        model.setDownloadedFirmware({mac});
        QCOMPARE(page.states()->currentWidget(), static_cast<QWidget*>(page.view()));

        page.copyPath(mac);
        // The recorder notes the operation and its path, and the path is the record's id.
        QCOMPARE(rig.fixture.operations.calls.last(), QStringLiteral("copy /library/UniversalMac_14.4_Restore.ipsw"));
        // No genuine companion: the file cannot be handed over, one beep.
        page.openInCompanion(mac);
        QCOMPARE(rig.companion.alert.beeps, 1);

        // An update: the card offers it and its action queues the device.
        const LocalFirmwareRecord phone = libraryRecord(QStringLiteral("p.ipsw"), QStringLiteral("iPhone15,2"));
        model.setDownloadedFirmware({phone});
        // Matched through the identifier: the file itself says nothing about a newer version.
        model.setFirmwareUpdatesAvailable({updateFor(QStringLiteral("iPhone15,2"))});
        QCOMPARE(model.firmwareUpdatesAvailable().size(), 1);
        const LibraryItem& item = page.libraryModel()->item(page.libraryModel()->rowOfFile(phone.id));
        QVERIFY(item.hasUpdateAction);
        QCOMPARE(item.update->latest, QStringLiteral("17.4"));
        page.downloadUpdate(phone);
        // What is queued is the device, iPhone15,2, and not the file p.ipsw.
        QCOMPARE(rig.fixture.operations.calls.last(), QStringLiteral("enqueue iPhone15,2"));
    }
};

// The moc output follows the class because Q_OBJECT is used in this source file.
VELTRANE_TEST_MAIN(LibraryPageTest)
#include "tst_librarypage.moc"
