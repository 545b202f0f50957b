#pragma once

#include "Platform/SystemInfo.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class FileRevealing;
class LinkConstants;
class MailComposing;
class URLOpening;

// Composes the feedback mail: a new message to the support address with the version, the
// system and the language filled in and the diagnostics log attached.
//
// Each compose() first writes a fresh log. With a log and a support address it hands the
// draft, log attached, to the mail service; when there is no log, or the service is missing
// or fails, it opens the mail link instead (the body then says where the log was saved) and
// shows a written log in the file manager so the user can attach it by hand. Nothing is
// reported to the user in any case. Main thread only.
class FeedbackMailComposer : public QObject
{
    Q_OBJECT

public:
    struct Facts
    {
        QString version;
        // The bundle's build; none prints "?".
        std::optional<QString> build;
        SystemInfo system;
        QString localeName;
    };

    struct Dependencies
    {
        // Writes the diagnostics log now; its path, or none when it could not be written.
        std::function<std::optional<QString>()> writeLog;
        const LinkConstants& links;
        MailComposing& mail;
        URLOpening& opener;
        FileRevealing& revealer;
        Facts facts;
    };

    explicit FeedbackMailComposer(Dependencies dependencies, QObject* parent = nullptr);

    static QString mailSubject(const QString& version);
    // Eight lines joined by line feeds, no trailing one; the last says whether the log is
    // attached or saved.
    static QString mailBody(bool logAttached, const Facts& facts);
    // "<system name> <major>.<minor>.<patch> — <processor>".
    static QString systemLine(const SystemInfo& system);

    void compose();

private:
    void openMailLink(const std::optional<QString>& log);

    Dependencies m_dependencies;
};
