/*
 * Starts the mail helper for a draft and reports through a callback. An unusable tool path is
 * answered before compose() returns; after that, exit, start failure and time limit compete for
 * one shared answer. The process object outlives the call and is deleted once the helper ends or
 * fails to start.
 */
#include "Platform/XdgEmailComposer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <memory>

XdgEmailComposer::XdgEmailComposer(QString toolPath, int timeLimitMs)
    : m_toolPath(std::move(toolPath)), m_timeLimitMs(timeLimitMs)
{
}

void XdgEmailComposer::compose(const MailDraft& draft, std::function<void(bool handedOver)> done)
{
    const QFileInfo tool(m_toolPath);
    if (!tool.isFile() || !tool.isExecutable()) {
        done(false);
        return;
    }
    QStringList arguments{QStringLiteral("--subject"), draft.subject, QStringLiteral("--body"), draft.body};
    if (!draft.attachment.isEmpty())
        arguments << QStringLiteral("--attach") << draft.attachment;
    arguments << draft.address;

    // Owned by the application, so a helper still running when it quits is not leaked.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(m_toolPath);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Exactly one answer, whichever of exit, start failure and time limit comes first.
    auto report = std::make_shared<std::function<void(bool)>>(std::move(done));
    const auto answer = [report](bool handedOver) {
        if (!*report)
            return;
        // Emptied before the call, so a second signal arriving while the callback runs finds
        // nothing left to answer.
        auto callback = std::move(*report);
        *report = nullptr;
        callback(handedOver);
    };
    QObject::connect(process, &QProcess::finished, process, [process, answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
        // A crash is also followed by finished, which answers and cleans up there.
        if (error != QProcess::FailedToStart)
            return;
        answer(false);
        process->deleteLater();
    });
    // With the process as context, the timer is dropped once that object is deleted. At the
    // default 20000 ms, a helper that fails after 25 seconds has already been reported as handed
    // over; its exit then only deletes the process.
    QTimer::singleShot(m_timeLimitMs, process, [answer] { answer(true); });
    // Comes after the connections, since a start failure may be signalled from within start().
    process->start();
}
