#pragma once

#include "Support/Json/Date.h"
#include "Support/Json/RawValue.h"
#include "Support/L10n/LocalizedString.h"
#include "Support/Problems/AppError.h"

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QTest>

#include <concepts>
#include <optional>

// What a failing QCOMPARE prints for our own types, instead of nothing or a bare number.
// QTest finds a type's toString() in the type's own namespace, so each overload sits next
// to its type (the global namespace, L10n); the templates are more constrained than
// QTest's catch-all, so they win over it. Include this in every test that compares these
// types.

namespace PrintersDetail {

inline char* copy(const QString& text)
{
    return qstrdup(text.toUtf8().constData());
}

template<class T>
char* print(const T& value)
{
    using QTest::toString;
    return toString(value);
}

} // namespace PrintersDetail

// "2026-03-10T16:45:00.125Z (795026700.125)": the instant to the millisecond and the exact
// seconds since 2001, which tell apart dates that differ in their last bits.
inline char* toString(const Date& date)
{
    const QDateTime instant = date.toDateTime().toUTC();
    const QString when = instant.isValid() ? instant.toString(Qt::ISODateWithMs) : QStringLiteral("no date");
    return PrintersDetail::copy(when + QStringLiteral(" (") + QString::number(date.secondsSinceReferenceDate, 'g', 17)
                                + QLatin1Char(')'));
}

// "PlanRule.newestSigned", or "PlanRule(7)" for a value that is no case.
template<RawRepresentable E>
char* toString(const E& value)
{
    return PrintersDetail::copy(RawValues::describe(value));
}

namespace L10n {

// LocalizedString("error.http %lld", QList(404))
inline char* toString(const LocalizedString& string)
{
    return PrintersDetail::copy(QDebug::toString(string));
}

} // namespace L10n

// A typed error: its own debug form when it has one (IPSWError gives its case and the
// record of its payload), otherwise its description, advice and log line.
template<class E>
    requires std::derived_from<E, AppError>
char* toString(const E& error)
{
    if constexpr (QTypeTraits::has_ostream_operator_v<QDebug, E>) {
        return PrintersDetail::copy(QDebug::toString(error));
    } else {
        const std::optional<L10n::LocalizedString> advice = error.recoverySuggestion();
        return PrintersDetail::copy(QDebug::toString(error.description()) + QStringLiteral(", advice: ")
                                    + (advice ? QDebug::toString(*advice) : QStringLiteral("none"))
                                    + QStringLiteral(", log: ") + QString::fromUtf8(error.what()));
    }
}

// "none", or the value as its own printer shows it.
template<class T>
char* toString(const std::optional<T>& value)
{
    return value ? PrintersDetail::print(*value) : qstrdup("none");
}
