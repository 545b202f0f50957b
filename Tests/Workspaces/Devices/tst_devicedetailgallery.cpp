/*
 * Renders the device detail, the device rows with the empty state, and the restore sheet through
 * WindowHarness::renderEveryLook, which reports problems that fail the test. The detail runs over
 * a fixture brought into the wanted state first, while the rows and the sheet are built from plain
 * values without a hub. In all three a callback builds a new widget whenever the harness asks for
 * one, so state must be complete before the call.
 */
#include "DeviceDetailFixture.h"

#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/Devices/ConnectedDeviceRow.h"
#include "Workspaces/Devices/DeviceRestoreSheet.h"
#include "Workspaces/Devices/DevicesEmptyState.h"

#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace DetailFixture;
using namespace std::chrono_literals;

namespace {

// The detail as the devices page holds it: in a scrolling column with the page's margins.
QWidget* pageAround(DeviceDetailFixture& f, const ConnectedDeviceSession& session)
{
    // The scroll area is returned without a parent, so the caller takes it over. setWidget hands
    // it the content, and the detail sits inside that content, so deleting the scroll area deletes
    // the whole page.
    auto* scroll = new QScrollArea;
    // Makes the content follow the width of the viewport. Without it the content would keep its
    // own size, and the two window widths would not lay the page out differently.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(f.makeDetail(session, content));
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// The device detail and the restore sheet in every look, at the sizes a person uses, written
// to the gallery folder and probed for cut, overlapping and untranslated text.
class tst_DeviceDetailGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deviceDetail_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QSize>("size");
        // Two sizes times six states give twelve rows, named like "dfu 1040x680". A state added
        // here also needs its branch in deviceDetail, or it renders as a normal phone.
        for (const QSize& size : {QSize(1040, 680), QSize(1440, 900)}) {
            for (const char* state : {"normal", "recovery", "dfu", "restoring", "departed", "no-configurator"})
                QTest::addRow("%s %dx%d", state, size.width(), size.height()) << QString::fromLatin1(state) << size;
        }
    }
    void deviceDetail()
    {
        QFETCH(QString, state);
        QFETCH(QSize, size);
        const bool noConfigurator = state == u"no-configurator";
        DeviceDetailFixture f(noConfigurator ? DeviceDetailFixture::Tool::missing : DeviceDetailFixture::Tool::trusted);
        f.list({{phoneECID, phoneModel}});
        f.answerPhoneDetails();
        f.seedFirmware();
        const int product = state == u"recovery" ? recoveryProduct : state == u"dfu" ? dfuProduct : normalProduct;
        f.attach({usbDevice(1, phoneECID, product, state == u"dfu" ? QStringLiteral("8020") : QStringLiteral("8120"))});
        // Details are read only for a booted phone with a working tool. In the other states the
        // answers prepared above stay unused and the page shows what is known without them.
        if (product == normalProduct && !noConfigurator)
            f.readDetails();
        if (state == u"restoring") {
            f.viewModel().setInstallingECID(phoneECID);
            f.viewModel().setInstallProgress(InstallProgress::restoring(0.4));
        }
        // The departure comes after the reading, so the page is drawn for a phone whose details
        // were known when it left. The 1 is the number the device was attached with.
        if (state == u"departed") {
            f.list({});
            f.unplug(1);
        }
        // Taken after all changes of state, so that for "departed" the page is built from the
        // detached session and not from an earlier copy.
        const ConnectedDeviceSession session = f.session(phoneECID).value();
        const QString name = QStringLiteral("device-detail-%1-%2x%3").arg(state).arg(size.width()).arg(size.height());
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(
            name, size, [&](const WindowHarness::Look&) { return pageAround(f, session); }));
    }

    // The strip's rows (selected, busy, departed, DFU) and the empty state.
    void rowsAndEmptyState()
    {
        // Builds a session for a row without a hub. A set detachedAt is what marks it as departed;
        // the value of the date plays no part here.
        const auto session = [](ConnectedDeviceMode mode, bool attached) {
            ConnectedDeviceSession made;
            made.id = phoneECID;
            made.mode = mode;
            made.identifier = phoneModel;
            made.deviceClass = QStringLiteral("iPhone");
            if (!attached)
                made.detachedAt = Date{1};
            return made;
        };
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(
            QStringLiteral("device-rows"), QSize(720, 600), [&](const WindowHarness::Look&) {
                auto* column = new QWidget;
                auto* layout = new QVBoxLayout(column);
                layout->setContentsMargins(16, 16, 16, 16);
                const QColor tint(10, 132, 255);
                // The two flags after the texts are selected and busy, in that order: this row is
                // true, false, and the next one, with "Restoring" as its second text, is false,
                // true.
                layout->addWidget(new ConnectedDeviceRow(session(ConnectedDeviceMode::normal, true),
                                                         QStringLiteral("Anna's iPhone"),
                                                         QStringLiteral("iPhone 14 Pro"), true, false, tint, nullptr));
                layout->addWidget(new ConnectedDeviceRow(session(ConnectedDeviceMode::normal, true),
                                                         QStringLiteral("Work iPhone"), QStringLiteral("Restoring"),
                                                         false, true, tint, nullptr));
                layout->addWidget(new ConnectedDeviceRow(session(ConnectedDeviceMode::recovery, false),
                                                         QStringLiteral("Old iPhone"), QStringLiteral("iPhone15,2"),
                                                         false, false, tint, nullptr));
                layout->addWidget(new ConnectedDeviceRow(session(ConnectedDeviceMode::dfu, true),
                                                         QStringLiteral("iPhone"), QStringLiteral("iPhone15,2"), false,
                                                         false, tint, nullptr));
                layout->addWidget(new DevicesEmptyState(tint));
                // Takes up the height left over in the 600 pixels, so the rows are drawn at their
                // natural height and not stretched.
                layout->addStretch(1);
                return column;
            }));
    }

    void restoreSheet_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("local") << "local";
        QTest::newRow("catalogue") << "catalogue";
        QTest::newRow("mismatch") << "mismatch";
    }
    void restoreSheet()
    {
        QFETCH(QString, kind);
        // The request is filled in by hand, since the sheet needs only its values. The id is new
        // on every run but is not part of the picture's name.
        DeviceRestoreRequest request;
        request.id = QUuid::createUuid();
        request.session.id = phoneECID;
        request.session.ecid = phoneECID;
        request.session.mode = ConnectedDeviceMode::normal;
        request.session.identifier = phoneModel;
        request.deviceName = QStringLiteral("Anna's iPhone");
        request.modelName = QStringLiteral("iPhone 14 Pro");
        request.option.version = QStringLiteral("17.5");
        request.option.build = QStringLiteral("21F79");
        if (kind == u"catalogue") {
            request.option.source = DeviceFirmwareOption::Source::catalog();
            request.option.firmware = build("17.5", "21F79", true, 7'300'000'000);
            request.option.bytes = 7'300'000'000;
        } else {
            // For "mismatch" the name starts with iPad13,1 while the session says iPhone15,2,
            // which makes the sheet show its row about another model. The file need not exist,
            // because only its name matters here.
            const QString file = kind == u"mismatch" ? QStringLiteral("iPad13,1_17.5_21F79_Restore.ipsw")
                                                     : QStringLiteral("iPhone15,2_17.5_21F79_Restore.ipsw");
            request.option.source = DeviceFirmwareOption::Source::local(QUrl::fromLocalFile("/library/" + file));
        }
        VERIFY_NO_PROBLEMS(
            WindowHarness::renderEveryLook(QStringLiteral("restore-sheet-%1").arg(kind),
                                           QSize(DeviceRestoreSheet::sheetWidth, 520), [&](const WindowHarness::Look&) {
                                               auto* sheet = new DeviceRestoreSheet(request, QColor(10, 132, 255));
                                               // Set before the sheet is shown, as a change of
                                               // modality has no effect on a visible window. A
                                               // modal sheet would block input to the harness's
                                               // other windows.
                                               sheet->setWindowModality(Qt::NonModal);
                                               return sheet;
                                           }));
    }
};

VELTRANE_TEST_MAIN(tst_DeviceDetailGallery)
#include "tst_devicedetailgallery.moc"
