/*
 * Runs the gate's modal panel once per data row with a scripted runner, and checks the folder
 * returned, the request the runner received and the number of cancellations. A load blocks the
 * panel when it is already running and voids a confirmed answer when it starts while the panel is
 * open.
 */
#include "Platform/WorkspaceLoadGate.h"
#include "Support/Doubles/ScriptedModalPanelRunner.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

using OptionalUrl = std::optional<QUrl>;
// QTest keeps data columns as meta types, so the optional has to be declared before addColumn and
// QFETCH can use it.
Q_DECLARE_METATYPE(OptionalUrl)

class WorkspaceLoadGateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runModal_data()
    {
        QTest::addColumn<bool>("loadingBefore");
        QTest::addColumn<bool>("loadStartsWhileOpen");
        QTest::addColumn<OptionalUrl>("answer");
        QTest::addColumn<int>("panelsShown");
        QTest::addColumn<int>("cancellations");
        QTest::addColumn<OptionalUrl>("expected");

        const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/me/Firmware"));
        QTest::newRow("confirmed") << false << false << OptionalUrl(folder) << 1 << 0 << OptionalUrl(folder);
        QTest::newRow("cancelled by the user") << false << false << OptionalUrl() << 1 << 0 << OptionalUrl();
        QTest::newRow("loading: never shown") << true << false << OptionalUrl(folder) << 0 << 0 << OptionalUrl();
        // The user confirmed, but a load began while the panel was up: the answer is stale.
        QTest::newRow("load starts while open") << false << true << OptionalUrl(folder) << 1 << 1 << OptionalUrl();
    }

    void runModal()
    {
        QFETCH(bool, loadingBefore);
        QFETCH(bool, loadStartsWhileOpen);
        QFETCH(OptionalUrl, answer);
        QFETCH(int, panelsShown);
        QFETCH(int, cancellations);
        QFETCH(OptionalUrl, expected);

        ScriptedModalPanelRunner panels;
        WorkspaceLoadGate gate(panels);
        gate.setLoading(loadingBefore);
        panels.answers = {answer};
        // The hook starts the load from within runModal, between showing the panel and returning
        // its answer.
        if (loadStartsWhileOpen)
            panels.whileOpen = [&gate] { gate.setLoading(true); };

        OpenPanelRequest request;
        request.canChooseFiles = false;
        request.canChooseDirectories = true;
        QCOMPARE(gate.runModal(request), expected);
        QCOMPARE(panels.requests.size(), panelsShown);
        // In the row that shows no panel the list is empty, and first() must not be called on an
        // empty list.
        if (panelsShown > 0)
            QCOMPARE(panels.requests.first(), request);
        QCOMPARE(panels.cancellations, cancellations);
    }
};

VELTRANE_GUILESS_TEST_MAIN(WorkspaceLoadGateTest)
#include "tst_workspaceloadgate.moc"
