/*
 * Checks a download card from its task to its layout: the actions, menu and selection check for
 * each state, the wording of progress and time left, and what is placed at a given width. The
 * tasks are built in memory by cardTask, turned into cards by DownloadTaskCard::forTask and then
 * read directly or passed through layoutDownloadCard, whose result is plain data to inspect. Key
 * echo is switched on once for the class, so most expected texts are translation keys, some
 * followed by their arguments. The closing tests cover card equality and how DownloadCardListModel
 * turns it into change signals.
 */
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/DownloadCardListModel.h"
#include "Workspaces/DownloadTaskCard.h"
#include "Workspaces/DownloadTaskCardLayout.h"
#include "Workspaces/TransferText.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

IPSWDevice cardDevice(const QString& identifier = QStringLiteral("iPhone15,2"),
                      const QString& name = QStringLiteral("iPhone 14 Pro"))
{
    IPSWDevice device;
    device.identifier = identifier;
    device.name = name;
    return device;
}

// The defaults matter to the tests that change one field: a first attempt shows no attempt text,
// the size keeps a dash out of the metadata row, and the empty url keeps the copy address entry
// out of the menu.
DeviceDownloadTask cardTask(const DownloadState& state, const QString& url = QString())
{
    DeviceDownloadTask task;
    task.device = cardDevice();
    task.id = task.device.identifier;
    task.state = state;
    task.firmware.version = QStringLiteral("17.4");
    task.firmware.buildid = QStringLiteral("21E219");
    task.firmware.url = url;
    task.firmware.filesize = 6'400'000'000;
    task.attemptCount = 1;
    return task;
}

// Any name not listed gives idle, which the "idle" row relies on. A new state therefore needs its
// own line here before a data row can use it, or that row would test idle.
DownloadState stateNamed(const QString& name)
{
    if (name == u"downloading")
        return DownloadState::downloading(0.5);
    if (name == u"queued")
        return DownloadState::queued();
    if (name == u"paused")
        return DownloadState::paused();
    if (name == u"verifying")
        return DownloadState::verifying();
    if (name == u"completed")
        return DownloadState::completed(
            QUrl::fromLocalFile(QStringLiteral("/tmp/iPhone15,2_17.4_21E219_Restore.ipsw")));
    if (name == u"failed")
        return DownloadState::failed(QStringLiteral("The digest did not match."));
    return DownloadState::idle();
}

