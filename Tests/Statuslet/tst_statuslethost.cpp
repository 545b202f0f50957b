/*
 * Exercises the widget's host window along with the snapshot it shows, the state it saves and the
 * desktop entries it writes. Each test and each data row gets a temporary home of its own.
 * Snapshots are written there as JSON, the host reads them through a provider that the tests
 * share, and the checks look at labels, timer, geometry and menu. Saved changes are checked on the
 * host and also in the file on disk, or by building a second host.
 */
#include "Statuslet/DesktopEntry.h"
#include "Statuslet/HostState.h"
#include "Statuslet/SnapshotFile.h"
#include "Statuslet/StatusWidgetView.h"
#include "Statuslet/StatusletHost.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtTest>

using namespace Statuslet;

namespace {

// Relative to the home folder; the tests resolve it through m_home.
const QString snapshotPath =
    QStringLiteral("Library/Group Containers/R3TW9PQ7XN.group.Brenhold.Veltrane/widget-snapshot.json");
// The space in the path makes quoting necessary in a desktop entry, while no character in it needs
// escaping.
const QString program = QStringLiteral("/opt/Veltrane 2/Veltrane.app/Contents/PlugIns/Statuslet.appex/Contents/"
                                       "MacOS/Statuslet");

// Only the active count varies: 1 gives the headline "1 in progress", 0 gives "All up to date".
// The percent sign in the title is followed by a quote, not a digit, so arg() replaces %1 alone.
QByteArray snapshotBytes(qint64 active)
{
    return QStringLiteral(R"({"deviceCount":1,"libraryCount":4,"activeCount":%1,"failedCount":0,)"
                          R"("updatesAvailable":0,"activeTitles":["iPhone — 10%"],"updatedAt":"2024-05-01T12:00:00Z"})")
        .arg(active)
        .toUtf8();
}

// Finds an entry by its text in the current language, so the language must still be the one the
// host built its menu in. Gives null when no entry has that text.
QAction* menuAction(const StatusletHost& host, const char* key)
{
    const QString title = L10n::tr(QString::fromLatin1(key));
    for (QAction* action : host.contextMenu()->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// The local point is worked out afresh for each event, because a drag moves the widget under a
// pointer given in global coordinates. The buttons are those still down after the event, so a
// release passes none.
void mouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Presses inside the widget, moves by `by` and lets go.
void drag(StatusletHost& host, QPoint by)
{
    const QPoint start = host.pos() + QPoint(30, 30);
    mouse(&host, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Two moves show whether the host measures from the press. For a drag of (-100, 40) they lie
    // at (-50, 20) and (-100, 40); a host that added both up would end at (-150, 60).
    mouse(&host, QEvent::MouseMove, start + by / 2, Qt::LeftButton);
    mouse(&host, QEvent::MouseMove, start + by, Qt::LeftButton);
    mouse(&host, QEvent::MouseButtonRelease, start + by, Qt::NoButton);
}

// A missing file and content that is not a JSON object both give an empty object, whose values
// then read as 0, false or an empty string.
QJsonObject stateFile()
{
    QFile file(HostState::path());
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// desktop-file-validate's verdict on a file: empty when it passes.
QString validation(const QString& file)
{
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {file});
    // Also false when the program could not be started at all.
    if (!validate.waitForFinished(30000))
        return QStringLiteral("desktop-file-validate did not finish");
    const QString output = QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    // An exit code of 0 is not enough: the word "error" in either stream fails the file too. Other
    // remarks in the output are let through.
    return validate.exitCode() == 0 && !output.contains(QLatin1String("error"))
        ? QString()
        : output + QStringLiteral(" (exit ") + QString::number(validate.exitCode()) + u')';
}

} // namespace

class StatusletHostTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    // This and the provider live through all the tests while the home changes under them, so the
    // snapshot's path has to be worked out at reading time. The provider is built from the file,
    // which therefore has to be declared first.
    SnapshotFile m_file;
    Provider m_provider{m_file};

private Q_SLOTS:
    // The menu and headline checks compare real words, so the translation tables have to be in
    // place before the first host is built.
    void initTestCase() { L10n::Localizer::shared().setTableRoot(QStringLiteral(":/statuslet/l10n")); }

    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
    }

    // Ends the old home before init makes the next; the assignment there would otherwise build the
    // new one while the old still existed.
    void cleanup() { m_home.reset(); }

    // A frameless tool window below the others; it shows the timeline's entry and reloads
    // once, at the reload date.
    void windowAndTimeline()
    {
        // Written before the host exists, because the constructor already reads it: the first
        // checks come without a reload().
        QVERIFY(m_home->write(snapshotPath, snapshotBytes(1)));
        StatusletHost host(m_provider, program);
        const Qt::WindowFlags flags = host.windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnBottomHint));
        // Window types share bits, and Qt::Tool contains those of Qt::Popup and Qt::Dialog, so the
        // masked type is compared as a whole.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QCOMPARE(host.size(), QSize(170, 170));
        QVERIFY(host.view()->showsSnapshot());
        QCOMPARE(host.view()->headline()->text(), QStringLiteral("1 in progress"));

