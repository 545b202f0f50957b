#pragma once

#include "Support/L10n/LocalizedString.h"
#include "Support/Problems/DefectClassifiable.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

// The base of every typed error that can reach the user. A window shows any of them with
// one catch: description() and recoverySuggestion() are localisation keys with their
// arguments, problemCode() says how a problem report classifies it (none: never reported).
//
// what() is for logs only: the description's key with its arguments filled in (as the
// key-echo mode shows it, "error.http 404"), never localised. A derived class calls
// refreshWhat() at the end of its constructors, once its payload is set, so what() stays a
// plain noexcept read; refreshWhat(line) sets another log line where the description
// alone would hide what the log needs (a case name, an exact date).
class AppError : public std::exception, public DefectClassifiable
{
public:
    virtual L10n::LocalizedString description() const = 0;
    virtual std::optional<L10n::LocalizedString> recoverySuggestion() const { return std::nullopt; }

    std::optional<ProblemCode> problemCode() const override { return std::nullopt; }
    QString problemDetail() const override { return {}; }

    // The texts in the language in use.
    QString errorDescription() const { return description().text(); }
    std::optional<QString> recoverySuggestionText() const
    {
        if (auto suggestion = recoverySuggestion())
            return suggestion->text();
        return std::nullopt;
    }

    const char* what() const noexcept override { return m_what.c_str(); }

protected:
    AppError() = default;
    AppError(const AppError&) = default;
    AppError& operator=(const AppError&) = default;

    void refreshWhat();
    void refreshWhat(const QString& line) { m_what = line.toStdString(); }

    // A description that is already plain text rather than a key (a file system reason, a
    // path): shown as it stands in every language. It goes in as the argument of "%@", so
    // a '%' in a path is never read as a format.
    static L10n::LocalizedString plainText(const QString& text) { return {QStringLiteral("%@"), {text}}; }

private:
    std::string m_what;
};
