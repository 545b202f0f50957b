/*
 * Settles the reduce-motion answer once, in the constructor: the environment override wins, and
 * the settings portal on the session bus is asked only when the override gives no answer.
 * Optionals carry "no answer" between the steps, so a failed lookup is not confused with a plain
 * false.
 */
#include "Platform/ReduceMotion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QtGlobal>

namespace {

// org.freedesktop.portal.Settings.Read answers a variant inside a variant.
std::optional<bool> portalAnimationsEnabled()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    // Blocks the calling thread for at most 300 ms; a timeout comes back as an error message,
    // which the next check turns into no answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 300);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    for (int depth = 0; depth < 2 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

} // namespace

std::optional<bool> DesktopReduceMotion::environmentOverride(const QString& value)
{
    const QString text = value.trimmed().toLower();
    if (text == QLatin1String("1") || text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("0") || text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

DesktopReduceMotion::DesktopReduceMotion()
{
    // This tests for an answer, not its value: "0" yields a held false, which still returns before
    // the portal is asked.
    if (const std::optional<bool> forced = environmentOverride(qEnvironmentVariable("VELTRANE_REDUCE_MOTION"))) {
        m_reduce = *forced;
        return;
    }
    if (const std::optional<bool> animations = portalAnimationsEnabled())
        m_reduce = !*animations;
}
