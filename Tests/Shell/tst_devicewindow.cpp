#include "../Workspaces/Devices/DeviceDetailFixture.h"
#include "MainWindowFixture.h"

#include "Platform/ReduceMotion.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Shell/ContentView.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/Devices/DeviceArrivalBanner.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace DetailFixture;
using namespace std::chrono_literals;

// The main window over the live hub: a device plugged in shows the arrival banner along
// the bottom (accent, or orange in recovery), whose open button selects the device on the
// devices page and whose close button clears the arrival; drawn in every look.
class tst_DeviceWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arrivalBanner_data()
    {
        QTest::addColumn<bool>("recovery");
        QTest::newRow("normal") << false;
        QTest::newRow("recovery") << true;
    }
    void arrivalBanner()
    {
        QFETCH(bool, recovery);
        DeviceDetailFixture f;
        f.model.settings->setDeviceArrivalAlert(DeviceArrivalAlert::banner);
        f.viewModel().setHasCompletedCatalogLoad(true);
        ScriptedModalPanelRunner panels;
        WorkspaceLoadGate gate{panels};
        FixedReduceMotion reduceMotion(true);
        f.list({{phoneECID, phoneModel}});
        f.attach({});
        f.source->handlers.arrived({usbDevice(1, phoneECID, recovery ? recoveryProduct : normalProduct)});
        f.advance(ConnectedDeviceHub::usbChangeDelay);
        QVERIFY(f.hub->arrival());

        const auto makeWindow = [&] {
            ContentView::Inputs inputs{f.viewModel(), *f.model.settings, gate,
                                       std::make_shared<FixedDestinationProbing>()};
            inputs.hub = f.hub.get();
            inputs.reduceMotion = &reduceMotion;
            inputs.holdsInitialLoad = false;
            auto* window = new ContentView(std::move(inputs));
            window->setSelectedWorkspace(WorkspaceSection::overview);
            return window;
        };
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(
            QStringLiteral("main-window-arrival-%1-1040x680").arg(recovery ? "recovery" : "normal"), QSize(1040, 680),
            [&](const WindowHarness::Look&) { return makeWindow(); }));

        std::unique_ptr<ContentView> window(makeWindow());
        QVERIFY(window->showsArrivalBanner());
        QCOMPARE(window->arrivalBanner()->isRecoveryTint(), recovery);
        QVERIFY(!window->arrivalBanner()->isHidden());
        if (recovery) {
            // Close clears the arrival and the banner goes.
            window->arrivalBanner()->dismissButton()->click();
            QVERIFY(!f.hub->arrival());
            QVERIFY(window->arrivalBanner()->isHidden());
        } else {
            // Open selects the device on the devices page.
            window->arrivalBanner()->openButton()->click();
            QCOMPARE(window->selectedWorkspace(), WorkspaceSection::devices);
            QCOMPARE(f.hub->selectedSessionID(), f.session(phoneECID)->id);
            QVERIFY(!f.hub->arrival());
        }
    }
};

VELTRANE_TEST_MAIN(tst_DeviceWindow)
#include "tst_devicewindow.moc"