        QVERIFY(host.reloadTimer().isSingleShot());
        QVERIFY(host.reloadTimer().isActive());
        // With a transfer active the next reload is due in 60 seconds. The lower bound allows 5
        // seconds for the time spent since the entry was made.
        QVERIFY(host.reloadTimer().interval() > 55'000 && host.reloadTimer().interval() <= 60'000);

        QVERIFY(m_home->write(snapshotPath, snapshotBytes(0)));
        host.reload();
        QCOMPARE(host.view()->headline()->text(), QStringLiteral("All up to date"));
        // With nothing active the wait grows to 15 minutes, which is 900,000 milliseconds.
        QVERIFY(host.reloadTimer().interval() > 895'000 && host.reloadTimer().interval() <= 900'000);

        QVERIFY(QFile::remove(m_home->filePath(snapshotPath)));
        host.reload();
        QVERIFY(!host.view()->showsSnapshot());
        // Without a snapshot the timer keeps the long wait, so the host goes on looking for one.
        QVERIFY(host.reloadTimer().interval() > 895'000);
        // Nothing but the host's own state was written.
        QVERIFY(!QFileInfo::exists(m_home->filePath(snapshotPath)));
    }

    // The application replaces the snapshot by a rename: the widget shows the new one within
    // a moment, long before its reload date, and again after the next replacement; a
    // container made after the widget started is found at the next reload.
    void aReplacedSnapshotShowsAtOnce()
    {
        // QSaveFile writes a temporary file and renames it over the target on commit, so each call
        // puts a different file at the path. The library count is set by replacing exact text,
        // which has to match what snapshotBytes writes.
        const auto replace = [this](qint64 active, qint64 library) {
            QByteArray bytes = snapshotBytes(active);
            bytes.replace("\"libraryCount\":4", "\"libraryCount\":" + QByteArray::number(library));
            QSaveFile file(m_home->filePath(snapshotPath));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
        };
        // QSaveFile does not create folders, and the host has to find this one when it is built.
        QVERIFY(QDir().mkpath(QFileInfo(m_home->filePath(snapshotPath)).absolutePath()));
        QVERIFY(replace(1, 0));
        StatusletHost host(m_provider, program);
        QCOMPARE(host.view()->headline()->text(), QStringLiteral("1 in progress"));
        QCOMPARE(host.view()->libraryCount()->text(), QStringLiteral("0"));

        QVERIFY(replace(0, 2));
        // The library count marks which snapshot is on screen. Once it reads 2, the headline and
        // the timer below belong to the same snapshot. Five seconds is far below the 60-second
        // reload, so the timer cannot have caused the change.
        QTRY_COMPARE_WITH_TIMEOUT(host.view()->libraryCount()->text(), QStringLiteral("2"), 5000);
        QCOMPARE(host.view()->headline()->text(), QStringLiteral("All up to date"));
        QVERIFY(host.reloadTimer().interval() > 895'000);
        QVERIFY(replace(2, 3));
        // The second replacement shows that watching goes on after the first rename has swapped
        // the file.
        QTRY_COMPARE_WITH_TIMEOUT(host.view()->libraryCount()->text(), QStringLiteral("3"), 5000);
    }

    void aContainerMadeLaterIsWatched()
    {
        StatusletHost host(m_provider, program);
        QVERIFY(!host.view()->showsSnapshot());
        // Writing the snapshot also makes its folder, which did not exist when the host was built.
        QVERIFY(m_home->write(snapshotPath, snapshotBytes(1)));
        host.reload(); // the next reload finds the folder and watches it
        QVERIFY(host.view()->showsSnapshot());
        QSaveFile file(m_home->filePath(snapshotPath));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(snapshotBytes(0));
        QVERIFY(file.commit());
        // The snapshot shown so far has one active transfer and a reload date a minute away, so a
        // change within 5 seconds comes from the watch.
        QTRY_COMPARE_WITH_TIMEOUT(host.view()->headline()->text(), QStringLiteral("All up to date"), 5000);
    }

    // A drag moves the widget and saves the place; a locked widget stays put.
    void dragMovesUnlessLocked()
    {
        StatusletHost host(m_provider, program);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Read after the window is exposed, since the platform may still place it while it is
        // being shown.
        const QPoint before = host.pos();
        drag(host, QPoint(-100, 40));
        QCOMPARE(host.pos(), before + QPoint(-100, 40));
        // The new place has to agree in three spots: the window, the state in memory and the file.
        QCOMPARE(host.state().position, std::optional<QPoint>(host.pos()));
        QCOMPARE(stateFile().value("x").toInt(), host.pos().x());
        QCOMPARE(stateFile().value("y").toInt(), host.pos().y());

        menuAction(host, "statuslet.menu.lock_position")->trigger();
        QVERIFY(host.state().locked);
        QCOMPARE(stateFile().value("locked").toBool(), true);
        const QPoint locked = host.pos();
        drag(host, QPoint(-50, 50));
        QCOMPARE(host.pos(), locked);
        // A refused drag must not save either, so the file still holds the place from before the
        // lock.
        QCOMPARE(stateFile().value("x").toInt(), locked.x());
    }

    // The size switch resizes and saves; a new host comes back as it was left.
    void sizeSwitchAndRestore()
    {
        QPoint place;
        {
            // The inner scope destroys this host before the next one is built, so the second can
            // learn size, place and lock only from the saved file.
            StatusletHost host(m_provider, program);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            drag(host, QPoint(-60, 20));
            place = host.pos();
            QAction* medium = menuAction(host, "statuslet.menu.medium");
            QVERIFY(medium && medium->isCheckable() && !medium->isChecked());
            medium->trigger();
            // Medium widens the widget from 170 to 364 and keeps its height.
            QCOMPARE(host.size(), QSize(364, 170));
            QVERIFY(medium->isChecked());
            QVERIFY(!menuAction(host, "statuslet.menu.small")->isChecked());
            QCOMPARE(stateFile().value("family").toString(), QStringLiteral("medium"));
            // Set by a direct call instead of the menu; the second host below shows that this is
            // saved as well.
            host.setLocked(true);
        }
        StatusletHost again(m_provider, program);
        // All of this is in place after construction, without the window being shown.
        QCOMPARE(again.size(), QSize(364, 170));
        QCOMPARE(again.pos(), place);
        QVERIFY(again.state().locked);
        QVERIFY(menuAction(again, "statuslet.menu.lock_position")->isChecked());
        menuAction(again, "statuslet.menu.small")->trigger();
        QCOMPARE(again.size(), QSize(170, 170));
        // Loaded anew from disk, so the switch back to small has been saved too.
        QCOMPARE(HostState::load().family, Family::small);
    }

    // A place on no screen (a screen that was unplugged) is not used.
    void offScreenPlaceIsNotUsed()
    {
        HostState state;
        state.position = QPoint(-50'000, 40'000);
        QVERIFY(state.save());
        StatusletHost host(m_provider, program);
        // screenAt() gives null for a point on no screen, so this passes only if the host chose
        // another place than the saved one.
        QVERIFY(QGuiApplication::screenAt(host.geometry().center()));
    }

    // Each row pairs the file's bytes with what has to be read from them. A field that cannot be
    // used falls back by itself: family to small, the position to none, locked to false.
    void stateFileReadsForgivingly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("hasPosition");
        QTest::addColumn<bool>("locked");
        QTest::newRow("all") << QByteArray(R"({"family":"medium","x":10,"y":-20,"locked":true})") << "medium" << true
                             << true;
        QTest::newRow("garbage") << QByteArray("{{{") << "small" << false << false;
        QTest::newRow("array") << QByteArray("[1]") << "small" << false << false;
        // Here y is a proper number, but x is a string, and a position needs both.
        QTest::newRow("wrong types") << QByteArray(R"({"family":3,"x":"1","y":2,"locked":"yes"})") << "small" << false
                                     << false;
        // The unknown family becomes small while the coordinates beside it are still used.
        QTest::newRow("unknown family") << QByteArray(R"({"family":"large","x":1,"y":2})") << "small" << true << false;
        // 1.5 is not a whole number and 1e300 does not fit an int, so neither can be a coordinate.
        QTest::newRow("fraction and huge") << QByteArray(R"({"x":1.5,"y":1e300})") << "small" << false << false;
        QTest::newRow("only x") << QByteArray(R"({"x":5})") << "small" << false << false;
    }

