/*
 * Builds progress events with only the payload of their kind set, and renders one as text. The
 * factories list all five fields in declaration order, because the struct is filled by position.
 */
#include "Devices/CfgutilEvent.h"

#include <QStringList>

CfgutilEvent CfgutilEvent::stepStarted(QString name, std::optional<int> index, std::optional<int> total)
{
    return {Kind::stepStarted, std::move(name), index, total, std::nullopt};
}

CfgutilEvent CfgutilEvent::progress(QString step, std::optional<double> fraction)
{
    return {Kind::progress, std::move(step), std::nullopt, std::nullopt, fraction};
}

CfgutilEvent CfgutilEvent::stepCompleted(QString name)
{
    return {Kind::stepCompleted, std::move(name), std::nullopt, std::nullopt, std::nullopt};
}

CfgutilEvent CfgutilEvent::message(QString text)
{
    return {Kind::message, std::move(text), std::nullopt, std::nullopt, std::nullopt};
}

CfgutilEvent CfgutilEvent::waitingForDevice()
{
    return {Kind::waitingForDevice, QString(), std::nullopt, std::nullopt, std::nullopt};
}

QString CfgutilEvent::debugText() const
{
    // Serves both the integer and the floating-point payloads; an unset one prints as "nil", so
    // progress without a fraction reads "progress(Restoring, nil)".
    const auto optionalText = [](const auto& value) { return value ? QString::number(*value) : QStringLiteral("nil"); };
    QStringList parts;
    switch (kind) {
    case Kind::stepStarted: parts << name << optionalText(index) << optionalText(total); break;
    case Kind::progress: parts << name << optionalText(fraction); break;
    case Kind::stepCompleted:
    case Kind::message: parts << name; break;
    case Kind::waitingForDevice: break;
    }
    // waitingForDevice adds no part, so it prints with empty parentheses.
    return RawValues::text(kind) + u'(' + parts.join(QStringLiteral(", ")) + u')';
}
