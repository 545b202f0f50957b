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
// what() is for logs only: the description's key and arguments, never localised. A
// derived class calls refreshWhat() at the end of its constructors, once its payload is
// set, so what() stays a plain noexcept read.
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

    void refreshWhat()
    {
        const L10n::LocalizedString text = description();
        QString line = text.key;
        for (const QVariant& argument : text.arguments)
            line += QLatin1Char(' ') + argument.toString();
        m_what = line.toStdString();
    }

private:
    std::string m_what;
};