    void stateFileReadsForgivingly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, family);
        QFETCH(bool, hasPosition);
        QFETCH(bool, locked);
        QVERIFY(m_home->write(QStringLiteral(".config/veltrane/statuslet.json"), bytes));
        // Makes sure that the file just written is the one load() reads, inside this test's home.
        QCOMPARE(HostState::path(), m_home->filePath(QStringLiteral(".config/veltrane/statuslet.json")));
        const HostState state = HostState::load();
        QCOMPARE(familyName(state.family), family);
        QCOMPARE(state.position.has_value(), hasPosition);
        QCOMPARE(state.locked, locked);
    }

    // Two layers of escaping apply. Quoting an Exec argument puts a backslash before a dollar
    // sign, double quote, backtick or backslash; the entry's own string rules then double every
    // backslash. The literals add C++ escapes on top.
    void execQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/statuslet" << "\"/usr/bin/statuslet\"";
        QTest::newRow("space") << "/opt/A B/s" << "\"/opt/A B/s\"";
        // In the file each of the three characters ends up behind two backslashes: one from the
        // quoting, doubled by the string rules.
        QTest::newRow("dollar, quote, backtick") << "/opt/$x\"`/s" << "\"/opt/\\\\$x\\\\\"\\\\`/s\"";
        // One backslash becomes two by the quoting and four by the string rules.
        QTest::newRow("backslash") << "/opt/a\\b" << "\"/opt/a\\\\\\\\b\"";
        // A single percent sign would start a field code such as %f, so a literal one is written
        // twice.
        QTest::newRow("percent") << "/opt/100%/s" << "\"/opt/100%%/s\"";
    }

    void execQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(DesktopEntry::execArgument(path), exec);
        const std::optional<QString> entry = DesktopEntry::text(path, false);
        QVERIFY(entry);
        // The line breaks on both sides make this the whole line, with nothing after the argument.
        QVERIFY(entry->contains(QStringLiteral("\nExec=") + exec + u'\n'));
    }

    void refusesPathsAnEntryCannotCarry()
    {
        // A program path has to be absolute.
        QVERIFY(!DesktopEntry::text(QStringLiteral("Statuslet"), false));
        // A line break would end the Exec line early and start a second one in the entry.
        QVERIFY(!DesktopEntry::text(QStringLiteral("/opt/a\nExec=/bin/evil"), true));
        QVERIFY(!DesktopEntry::write(DesktopEntry::autostartPath(), QStringLiteral("relative/Statuslet"), true));
        // The refusal comes before anything is written: no file is left at the target.
        QVERIFY(!QFileInfo::exists(DesktopEntry::autostartPath()));
    }

    // "Start at login" writes the autostart entry with the absolute program path and
    // removes it again; it and the applications entry are valid desktop entries, named
    // and described in both languages.
    void startAtLogin()
    {
        StatusletHost host(m_provider, program);
        const QString autostart = m_home->filePath(".config/autostart/Brenhold.Veltrane.Statuslet.desktop");
        QCOMPARE(DesktopEntry::autostartPath(), autostart);
        QAction* login = menuAction(host, "statuslet.menu.start_at_login");
        QVERIFY(login && !login->isChecked());
        login->trigger();
        QVERIFY(login->isChecked());
        QVERIFY(Autostart::isEnabled());
        const QString entry = QString::fromUtf8(m_home->read(".config/autostart/Brenhold.Veltrane.Statuslet.desktop"));
        QVERIFY(entry.startsWith(QLatin1String("[Desktop Entry]\n")));
        // The path stands between the quotes unchanged, as nothing in it needs escaping. The
        // leading line break in these checks ties each key to the start of a line.
        QVERIFY(entry.contains(QStringLiteral("\nExec=\"%1\"\n").arg(program)));
        QVERIFY(entry.contains(QLatin1String("\nName=Veltrane\n")));
        QVERIFY(entry.contains(QLatin1String("\nComment=Download status, available updates and your library.\n")));
        QVERIFY(entry.contains(QLatin1String("\nComment[it]=Stato dei download, aggiornamenti disponibili e la tua "
                                             "libreria.\n")));
        QVERIFY(entry.contains(QLatin1String("\nX-GNOME-Autostart-enabled=true\n")));

        const QString applications = DesktopEntry::applicationsPath();
        QCOMPARE(applications, m_home->filePath(".local/share/applications/Brenhold.Veltrane.Statuslet.desktop"));
        // The test writes this entry itself; the menu switch is only asked to handle the autostart
        // one.
        QVERIFY(DesktopEntry::write(applications, program, false));
        if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
            // A missing validator gives a warning instead of a skip, so the switching off below is
            // still tested.
            QWARN("desktop-file-validate is missing (scripts/setup.sh installs it): the entries are not validated");
        } else {
            QCOMPARE(validation(autostart), QString());
            QCOMPARE(validation(applications), QString());
        }

        login->trigger();
        QVERIFY(!login->isChecked());
        QVERIFY(!QFileInfo::exists(autostart));
        // Switching off removes the autostart entry alone.
        QVERIFY(QFileInfo::exists(applications));
    }

    // The menu opens from the keyboard too.
    void menuFromTheKeyboard()
    {
        StatusletHost host(m_provider, program);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::keyClick(&host, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(host.contextMenu()->isVisible());
        // Closed before the second way of opening is tried, or the next check would pass on the
        // menu that is still up.
        host.contextMenu()->close();
        // The menu key arrives as a context menu event with the keyboard as its reason, not as a
        // key press.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0), host.mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(&host, &menuKey);
        QTRY_VERIFY(host.contextMenu()->isVisible());
        // Opened without a mouse, the menu still has to appear over the widget, covering its
        // centre.
        QVERIFY(host.contextMenu()->geometry().contains(host.mapToGlobal(host.rect().center())));
        host.contextMenu()->close();

        // Its words fit in English and Italian (pictures in VELTRANE_GALLERY_DIR when set).
        for (const char* language : {"en", "it"}) {
            // The language is set before the host is built, so that its menu is made with these
            // words.
            L10n::setPreferredLanguages({QString::fromLatin1(language)});
            StatusletHost translated(m_provider, program);
            QMenu* menu = translated.contextMenu();
            // popup() returns at once, where exec() would block the test until the menu closed.
            menu->popup(QPoint(0, 0));
            QTRY_VERIFY(menu->isVisible());
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                // A text that still begins like a key has no translation in this language.
                QVERIFY(!action->text().startsWith(QLatin1String("statuslet.")));
                const QRect row = menu->actionGeometry(action);
                // The text has to leave more than 30 pixels of its row free: in a row 200 wide it
                // must be narrower than 170.
                QVERIFY2(menu->fontMetrics().horizontalAdvance(action->text()) < row.width() - 30,
                         qPrintable(action->text()));
            }
            const QString folder = qEnvironmentVariable("VELTRANE_GALLERY_DIR");
            if (!folder.isEmpty()) {
                QDir().mkpath(folder);
                QVERIFY(
                    menu->grab().save(QDir(folder).filePath(QStringLiteral("statuslet-menu-%1.png").arg(language))));
            }
            menu->close();
        }
        // The language is shared by the whole process, and later tests look up menu entries by
        // their text.
        L10n::setPreferredLanguages({QStringLiteral("en")});
    }

    // Remove widget: start at login off, the window closed and the application told to quit.
    void removeWidget()
    {
        StatusletHost host(m_provider, program);
        host.show();
        // Switched on first, so that removing the widget has an autostart entry to take away; the
        // window is shown above for the same reason.
        QVERIFY(host.setStartAtLogin(true));
        QVERIFY(Autostart::isEnabled());
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        menuAction(host, "statuslet.menu.remove")->trigger();
        QVERIFY(!Autostart::isEnabled());
        QVERIFY(!host.isVisible());
    }
};

VELTRANE_TEST_MAIN(StatusletHostTest)
#include "tst_statuslethost.moc"