// The menu in a compact notation: "key" per action, "-" per divider, "=key" for a text.
QString menuNotation(const DownloadTaskCard& card)
{
    QStringList parts;
    for (const DownloadCardMenuItem& item : card.menuItems()) {
        switch (item.kind) {
        case DownloadCardMenuItem::Kind::divider: parts << QStringLiteral("-"); break;
        // The leading "=" tells a plain text from an action, so the locked notice of a verifying
        // card cannot pass for something to click.
        case DownloadCardMenuItem::Kind::text: parts << QLatin1Char('=') + item.key; break;
        case DownloadCardMenuItem::Kind::action:
            // A destructive action gets a trailing "!", as in "download.remove!". Order, dividers
            // and this mark are thus all compared in one string.
            parts << item.key + (item.destructive ? QStringLiteral("!") : QString());
            break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

// Gives the texts as a list, so contains() on the result matches a whole text and not a part of
// one. The string from menuNotation differs: there contains() finds any substring.
QStringList layoutTexts(const DownloadTaskCard& card, bool details, int width = 900)
{
    QStringList texts;
    for (const CardText& text : layoutDownloadCard(card, {InterfaceDensity::balanced, details}, width).texts)
        texts << text.text;
    return texts;
}

DownloadProgressDetails progressSample(qint64 written, qint64 total, double rate)
{
    DownloadProgressDetails details;
    details.bytesWritten = written;
    details.totalBytesExpected = total;
    // The guard avoids a division by zero when the total is unknown or 0. The fraction is not
    // clamped: 600 written of 500 gives 1.2.
    details.fractionCompleted = total > 0 ? double(written) / double(total) : 0;
    details.bytesPerSecond = rate;
    return details;
}

} // namespace

class DownloadTaskCardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. An echoed key can carry its arguments, as in
    // "premium.transfer.percent 25".
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void actionsFollowTheState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<bool>("selectable");
        QTest::addColumn<QString>("menu");
        // The copy address entry appears only for a task with a usable URL, so
        // actionsFollowTheState passes one to cardTask. The leading "-" is the divider between the
        // state's own actions and the copy group.
        const QString common = QStringLiteral("- context.copy_identifier context.copy_download_url");
        const QString removal = QStringLiteral(" - download.remove!");
        QTest::newRow("downloading") << "downloading" << "download.action.pause" << true
                                     << "download.pause download.cancel! " + common + removal;
        QTest::newRow("queued") << "queued" << "download.action.pause" << true
                                << "download.pause download.cancel! " + common + removal;
        QTest::newRow("paused") << "paused" << "download.action.resume" << true
                                << "download.resume download.cancel! " + common + removal;
        QTest::newRow("failed") << "failed" << "download.action.retry" << true
                                << "download.action.retry " + common + removal;
        // Button and menu use different keys for an idle card, download.action.download and
        // download.action.start, so neither column can be derived from the other.
        QTest::newRow("idle") << "idle" << "download.action.download" << true
                              << "download.action.start " + common + removal;
        QTest::newRow("completed") << "completed" << "download.show_in_finder" << true
                                   << "download.show_in_finder download.action.redownload " + common + removal;
        // Verifying: a spinner instead of a button, no selection and nothing that removes.
        QTest::newRow("verifying") << "verifying" << "" << false << "=premium.transfer.verification_locked " + common;
    }
    void actionsFollowTheState()
    {
        QFETCH(QString, state);
        QFETCH(QString, primary);
        QFETCH(bool, selectable);
        QFETCH(QString, menu);
        const DeviceDownloadTask task =
            cardTask(stateNamed(state), QStringLiteral("https://updates.cdn-apple.com/a.ipsw"));
        // The last argument permits the selection check, but the state can still withhold it: a
        // verifying card shows none although true is passed here.
        const DownloadTaskCard card = DownloadTaskCard::forTask(task, false, true);
        // A card without a primary action is compared as an empty string, which is what the
        // verifying row expects.
        QCOMPARE(card.primaryAction() ? card.primaryAction()->key : QString(), primary);
        QCOMPARE(card.showsSelectionCheck(), selectable);
        QCOMPARE(menuNotation(card), menu);
        const DownloadCardLayout layout = layoutDownloadCard(card, {}, 900);
        // The layout has to agree with the card: a place for the check only if it is shown, and
        // either a button or a spinner, never both and never neither.
        QCOMPARE(layout.selection.has_value(), selectable);
        QCOMPARE(layout.primary.has_value(), !primary.isEmpty());
        QCOMPARE(layout.spinner.has_value(), primary.isEmpty());
        // The overview's cards never offer the check.
        QVERIFY(!DownloadTaskCard::forTask(task, false, false).showsSelectionCheck());
    }

    void copyAddressOnlyForAParsableURL_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("offered");
        QTest::newRow("https") << "https://updates.cdn-apple.com/2024/iPhone_17.4_Restore.ipsw" << true;
        QTest::newRow("empty") << "" << false;
        // A tolerant QUrl parse takes these words as a relative path, so parsing without an error
        // is not reason enough to offer the entry.
        QTest::newRow("words") << "not an address" << false;
        // The bracket of the IPv6 host is never closed, so the address has a scheme but no valid
        // host.
        QTest::newRow("broken host") << "https://[::1/x.ipsw" << false;
    }
    void copyAddressOnlyForAParsableURL()
    {
        QFETCH(QString, url);
        QFETCH(bool, offered);
        const DownloadTaskCard card = DownloadTaskCard::forTask(cardTask(DownloadState::queued(), url), false, true);
        QCOMPARE(menuNotation(card).contains(QStringLiteral("context.copy_download_url")), offered);
        // Without a task there is nothing to copy but the identifier.
        DownloadTaskCard bare = card;
        // The https row gives this check its weight: its card did offer the address, and taking
        // away the task alone must remove the entry.
        bare.task.reset();
        QVERIFY(!menuNotation(bare).contains(QStringLiteral("context.copy_download_url")));
    }

    void percentagesAreClampedAndTruncated_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("percent");
        // Truncated, not rounded: 0.426 is 42.6 percent and reads 42, where rounding would give
        // 43. In the same way 0.999 does not yet read 100.
        QTest::newRow("0.426") << 0.426 << 42;
        QTest::newRow("0.999") << 0.999 << 99;
        // NaN fails every ordered comparison, so a clamp built from < and > can let it through,
        // and converting it to int is undefined. It has to be caught separately and reads 0, while
        // positive infinity clamps to 100.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0;
        QTest::newRow("1.3") << 1.3 << 100;
        QTest::newRow("negative") << -0.2 << 0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 100;
    }
    void percentagesAreClampedAndTruncated()
    {
        QFETCH(double, fraction);
        QFETCH(int, percent);
        QCOMPARE(TransferText::percentValue(fraction), percent);
        const DownloadTaskCard card =
            DownloadTaskCard::forTask(cardTask(DownloadState::downloading(fraction)), false, true);
        // The spoken label must use the same clamped number as the visible text, so a fraction of
        // 1.3 ends in ", 100%".
        QVERIFY2(card.accessibilityLabel().endsWith(QStringLiteral(", %1%").arg(percent)),
                 qPrintable(card.accessibilityLabel()));
        const DownloadCardLayout layout = layoutDownloadCard(card, {}, 900);
        QVERIFY(layout.bar);
        // Both comparisons are false for NaN, so this also fails if a NaN fraction reaches the
        // bar.
        QVERIFY(layout.barFraction >= 0 && layout.barFraction <= 1);
    }

    void timeRemainingAndSpeed_data()
    {
        QTest::addColumn<qint64>("written");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("remaining");
        // 125'000 bytes at 1000 bytes a second are 125 seconds, which is 2 minutes and 5 seconds.
        QTest::newRow("125 s") << qint64(0) << qint64(125'000) << 1000.0
                               << "premium.transfer.time.minutes 2, premium.transfer.time.seconds 5";
        QTest::newRow("59 s") << qint64(0) << qint64(59'000) << 1000.0 << "premium.transfer.time.seconds 59";
        // Exactly one hour: the minutes are zero and are left out instead of reading "0 minutes".
        QTest::newRow("3600 s") << qint64(0) << qint64(3'600'000) << 1000.0 << "premium.transfer.time.hours 1";
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds. Only the two largest units are kept,
        // so the 5 seconds are dropped.
        QTest::newRow("3725 s") << qint64(0) << qint64(3'725'000) << 1000.0
                                << "premium.transfer.time.hours 1, premium.transfer.time.minutes 2";
        // With nothing left to write the text is a dash, not 0 seconds. The next row has 100 bytes
        // more than expected, where the plain difference would be negative.
        QTest::newRow("all written") << qint64(500) << qint64(500) << 1000.0 << "\u2014";
        QTest::newRow("more than expected") << qint64(600) << qint64(500) << 1000.0 << "\u2014";
        // A rate of 0 would mean dividing by zero, so no time is given.
        QTest::newRow("no rate") << qint64(0) << qint64(500) << 0.0 << "\u2014";
    }
    void timeRemainingAndSpeed()
    {
        QFETCH(qint64, written);
        QFETCH(qint64, total);
        QFETCH(double, rate);
        QFETCH(QString, remaining);
        const DownloadProgressDetails details = progressSample(written, total, rate);
        QCOMPARE(TransferText::timeRemainingText(details), remaining);
        // The speed is a dash exactly when there is no positive rate. Written as !(rate > 0), the
        // condition would count a NaN rate as none too.
        QCOMPARE(details.speedText() == QStringLiteral("\u2014"), !(rate > 0));
        // Does not depend on the row: an infinite duration has no hours or minutes to split into.
        QCOMPARE(TransferText::durationText(std::numeric_limits<double>::infinity()), QStringLiteral("\u2014"));
    }

    void detailsSettingDecidesWhatARunningCardShows()
    {
        DeviceDownloadTask task = cardTask(DownloadState::downloading(0.25));
        // The sample agrees with the state: 1.6 of 6.4 billion bytes is the 0.25 given above. The
        // remaining 4.8 billion bytes at 20 million a second take 240 seconds.
        task.progressDetails = progressSample(1'600'000'000, 6'400'000'000, 20'000'000);
        const DownloadTaskCard card = DownloadTaskCard::forTask(task, false, true);
        const QString percent = QStringLiteral("premium.transfer.percent 25");
        // Off: the bar and the percentage, nothing else below the header.
        QStringList off = layoutTexts(card, false);
        QVERIFY(off.contains(percent));
        // The build number belongs to the metadata row, so its absence stands for the whole row
        // being left out.
        QVERIFY(!off.contains(QStringLiteral("21E219")));
        QVERIFY(!off.contains(task.progressDetails->speedText()));
        QVERIFY(layoutDownloadCard(card, {InterfaceDensity::balanced, false}, 900).bar);
        // On: the metadata row, bytes, speed and time left.
        const QStringList on = layoutTexts(card, true);
        QVERIFY(on.contains(QStringLiteral("21E219")));
        QVERIFY(on.contains(task.progressDetails->speedText()));
        // The expected bytes and time come from the same functions the card's wording is tested
        // with, so this checks that they are placed and not how they read.
        QVERIFY(on.contains(TransferText::byteText(*task.progressDetails)));
        QVERIFY(on.contains(TransferText::timeRemainingText(*task.progressDetails)));
        // On, but no sample yet: the percentage stands alone.
        task.progressDetails.reset();
        const QStringList waiting = layoutTexts(DownloadTaskCard::forTask(task, false, true), true);
        QVERIFY(waiting.contains(percent));
        // No dash may stand in for the missing speed or time. The check works only because
        // cardTask sets a file size: with details on, a missing size shows a dash of its own.
        QVERIFY(!waiting.contains(QStringLiteral("\u2014")));
        // A narrow card puts the rate under the percentage instead of cutting it.
        task.progressDetails = progressSample(1'600'000'000, 6'400'000'000, 20'000'000);
        const DownloadCardLayout narrow = layoutDownloadCard(DownloadTaskCard::forTask(task, false, true), {}, 300);
        const DownloadCardLayout wide = layoutDownloadCard(DownloadTaskCard::forTask(task, false, true), {}, 900);
        // The rate moved to a line of its own has to add height, so a narrow card that merely cut
        // the text would fail here.
        QVERIFY(narrow.height > wide.height);
        // Each text must either fit the width of its rectangle or be allowed to wrap, so none is
        // cut off at 300 pixels.
        for (const CardText& text : narrow.texts)
            QVERIFY2(text.needed.width() <= text.rect.width() || text.flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere),
                     qPrintable(text.text));
    }

    void metadataRow_data()
    {
        QTest::addColumn<qint64>("attempts");
        QTest::addColumn<bool>("sized");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // A first attempt is the normal case and is not mentioned, and an unsigned build gets no
        // label at all. The next row turns both on.
        QTest::newRow("first attempt") << qint64(1) << true << false << QStringList{"iOS 17.4", "21E219"}
                                       << QStringList{"premium.transfer.attempt_format", "download.signed"};
        QTest::newRow("second attempt, signed")
            << qint64(2) << true << true << QStringList{"premium.transfer.attempt_format", "download.signed"}
            << QStringList{};
        // The size is shown as a dash when unknown, instead of being left out of the row.
        QTest::newRow("no size") << qint64(1) << false << false << QStringList{"\u2014"} << QStringList{};
    }
    void metadataRow()
    {
        QFETCH(qint64, attempts);
        QFETCH(bool, sized);
        QFETCH(bool, isSigned);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        DeviceDownloadTask task = cardTask(DownloadState::queued());
        task.attemptCount = attempts;
        task.firmware.isSigned = isSigned;
        if (!sized)
            task.firmware.filesize.reset();
        // Details are on because the metadata row is left out without them.
        const QStringList texts = layoutTexts(DownloadTaskCard::forTask(task, false, true), true);
        for (const QString& text : present)
            QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" in ") + texts.join(u'|')));
        for (const QString& text : absent)
            QVERIFY2(!texts.contains(text), qPrintable(text));
        // A build not chosen yet has no metadata row.
        task.firmware.buildid = QStringLiteral("pending");
        // The version is still set on the task, so its absence shows that the row as a whole is
        // gone and not just the build number. This runs after each data row.
        QVERIFY(!layoutTexts(DownloadTaskCard::forTask(task, false, true), true).contains(QStringLiteral("iOS 17.4")));
    }

    void pausedCardShowsProgressOnlyAboveZero()
    {
        // A paused card takes its progress from pausedProgressDetails. Without it there is no bar,
        // and a sample of 0 bytes counts the same as no sample.
        DeviceDownloadTask task = cardTask(DownloadState::paused());
        QVERIFY(!layoutDownloadCard(DownloadTaskCard::forTask(task, false, true), {}, 900).bar);
        task.pausedProgressDetails = progressSample(0, 100, 0);
        QVERIFY(!layoutDownloadCard(DownloadTaskCard::forTask(task, false, true), {}, 900).bar);
        // 40 of 100 bytes give the 40 percent expected below. The rate is 0 because nothing is
        // being transferred.
        task.pausedProgressDetails = progressSample(40, 100, 0);
        const DownloadCardLayout layout = layoutDownloadCard(DownloadTaskCard::forTask(task, false, true), {}, 900);
        QVERIFY(layout.bar);
        // The accent colour is kept from a paused bar, so it does not look like a running one.
        QVERIFY(!layout.barUsesAccent);
        QVERIFY(layoutTexts(DownloadTaskCard::forTask(task, false, true), true)
                    .contains(QStringLiteral("premium.transfer.percent 40")));
    }

    void densityPadsTheCard_data()
    {
        QTest::addColumn<InterfaceDensity>("density");
        QTest::addColumn<int>("padding");
        QTest::newRow("compact") << InterfaceDensity::compact << 8;
        QTest::newRow("balanced") << InterfaceDensity::balanced << 12;
        QTest::newRow("comfortable") << InterfaceDensity::comfortable << 16;
    }
    void densityPadsTheCard()
    {
        QFETCH(InterfaceDensity, density);
        QFETCH(int, padding);
        // The last argument leaves out the selection check, so the tile is what sits at the left
        // padding.
        const DownloadTaskCard card = DownloadTaskCard::forTask(cardTask(DownloadState::idle()), false, false);
        const DownloadCardLayout layout = layoutDownloadCard(card, {density, true}, 900);
        QCOMPARE(layout.tile.left(), padding);
        // QRect::right() is the last column inside the rectangle, x + width - 1, so 1 is added to
        // get the edge. With the balanced padding of 12 that edge is at 888 of 900.
        QCOMPARE(layout.more.right() + 1, 900 - padding);
    }

    // Equality decides which rows the list model reports as changed. State, selection and the
    // presence of a task count; a device name alone does not, so a mere rename causes no repaint.
    void equalityIgnoresTheDeviceName()
    {
        const DeviceDownloadTask task = cardTask(DownloadState::downloading(0.2));
        const DownloadTaskCard card = DownloadTaskCard::forTask(task, false, true);
        DownloadTaskCard renamed = card;
        renamed.device.name = QStringLiteral("Renamed");
        QCOMPARE(renamed, card);
        DownloadTaskCard ticked = card;
        ticked.state = DownloadState::downloading(0.3);
        QVERIFY(!(ticked == card));
        DownloadTaskCard selected = card;
        selected.isBatchSelected = true;
        QVERIFY(!(selected == card));
        DownloadTaskCard withoutTask = card;
        withoutTask.task.reset();
        QVERIFY(!(withoutTask == card));
    }

    void listModelChangesOnlyTheRowsThatDiffer()
    {
        QList<DownloadTaskCard> cards;
        for (int i = 0; i < 5; ++i) {
            DeviceDownloadTask task = cardTask(DownloadState::downloading(0.1));
            // Each card needs its own identifier, as cardTask gives every task the same device and
            // the rows could not be told apart.
            task.device = cardDevice(QStringLiteral("iPhone%1,1").arg(i), QStringLiteral("iPhone %1").arg(i));
            cards.append(DownloadTaskCard::forTask(task, false, true));
        }
        DownloadCardListModel model;
        // Filled before the spies are attached, so the signals of the first fill are not counted.
        model.setCards(cards);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QList<DownloadTaskCard> ticked = cards;
        // Row 1 differs in its state and row 3 only in its name. Since equality ignores the name,
        // exactly one dataChanged is expected, for row 1, and no reset.
        ticked[1].state = DownloadState::downloading(0.2);
        ticked[3].device.name = QStringLiteral("renamed only");
        model.setCards(ticked);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        // The same cards in another order cannot be reported row by row as new content, so
        // swapping the first and last must reset the model once.
        std::swap(ticked[0], ticked[4]);
        model.setCards(ticked);
        QCOMPARE(reset.size(), 1);
    }
};

VELTRANE_TEST_MAIN(DownloadTaskCardTest)
#include "tst_downloadtaskcard.moc"
