/*
 * Turns short text rows into devices and catalogue entries, puts them into a real application
 * model and lets tests drive that model. A test seeds first, may then set download states, and
 * builds its view over model() or inputs(). What the view does in return is read back from
 * inspected, which the workspace callback fills, and from enqueued(), which filters the calls
 * recorded by the harness.
 */
#pragma once

// The catalogue page's tests build it over the real application model (the model tests'
// harness: in-memory settings, a manual scheduler, recording fakes of the other families),
// seeded with devices and their builds in a compact notation:
//     "identifier|name|builds", builds "version/s|u[/size]" separated by ";" (newest
//     first; "s" signed, "u" unsigned; a size in GB, "-" for none), or "-" for no entry.
// A device entry is a full history ("device") unless the builds start with "bulk:".

#include "ViewModel/ViewModelHarness.h"

#include "Model/FirmwareCatalog.h"
#include "Support/Json/Date.h"
#include "ViewModel/CatalogPresenter.h"
#include "Workspaces/Catalog/CatalogWorkspace.h"

#include <QStringList>

// Has to outlive each view built on it: model() and settings() hand out references into the
// harness, and the callback in inputs() captures this object's address.
class CatalogPageFixture
{
public:
    // The harness must make its model here, because model() dereferences it without a check.
    explicit CatalogPageFixture(const QVariantMap& defaults = {}) : harness(defaults)
    {
        harness.make(std::make_shared<ScriptedStateStore>());
    }

    IPSWViewModel& model() { return *harness.model; }
    AppSettings& settings() { return *harness.settings; }

    // Splits the builds and gives each a made-up build number and address. For example,
    // "18.2/s;17.6/u/-" yields 182B1, signed with 6.2 GB, and 176B2, unsigned with its size left
    // unset. Empty text yields an empty list.
    static QList<IPSWFirmware> parseBuilds(const QString& identifier, const QString& text)
    {
        QList<IPSWFirmware> list;
        int n = 0;
        for (const QString& item : text.split(u';', Qt::SkipEmptyParts)) {
            const QStringList f = item.split(u'/');
            IPSWFirmware firmware;
            firmware.identifier = identifier;
            firmware.version = f.at(0);
            // The running number keeps builds of one device distinct even when a version is
            // repeated. It restarts with each call, so two devices whose first build is 18.2 share
            // 182B1. The version is copied because remove() changes the string in place.
            firmware.buildid = QStringLiteral("%1B%2").arg(QString(f.at(0)).remove(u'.')).arg(++n);
            firmware.isSigned = f.value(1) == u"s";
            if (f.size() < 3)
                firmware.filesize = qint64(6'200'000'000);
            else if (f.at(2) != u"-")
                firmware.filesize = qint64(f.at(2).toDouble() * 1e9);
            firmware.url = QStringLiteral("https://updates.cdn-apple.com/%1.ipsw").arg(firmware.buildid);
            list.append(firmware);
        }
        return list;
    }

    void seed(const QStringList& rows)
    {
        QList<IPSWDevice> devices;
        FirmwareCatalog::Entries entries;
        for (const QString& row : rows) {
            const QStringList f = row.split(u'|');
            IPSWDevice device;
            device.identifier = f.at(0);
            device.name = f.at(1);
            devices.append(device);
            // A row with just an identifier and a name counts as "-": the device is already in the
            // list but gets no catalogue entry.
            QString builds = f.value(2, QStringLiteral("-"));
            if (builds == u"-")
                continue;
            FirmwareCatalog::Source source = FirmwareCatalog::Source::device;
            if (builds.startsWith(u"bulk:")) {
                source = FirmwareCatalog::Source::bulk;
                builds = builds.mid(5);
            }
            entries.insert(device.identifier,
                           FirmwareCatalog::Entry{parseBuilds(device.identifier, builds), Date::now(), source});
        }
        // The refresh comes last so that the filtered list is worked out from the new catalogue
        // and the new devices together.
        model().setFirmwareCatalog(FirmwareCatalog(entries));
        model().setDevices(devices);
        model().setHasCompletedCatalogLoad(true);
        model().refreshFilteredDevices();
    }

    // `count` devices of every family, named so that name order is their number order.
    void seedMany(int count)
    {
        static const char* const families[][2] = {{"iPhone", "iPhone%1,%2"},
                                                  {"iPad Pro", "iPad%1,%2"},
                                                  {"MacBook Pro", "Mac%1,%2"},
                                                  {"Apple TV", "AppleTV%1,%2"}};
        QStringList rows;
        for (int i = 0; i < count; ++i) {
            const auto& family = families[i % 4];
            // Numbers 0 to 3 give iPhone10,1, iPad10,2, Mac10,3 and AppleTV10,4, and 4 goes on
            // with iPhone11,1, so no identifier occurs twice.
            const QString identifier = QString::fromLatin1(family[1]).arg(10 + i / 4).arg(1 + i % 4);
            const QString name = QStringLiteral("%1 %2").arg(QString::fromLatin1(family[0])).arg(i, 4, 10, QChar(u'0'));
            // One device in five (4, 9, 14 and so on) has a single unsigned build; the others have
            // two signed ones.
            rows.append(
                QStringLiteral("%1|%2|%3")
                    .arg(identifier, name, i % 5 == 4 ? QStringLiteral("17.5/u") : QStringLiteral("18.2/s;17.6/s")));
        }
        seed(rows);
    }

    // Inserting under the identifier replaces an earlier task, so repeated calls act as progress
    // ticks. An identifier the model does not know leaves the task with an empty device.
    void setDownload(const QString& identifier, const DownloadState& state)
    {
        model().modifyDownloadTasks([&](DownloadTaskMap& tasks) {
            DeviceDownloadTask task;
            task.id = identifier;
            for (const IPSWDevice& device : model().devices()) {
                if (device.identifier == identifier)
                    task.device = device;
            }
            task.state = state;
            tasks.insert(identifier, task);
        });
    }

    CatalogWorkspace::Inputs inputs()
    {
        CatalogWorkspace::Inputs made(model(), settings());
        made.showInspector = [this](const QString& identifier) { inspected.append(identifier); };
        return made;
    }

    // The prefix with its blank is eight characters long, so mid(8) leaves just what was enqueued.
    QStringList enqueued() const
    {
        QStringList list;
        for (const QString& call : harness.families->calls) {
            if (call.startsWith(u"enqueue "))
                list.append(call.mid(8));
        }
        return list;
    }

    ViewModelHarness harness;
    QStringList inspected;
};
