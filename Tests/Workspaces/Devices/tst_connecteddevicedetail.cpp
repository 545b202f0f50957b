/*
 * Puts a fixture device into a given state, builds the detail widget from the hub's session for
 * it, and checks what the cards, buttons and progress panel show. Most tests first list and attach
 * the phone, add details or firmware where the state needs them, and call makeDetail last. Clicks
 * are then checked by their effects: requests to the page, installs and downloads at the host,
 * runs of the tool, or the hub's operation. Changes made after makeDetail are expected to reach
 * the same widget, so the tests keep using its pointer.
 */
#include "DeviceDetailFixture.h"

#include "Settings/LinkConstants.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/Devices/ConfiguratorCallout.h"
#include "Workspaces/Devices/DeviceActionsCard.h"
#include "Workspaces/Devices/DeviceFactsCard.h"
#include "Workspaces/Devices/DeviceHeaderCard.h"
#include "Workspaces/Devices/DeviceModeChip.h"
#include "Workspaces/Devices/DeviceProgressPanel.h"
#include "Workspaces/Devices/DeviceRestoreCard.h"
#include "Workspaces/Devices/DeviceRestoreRequest.h"
#include "Workspaces/Devices/RefusalNote.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace DetailFixture;
using namespace std::chrono_literals;

namespace {

// Gives "on" or "off" for the buttons in their order, so a single QCOMPARE checks their number,
// order and state together. isEnabled() is also false when a parent widget is disabled, so a
// switched-off card reads as "off" too.
QStringList enabledStates(const QList<QPushButton*>& buttons)
{
    QStringList states;
    for (const QPushButton* button : buttons)
        states << (button->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
    return states;
}

} // namespace

// The detail over the real hub and model: what each state of a device shows, which buttons
// it leaves enabled, and what its buttons ask of the hub and the page.
class tst_ConnectedDeviceDetail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With key echo on, a text is its key followed by its arguments, as in
    // "devices.firmware.to_download 7.3 GB". The expected strings below rely on this and so do not
    // depend on a language or its wording.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Takes the fullest state first: details read, firmware on offer and a working tool, so
    // nothing is refused and no panel is shown. The two clicks at the end then show which part of
    // the restore card depends on the pick.
    void bootedPairedPhone()
    {
        DeviceDetailFixture f;
        f.list({{phoneECID, phoneModel}});
        f.answerPhoneDetails();
        f.seedFirmware();
        f.attach({usbDevice(1, phoneECID, normalProduct)});
        f.readDetails();
        const ConnectedDeviceSession session = f.session(phoneECID).value();
        ConnectedDeviceDetail* detail = f.makeDetail(session);

        QVERIFY(detail->callout()->isHidden());
        QCOMPARE(detail->header()->chip()->title(), QStringLiteral("devices.mode.normal"));
        QCOMPARE(detail->header()->identityText(),
                 QStringLiteral("iPhone 14 Pro \u00B7 iPhone15,2 \u00B7 17.4.1 (21E236)"));
        QVERIFY(!detail->progressPanel());
        QVERIFY(detail->factsCard());
        // The comparison fixes the order as well as the set. "ECID" is a literal title, unlike its
        // neighbours, which are keys. There is no row for the chip although the phone is attached
        // over USB.
        QCOMPARE(detail->factsCard()->shownTitles(),
                 (QStringList{"devices.fact.system", "devices.fact.battery", "devices.fact.storage",
                              "devices.fact.trust", "devices.fact.serial", "ECID"}));
        QVERIFY(!detail->factsCard()->showsReadRow());

        // The signed catalogue build is preferred; the unsigned library file can be seen.
        const QList<FirmwareOptionRow*> rows = detail->restoreCard()->shownRows();
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.at(0)->isChosen());
        QCOMPARE(rows.at(0)->badgeTexts(),
                 (QStringList{"devices.firmware.recommended", "devices.firmware.to_download 7.3 GB"}));
        QCOMPARE(rows.at(1)->badgeTexts(), (QStringList{"devices.firmware.unsigned", "devices.firmware.on_mac"}));
        // The button names the download size because the chosen build is not on the Mac yet. After
        // the pick of the library file further down, the same button has the plain action text
        // without a size.
        QCOMPARE(detail->restoreCard()->restoreButton()->text(),
                 QStringLiteral("devices.restore.download_action 7.3 GB"));
        QVERIFY(detail->restoreCard()->restoreButton()->isEnabled());
        QVERIFY(!detail->restoreCard()->refusalNote());

