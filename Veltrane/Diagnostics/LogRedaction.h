#pragma once

#include <QString>

// Removes secrets and personal data from log text before it leaves the machine: signed
// tokens, GitHub and Stripe tokens, credential lines, bearer tokens, home folders,
// temporary folders and e-mail addresses. Every rule runs in time linear in the text.
// Pure and safe on any thread.
class LogRedaction
{
public:
    // The folders of this user that must not show in a log.
    struct Context
    {
        QString homeFolder;      // the user's home folder ("" or "/" for none)
        QString temporaryFolder; // the temporary folder ("" or "/" for none)

        // The current user's home and temporary folders.
        static Context current();
    };

    // The marker that replaces a signed token (two long Base64 runs joined by a dot).
    static QString signedTokenMarker();

    static QString redact(const QString& text);
    static QString redact(const QString& text, const Context& context);

    // The two rules that scan by hand (a regular expression would backtrack over long
    // runs): signed tokens (`[A-Za-z0-9_-]{40,}\.[A-Za-z0-9_-]{40,}`) and e-mail
    // addresses (`[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}`), each with the
    // matches a regular expression would find.
    static QString redactSignedTokens(const QString& text);
    static QString redactEmailAddresses(const QString& text);
};
