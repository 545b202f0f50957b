#pragma once

#include "Devices/CfgutilEvent.h"
#include "Devices/CfgutilEventParser.h"
#include "Devices/CfgutilStage.h"
#include "Devices/InstallProgress.h"

#include <QByteArrayView>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Turns the output of one cfgutil restore into InstallProgress values whose phase never
// moves backwards (preparing, erasing, restoring, verifying). One reporter per run, with
// one Stream per output pipe (standard output first); finish() once the process exited.
//
// Every derived value is handed to the emit function in order, also when it repeats the last one.
// The locks keep that order and the stage consistent when the two pipes deliver at the
// same time; with QProcess both arrive on the main thread and the locks are uncontended.
// The emit function runs with the reporter's lock held and must not call back into the reporter.
class RestoreProgressReporter
{
public:
    using Emit = std::function<void(const InstallProgress&)>;

    // One output pipe: its own parser, handing events to the reporter.
    class Stream
    {
    public:
        // One chunk as read from the pipe. The events are handed over after this stream's
        // lock is released, so no lock is ever held while taking the other.
        void receive(QByteArrayView chunk);

    private:
        friend class RestoreProgressReporter;
        explicit Stream(RestoreProgressReporter* owner) : m_owner(owner) {}
        QList<CfgutilEvent> finish();

        QMutex m_lock;
        CfgutilEventParser m_parser;
        RestoreProgressReporter* m_owner; // not owned: the reporter owns its streams
    };

    explicit RestoreProgressReporter(Emit emitValue);
    RestoreProgressReporter(const RestoreProgressReporter&) = delete;
    RestoreProgressReporter& operator=(const RestoreProgressReporter&) = delete;
    ~RestoreProgressReporter();

    // A new stream, owned by the reporter and valid as long as it.
    Stream& addStream();

    // Derives a value from each event in order and emits it.
    void handle(const QList<CfgutilEvent>& events);

    // Ends every stream's unterminated last line and pending record, stream by stream, so
    // a last "Restoring 100%" without a line end still counts.
    void finish();

    CfgutilStage stage() const;
    double fraction() const;

private:
    // The derivation rules; both run under m_lock.
    std::optional<InstallProgress> progressFor(const CfgutilEvent& event);
    std::optional<InstallProgress> messageProgress(const QString& line);
    InstallProgress valueOfStage() const;
    CfgutilStage stageOf(const QString& stepName);

    mutable QMutex m_lock;
    const Emit m_emit;
    CfgutilStage m_stage = CfgutilStage::preparing;
    double m_fraction = 0;
    std::vector<std::unique_ptr<Stream>> m_streams;

    // Progress events name the same step over and over: its stage is classified once.
    bool m_hasClassified = false;
    QString m_classifiedName;
    CfgutilStage m_classifiedStage = CfgutilStage::preparing;
};