        QCOMPARE(detail->actionsCard()->shownKinds(), QList<DeviceOperation::Kind>{DeviceOperation::Kind::backup});
        QCOMPARE(detail->actionsCard()->shownDetails(), QStringList{"devices.backup.detail.encrypted"});
        QCOMPARE(enabledStates(detail->actionsCard()->shownButtons()), QStringList{"on"});

        // The restore button hands the chosen build to the page, nothing more.
        QTest::mouseClick(detail->restoreCard()->restoreButton(), Qt::LeftButton);
        // One click gives exactly one request and no install at the host. Starting the restore is
        // the separate step that confirmingARequest covers.
        QCOMPARE(f.requested.size(), 1);
        QCOMPARE(f.requested.first().build, QStringLiteral("21F79"));
        QVERIFY(f.host->installs.isEmpty());

        // Picking the unsigned file shows it chosen, and its restore cannot start.
        QTest::mouseClick(rows.at(1), Qt::LeftButton);
        // The row pointers were taken before the click and are used after it, so a pick has to
        // update the existing rows. Rebuilding them inside the click would leave this list
        // dangling.
        QVERIFY(rows.at(1)->isChosen());
        QVERIFY(!rows.at(0)->isChosen());
        QCOMPARE(detail->restoreCard()->restoreButton()->text(), QStringLiteral("devices.restore.action"));
        QVERIFY(!detail->restoreCard()->restoreButton()->isEnabled());
    }

    // The false passed to answerPhoneDetails makes this phone unpaired. Pairing comes first and is
    // enabled, and backup stays in the list but disabled, so the user can see what pairing would
    // unlock.
    void unpairedPhoneOffersPairAndRefusesBackup()
    {
        DeviceDetailFixture f;
        f.list({{phoneECID, phoneModel}});
        f.answerPhoneDetails(false);
        f.attach({usbDevice(1, phoneECID, normalProduct)});
        f.readDetails();
        ConnectedDeviceDetail* detail = f.makeDetail(f.session(phoneECID).value());
        QCOMPARE(detail->actionsCard()->shownKinds(),
                 (QList<DeviceOperation::Kind>{DeviceOperation::Kind::pair, DeviceOperation::Kind::backup}));
        QCOMPARE(enabledStates(detail->actionsCard()->shownButtons()), (QStringList{"on", "off"}));
        QVERIFY(!detail->actionsCard()->refusalNote()); // notPaired gives no card note

        // Pair runs cfgutil's "pair" for this device and the panel follows the operation.
        QTest::mouseClick(detail->actionsCard()->shownButtons().at(0), Qt::LeftButton);
        // The operation runs asynchronously, so the test waits until one exists and has stopped,
        // for 20 seconds at most. The null check comes first because the hub may have no operation
        // yet. A finished one stays in the hub until it is dismissed, which is why it can still be
        // inspected here.
        QTRY_VERIFY_WITH_TIMEOUT(f.hub->operation() && !f.hub->operation()->isRunning(), 20000);
        QList<QStringList> pairs;
        for (const QStringList& run : f.tool->invocations()) {
            // The tool is also run for other purposes, such as listing, so the runs are filtered
            // by their last argument. A second "pair" run would fail the count below.
            if (run.last() == u"pair")
                pairs << run;
        }
        QCOMPARE(pairs.size(), 1);
        QVERIFY(pairs.first().contains(phoneECID));
        DeviceProgressPanel* panel = detail->progressPanel();
        QVERIFY(panel);
        QCOMPARE(panel->stageLabel()->text(), QStringLiteral("devices.operation.done devices.operation.pair"));
        // isVisibleTo(panel) asks whether the button would show along with its panel. isVisible()
        // would need all its ancestors on screen, which this test does not arrange.
        QVERIFY(panel->dismissButton()->isVisibleTo(panel));
        QTest::mouseClick(panel->dismissButton(), Qt::LeftButton);
        // Dismissing clears the operation in the hub, and the panel goes because its source is
        // gone. The local panel pointer must not be used from here on.
        QVERIFY(!f.hub->operation());
        QVERIFY(!detail->progressPanel());
    }

    // Attaching a phone without reading its details leaves the facts card with a row that offers
    // to read them. The answers are supplied only after the detail exists, so the battery fact at
    // the end can come only from the click on that row.
    void neverReadPhoneOffersToReadDetails()
    {
        DeviceDetailFixture f;
        f.list({{phoneECID, phoneModel}});
        f.attach({usbDevice(1, phoneECID, normalProduct)});
        ConnectedDeviceDetail* detail = f.makeDetail(f.session(phoneECID).value());
        QVERIFY(detail->factsCard());
        QVERIFY(detail->factsCard()->showsReadRow());
        QCOMPARE(detail->factsCard()->hintText(), QStringLiteral("devices.details.trust_hint"));
        QVERIFY(detail->factsCard()->readButton()->isEnabled());
        f.answerPhoneDetails();
        QTest::mouseClick(detail->factsCard()->readButton(), Qt::LeftButton);
        f.advance(0ms);
        QVERIFY(!detail->factsCard()->showsReadRow());
        QVERIFY(detail->factsCard()->shownTitles().contains(QStringLiteral("devices.fact.battery")));
    }

    // A device in DFU mode cannot be asked for its details, so the card offers no reading and
    // shows the chip from the USB description instead: "8020" becomes "CPID 8020". Revive needs no
    // pairing and is enabled.
    void dfuDeviceShowsItsChipAndOnlyRevive()
    {
        DeviceDetailFixture f;
        f.list({{phoneECID, phoneModel}});
        f.attach({usbDevice(1, phoneECID, dfuProduct, "8020")});
        ConnectedDeviceDetail* detail = f.makeDetail(f.session(phoneECID).value());
        QCOMPARE(detail->header()->chip()->title(), QStringLiteral("devices.mode.dfu"));
        QVERIFY(detail->factsCard());
        QVERIFY(detail->factsCard()->shownValues().contains(QStringLiteral("CPID 8020")));
        QVERIFY(!detail->factsCard()->showsReadRow());
        QCOMPARE(detail->actionsCard()->shownKinds(), QList<DeviceOperation::Kind>{DeviceOperation::Kind::revive});
        QCOMPARE(enabledStates(detail->actionsCard()->shownButtons()), QStringList{"on"});
    }

    void departedDeviceRefusesEverything()
    {
        DeviceDetailFixture f;
        f.list({{phoneECID, phoneModel}});
        f.answerPhoneDetails();
        f.seedFirmware();
        f.attach({usbDevice(1, phoneECID, normalProduct)});
        f.readDetails();
        ConnectedDeviceDetail* detail = f.makeDetail(f.session(phoneECID).value());
        // The phone is removed both from the tool's list and from USB. The hub keeps its session,
        // now detached, which is why f.session(phoneECID) can still be dereferenced below.
        f.list({});
        f.unplug(1);
        QVERIFY(!f.session(phoneECID)->isAttached());
        // The detail follows the hub's view of its device.
        QCOMPARE(detail->header()->chip()->title(), QStringLiteral("devices.reconnecting"));
        QCOMPARE(detail->header()->modeText(), QStringLiteral("devices.reconnecting.detail"));
        QVERIFY(!detail->restoreCard()->restoreButton()->isEnabled());
        QVERIFY(!detail->restoreCard()->chooseFileButton()->isEnabled());
        // The same departure is explained on one card only: the restore card has a note with the
        // refusal, while the actions card just disables its button.
        QCOMPARE(detail->restoreCard()->refusalNote()->refusal(), DeviceRefusal::disconnected);
        QCOMPARE(enabledStates(detail->actionsCard()->shownButtons()), QStringList{"off"});
        QVERIFY(!detail->actionsCard()->refusalNote());
        // The options can still be picked.
        FirmwareOptionRow* second = detail->restoreCard()->shownRows().at(1);
        QVERIFY(second->isEnabled());
        QTest::mouseClick(second, Qt::LeftButton);
        QVERIFY(second->isChosen());
        // A disabled button ignores the mouse, so no request may reach the page, even though the
        // pick just before was accepted.
        QTest::mouseClick(detail->restoreCard()->restoreButton(), Qt::LeftButton);
        QVERIFY(f.requested.isEmpty());
    }

    // Both rows must lead to the same refusal and differ only in the symbol of the callout. The
    // enum travels as an int, which QTest can store without further declarations, and is cast back
    // when the fixture is made.
    void missingConfiguratorShowsTheCalloutAndRefuses_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("storeLink");
        QTest::newRow("not installed") << int(DeviceDetailFixture::Tool::missing) << "exclamationmark.triangle" << true;
        QTest::newRow("untrusted") << int(DeviceDetailFixture::Tool::untrusted) << "exclamationmark.shield" << true;
    }
    void missingConfiguratorShowsTheCalloutAndRefuses()
    {
        QFETCH(int, tool);
        QFETCH(QString, symbol);
        QFETCH(bool, storeLink);
        DeviceDetailFixture f{DeviceDetailFixture::Tool(tool)};
        f.attach({usbDevice(1, phoneECID, normalProduct)});
        ConnectedDeviceDetail* detail = f.makeDetail(f.session(phoneECID).value());
        QVERIFY(!detail->callout()->isHidden());
        QCOMPARE(detail->callout()->statusSymbol(), symbol);
        // The store button depends on a configured link as well as on the row. With storeLink true
        // but no URL, the expected value is false and the button must be hidden, so the test holds
        // with or without a link.
        QCOMPARE(!detail->callout()->storeButton()->isHidden(),
                 storeLink && LinkConstants::configuratorStoreURL().has_value());
        QVERIFY(!detail->restoreCard()->chooseFileButton()->isEnabled());
        QCOMPARE(detail->restoreCard()->refusalNote()->refusal(), DeviceRefusal::configuratorMissing);
        QVERIFY(!detail->factsCard()->readButton()->isEnabled());
        QCOMPARE(enabledStates(detail->actionsCard()->shownButtons()), QStringList{"off"});
        QCOMPARE(detail->actionsCard()->refusalNote()->refusal(), DeviceRefusal::configuratorMissing);

        // The store link (where the tool can be had) opens Apple Configurator's page; re-check
        // asks the hub again.
        if (!detail->callout()->storeButton()->isHidden()) {
            QTest::mouseClick(detail->callout()->storeButton(), Qt::LeftButton);
            QCOMPARE(f.browser.opened, QList<QUrl>{*LinkConstants::configuratorStoreURL()});
        }
        // The fixture's tool is still missing or untrusted, so asking again has to leave the
        // callout up.
        QTest::mouseClick(detail->callout()->recheckButton(), Qt::LeftButton);
        f.advance(0ms);
        QVERIFY(!detail->callout()->isHidden());
    }

    // The pick belongs to the device it was made for.
    void pickResetsWhenTheDeviceChanges()
    {
        DeviceDetailFixture f;
        // Both devices have the same model and so the same options. The picked id is therefore on
        // offer for the second device too, and only the change of device can be what drops the
        // pick.
        f.list({{phoneECID, phoneModel}, {padECID, phoneModel}});
        f.seedFirmware();
        f.attach({usbDevice(1, phoneECID, normalProduct), usbDevice(2, padECID, normalProduct)});
        const ConnectedDeviceSession phone = f.session(phoneECID).value();
        ConnectedDeviceDetail* detail = f.makeDetail(phone);
        const QString preferred = detail->chosenOption()->id();
        QTest::mouseClick(detail->restoreCard()->shownRows().at(1), Qt::LeftButton);
        QVERIFY(detail->chosenOption()->id() != preferred);
        detail->setSession(phone); // the same device again keeps it
        QVERIFY(detail->chosenOption()->id() != preferred);
        // Going to the other device and back ends at the preferred option: the pick is forgotten
        // on leaving, not stored for a later return.
        detail->setSession(f.session(padECID).value());
        detail->setSession(phone);
        QCOMPARE(detail->chosenOption()->id(), preferred);
        QVERIFY(detail->restoreCard()->shownRows().at(0)->isChosen());
    }

    // A file from the chooser goes straight to the page as a request, with no row to select first.
    // seedFirmware is left out on purpose, so the list is empty and stays so.
    void chosenFileIsRequestedAtOnce()
    {
        DeviceDetailFixture f;
        f.list({{phoneECID, phoneModel}});
        f.attach({usbDevice(1, phoneECID, normalProduct)});
        ConnectedDeviceDetail* detail = f.makeDetail(f.session(phoneECID).value());
        // No model options: the card says so, the file chooser still works.
        QCOMPARE(detail->restoreCard()->placeholderText(), QStringLiteral("devices.restore.no_firmware"));
        QVERIFY(detail->restoreCard()->restoreButton()->isHidden());

        QTemporaryDir folder;
        // Version and build are taken from this name: "17.5" and "21F79" are its second and third
        // parts. The content is 1234 filler bytes, so nothing but the size can come from the file
        // itself. The folder must live until the last click, since QTemporaryDir deletes it when
        // destroyed.
        const QString path = folder.filePath(QStringLiteral("iPhone15,2_17.5_21F79_Restore.ipsw"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234, 'x'));
        file.close();
        // One answer is used for each click on the chooser button, in this order: cancelled, an
        // existing file, a path with no file behind it. A change to the clicks below needs the
        // same change here.
        f.files.answers = {std::nullopt, QUrl::fromLocalFile(path), QUrl::fromLocalFile(folder.filePath("gone.ipsw"))};

        QTest::mouseClick(detail->restoreCard()->chooseFileButton(), Qt::LeftButton); // cancelled
        QVERIFY(f.requested.isEmpty());
        QTest::mouseClick(detail->restoreCard()->chooseFileButton(), Qt::LeftButton);
        QCOMPARE(f.requested.size(), 1);
        QCOMPARE(f.requested.at(0).version, QStringLiteral("17.5"));
        QCOMPARE(f.requested.at(0).build, QStringLiteral("21F79"));
        QCOMPARE(f.requested.at(0).bytes, std::optional<qint64>(1234));
        QCOMPARE(f.requested.at(0).source, DeviceFirmwareOption::Source::local(QUrl::fromLocalFile(path)));
        // A file whose size cannot be read is still offered, without a size.
        QTest::mouseClick(detail->restoreCard()->chooseFileButton(), Qt::LeftButton);
        QCOMPARE(f.requested.size(), 2);
        QVERIFY(!f.requested.at(1).bytes);
        // "gone.ipsw" holds no version to read, so the whole file name stands in for it.
        QCOMPARE(f.requested.at(1).version, QStringLiteral("gone.ipsw"));
        QVERIFY(detail->restoreCard()->shownRows().isEmpty()); // not added to the list
    }

    // Confirming looks the device up again: a local file is restored at once with the
    // catalogue's digest, a catalogue build after its download, and a device that has gone
    // is left alone.
    void confirmingARequest()
    {
        // Calls make and confirm directly, without a widget. The host's counts of installs and
        // downloads tell which way a confirmed request went.
        DeviceDetailFixture f;
        f.list({{phoneECID, phoneModel}});
        f.attach({usbDevice(1, phoneECID, normalProduct)});
        const ConnectedDeviceSession session = f.session(phoneECID).value();

        DeviceFirmwareOption local;
        local.version = QStringLiteral("17.4");
        local.source = DeviceFirmwareOption::Source::local(QUrl::fromLocalFile("/library/a.ipsw"));
        local.firmware = build("17.4", "21E219", false, std::nullopt);
        const DeviceRestoreRequest fileRequest = DeviceRestoreRequest::make(*f.hub, session, local);
        QCOMPARE(fileRequest.modelName, QStringLiteral("iPhone 14 Pro"));
        // Two requests made from equal input still get different ids, so a repeated request can be
        // told from the one before.
        QVERIFY(fileRequest.id != DeviceRestoreRequest::make(*f.hub, session, local).id);
        DeviceRestoreRequest::confirm(*f.hub, fileRequest);
        QCOMPARE(f.host->installs.size(), 1);
        QCOMPARE(f.host->installs.first().fileURL, local.source.url);
        QCOMPARE(f.host->installs.first().preferredECID, phoneECID);
        // The digest comes from the catalogue entry attached to the local option. Losing that
        // entry on the way would start the install without a digest to check against.
        QCOMPARE(f.host->installs.first().expectedSHA256, local.firmware->sha256sum);

        DeviceFirmwareOption catalogue;
        catalogue.version = QStringLiteral("17.5");
        catalogue.build = QStringLiteral("21F79");
        // No source is set on this option, and confirming it takes the download way, so an option
        // counts as a catalogue build by default.
        catalogue.firmware = build("17.5", "21F79", true, 7'300'000'000);
        DeviceRestoreRequest::confirm(*f.hub, DeviceRestoreRequest::make(*f.hub, session, catalogue));
        QCOMPARE(f.host->downloads.size(), 1);
        QVERIFY(f.hub->isRestoreQueued(session));

        DeviceRestoreRequest gone = fileRequest;
        // Only the session id changes and the ECID stays the phone's, so the lookup has to go by
        // id. The install count is still 1 afterwards, which also shows that the queued catalogue
        // build has not been installed yet.
        gone.session.id = QStringLiteral("0xDEAD");
        DeviceRestoreRequest::confirm(*f.hub, gone);
        QCOMPARE(f.host->installs.size(), 1);
    }

    // The restore panel follows the model's install of this device, and replaces the
    // waiting panel once the restore itself starts.
    void restorePanelFollowsTheInstall()
    {
        DeviceDetailFixture f;
        f.list({{phoneECID, phoneModel}});
        f.seedFirmware();
        f.attach({usbDevice(1, phoneECID, normalProduct)});
        const ConnectedDeviceSession session = f.session(phoneECID).value();
        ConnectedDeviceDetail* detail = f.makeDetail(session);
        f.hub->restoreAfterDownload(session, build("17.5", "21F79", true, 7'300'000'000));
        // The restore is queued directly at the hub, so the detail is refreshed by hand here. The
        // later changes go through the view model and need no such call.
        detail->refresh();
        QVERIFY(detail->progressPanel());
        QCOMPARE(detail->progressPanel()->stageLabel()->text(),
                 QStringLiteral("devices.restore.waiting_download.detail"));
        QVERIFY(detail->progressPanel()->cancelButton()->isHidden());

        // The ECID is set before the progress, because progress alone does not say which device it
        // belongs to and would give this detail no restore panel.
        f.viewModel().setInstallingECID(phoneECID);
        f.viewModel().setInstallProgress(InstallProgress::preparing());
        // The panel is fetched again because the waiting one has been replaced. From here the same
        // pointer must stay valid from preparing through to failed.
        DeviceProgressPanel* panel = detail->progressPanel();
        QCOMPARE(panel->stageLabel()->text(), InstallProgress::preparing().statusText());
        QVERIFY(!panel->cancelButton()->isHidden());
        f.viewModel().setInstallProgress(InstallProgress::restoring(0.4));
        QVERIFY(panel->cancelButton()->isHidden());
        QVERIFY(panel->warningLabel());
        // The bar counts in thousandths: a fraction of 0.4 gives 400.
        QCOMPARE(panel->bar()->value(), 400);
        f.viewModel().setInstallProgress(InstallProgress::failed(QStringLiteral("The device went away.")));
        QVERIFY(!panel->dismissButton()->isHidden());
        QCOMPARE(panel->stateSymbol(), QStringLiteral("exclamationmark.octagon.fill"));
        QTest::mouseClick(panel->dismissButton(), Qt::LeftButton);
        // Closing the panel clears the progress in the model itself, so a later refresh cannot
        // bring the failed restore back.
        QVERIFY(!f.viewModel().installProgress());
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this .cpp; without it
// the class's meta-object code would be missing at link time.
VELTRANE_TEST_MAIN(tst_ConnectedDeviceDetail)
#include "tst_connecteddevicedetail.moc"
