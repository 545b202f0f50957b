/*
 * Supplies what the page tests share: a model with its settings, download tasks built from short
 * strings, and a recorder in place of the transfer operations. A test constructs the fixture,
 * seeds tasks or a log, and builds its page on model() and settings(). Pages have to be destroyed
 * before the fixture, because they work on objects it owns; declaring the page after the fixture
 * is enough.
 */
#pragma once

// The pages' tests build them over the real application model, made by the model tests'
// harness (in-memory settings, recording families), seeded with downloads and log entries;
// what the pages ask of the download queue and the desktop is recorded by a fake.

#include "../ViewModel/ViewModelHarness.h"

#include "Workspaces/TransferOperations.h"

#include <QAbstractButton>
#include <QMessageBox>

// Every transfer operation, in order, as text: "pause iPhone15,2", "remove-list A,B".
class RecordingTransferOperations final : public TransferOperations
{
public:
    // Filled in call order and not cleared here, so a test interested in later calls has to empty
    // it first.
    QStringList calls;

    // Identifiers contain commas themselves: "iPhone15,2" and "iPad14,1" become
    // "iPhone15,2,iPad14,1". Compare the result as a whole instead of splitting it. An empty list
    // gives an empty string.
    static QString identifiers(const QList<IPSWDevice>& devices)
    {
        QStringList ids;
        for (const IPSWDevice& device : devices)
            ids << device.identifier;
        return ids.join(QLatin1Char(','));
    }

    void pauseDownload(IPSWDevice d) override { calls << QStringLiteral("pause ") + d.identifier; }
    void resumeDownload(IPSWDevice d) override { calls << QStringLiteral("resume ") + d.identifier; }
    void enqueueDownload(IPSWDevice d) override { calls << QStringLiteral("enqueue ") + d.identifier; }
    void cancelDownload(IPSWDevice d) override { calls << QStringLiteral("cancel ") + d.identifier; }
    void removeDownload(IPSWDevice d) override { calls << QStringLiteral("remove ") + d.identifier; }
    void toggleTransferSelection(QString id) override { calls << QStringLiteral("toggle ") + id; }
    // The "-list" suffix keeps a list holding one device apart from the call for a single device:
    // "pause-list iPhone15,2" against "pause iPhone15,2".
    void pauseTransfers(QList<IPSWDevice> d) override { calls << QStringLiteral("pause-list ") + identifiers(d); }
    void cancelTransfers(QList<IPSWDevice> d) override { calls << QStringLiteral("cancel-list ") + identifiers(d); }
    void removeTransfers(QList<IPSWDevice> d) override { calls << QStringLiteral("remove-list ") + identifiers(d); }
    void selectTransfers(QList<IPSWDevice> d) override { calls << QStringLiteral("select ") + identifiers(d); }
    void cancelAllTransfers() override { calls << QStringLiteral("cancel-all"); }
    void resumeAllTransfers() override { calls << QStringLiteral("resume-all"); }
    void pauseAllTransfers() override { calls << QStringLiteral("pause-all"); }
    void retryFailedTransfers() override { calls << QStringLiteral("retry-failed"); }
    void clearFailedTransfers() override { calls << QStringLiteral("clear-failed"); }
    void clearCompletedTransfers() override { calls << QStringLiteral("clear-completed"); }
    // A URL that is not a local file leaves nothing after "reveal ", since toLocalFile() is empty
    // for it.
    void revealFile(const QUrl& file) override { calls << QStringLiteral("reveal ") + file.toLocalFile(); }
    void copyText(const QString& text) override { calls << QStringLiteral("copy ") + text; }
};

class WorkspacesFixture
{
public:
    // `adjust` changes the model's dependencies last (e.g. drops `downloads` for the model's
    // own queue).
    explicit WorkspacesFixture(const QVariantMap& defaults = {},
                               const std::function<void(IPSWViewModel::Dependencies&)>& adjust = {})
        : harness(defaults)
    {
        harness.make(store, nullptr, adjust);
    }

    IPSWViewModel& model() { return *harness.model; }
    AppSettings& settings() { return *harness.settings; }

    // A task in a compact notation: "<state>:<name>[:<identifier>]", the state one of
    // downloading, queued, paused, verifying, completed, failed, idle.
    static DeviceDownloadTask task(const QString& notation)
    {
        // Empty parts are kept, so at(0) exists even for an empty notation. Names and identifiers
        // cannot contain a colon.
        const QStringList parts = notation.split(QLatin1Char(':'));
        const QString& state = parts.at(0);
        DeviceDownloadTask made;
        made.device.name = parts.value(1);
        // Without a third part the identifier comes from the name: "paused:iPhone 14 Pro" gives
        // "iPhone14Pro,1". A trailing colon counts as a third part and gives an empty identifier.
        made.device.identifier =
            parts.value(2, QString(parts.value(1)).remove(QLatin1Char(' ')) + QStringLiteral(",1"));
        made.id = made.device.identifier;
        made.firmware.version = QStringLiteral("17.4");
        made.firmware.buildid = QStringLiteral("21E219");
        made.firmware.url = QStringLiteral("https://updates.cdn-apple.com/2024/%1_17.4_Restore.ipsw").arg(made.id);
        made.firmware.filesize = 6'400'000'000;
        made.attemptCount = 1;
        if (state == u"downloading") {
            // The numbers agree with each other and with the file size above: 0.42 of
            // 6,400,000,000 is 2,688,000,000 bytes. The 3,712,000,000 left take about 155 seconds
            // at 24,000,000 a second. Change them together.
            made.state = DownloadState::downloading(0.42);
            DownloadProgressDetails details;
            details.fractionCompleted = 0.42;
            details.bytesWritten = 2'688'000'000;
            details.totalBytesExpected = 6'400'000'000;
            details.bytesPerSecond = 24'000'000;
            made.progressDetails = details;
        } else if (state == u"queued") {
            made.state = DownloadState::queued();
        } else if (state == u"paused") {
            made.state = DownloadState::paused();
        } else if (state == u"verifying") {
            made.state = DownloadState::verifying();
        } else if (state == u"completed") {
            made.state = DownloadState::completed(
                QUrl::fromLocalFile(QStringLiteral("/home/user/Firmware/%1_17.4_21E219_Restore.ipsw").arg(made.id)));
        } else if (state == u"failed") {
            made.state = DownloadState::failed(QStringLiteral("The server closed the connection."));
            made.attemptCount = 3;
        }
        // "idle" has no branch and keeps the state of a newly made task. A misspelled state ends
        // up the same way, without an error.
        return made;
    }

    // Passes the tasks to the model as one map in one call. They are keyed by id, so each notation
    // needs its own identifier; two with the same name and no identifier would share a key.
    void seed(const QStringList& notations)
    {
        DownloadTaskMap tasks;
        for (const QString& notation : notations) {
            const DeviceDownloadTask made = task(notation);
            tasks.insert(made.id, made);
        }
        model().setDownloadTasks(tasks);
    }

    // Looks for the role instead of the text, so it works in any language. The first match wins,
    // and the result is null when no button has the role, which matters to callers that click it
    // directly.
    static QAbstractButton* dialogButton(QMessageBox* box, QMessageBox::ButtonRole role)
    {
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == role)
                return button;
        }
        return nullptr;
    }

    // Has to stay above the harness: members are constructed in this order, and the constructor
    // body hands the store to the harness. The shared pointer also lets a test reach the store the
    // model was given.
    std::shared_ptr<ScriptedStateStore> store = std::make_shared<ScriptedStateStore>();
    ViewModelHarness harness;
    RecordingTransferOperations operations;
};
