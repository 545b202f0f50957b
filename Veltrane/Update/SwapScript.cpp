/*
 * Builds the swap as text and runs nothing itself. text() passes each path through quoted(), which
 * escapes nothing, so isQuotable() has to have answered true first. In the script, the bundle
 * moved aside is deleted only once the staged one stands at the installed path, and every way out
 * removes the staging folder and asks for the detach.
 */
#include "Update/SwapScript.h"

#include <QStringList>

QString SwapScript::quoted(const QString& path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

bool SwapScript::isQuotable() const
{
    // An empty path fails the leading slash test, so a field left unset is refused too. previous()
    // needs no test of its own, since it only adds a plain suffix to the installed path.
    for (const QString* path : {&staging, &mountPoint, &installed, &staged, &detachTool, &relaunch}) {
        if (!path->startsWith(QLatin1Char('/')) || path->contains(QLatin1Char('\'')))
            return false;
    }
    return true;
}

QString SwapScript::text() const
{
    // Paths are joined with + and arg() is applied only to the literals that take a number, so a
    // "%1" inside a path stays as it is.
    const QString detach = quoted(detachTool) + QStringLiteral(" detach ") + quoted(mountPoint)
        + QStringLiteral(" -force -quiet 2>/dev/null");
    // The ampersand lets the script finish without waiting for the started program. The timeout
    // branch leaves this out, because the application may still be running there.
    const QString relaunchQuietly = quoted(relaunch) + QStringLiteral(" >/dev/null 2>&1 &");
    // mv -T: the destination is never taken as a folder to move into, so a folder that
    // appeared at the installed path in the meantime makes the move fail instead of
    // swallowing the bundle.
    const QStringList lines{
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("# Wait for the app to exit. A process cannot delete the bundle it is running from."),
        QStringLiteral("#"),
        QStringLiteral("# Bounded, because an unbounded wait is a bash process spinning until the Mac reboots if"),
        QStringLiteral("# the app never quits. Five minutes is far longer than a quit takes and short enough that"),
        QStringLiteral("# a stuck one does not become permanent. On timeout nothing is moved: the installed app is"),
        QStringLiteral("# left exactly as it is, which is the only safe thing to do while it may still be running."),
        QStringLiteral("waited=0"),
        QStringLiteral("while kill -0 %1 2>/dev/null; do").arg(processId),
        QStringLiteral("  sleep 0.2"),
        QStringLiteral("  waited=$((waited + 1))"),
        QStringLiteral("  if [ \"$waited\" -ge %1 ]; then").arg(maxPolls),
        QStringLiteral("    rm -rf ") + quoted(staging),
        QStringLiteral("    ") + detach,
        QStringLiteral("    rm -f \"$0\""),
        QStringLiteral("    exit 1"),
        QStringLiteral("  fi"),
        QStringLiteral("done"),
        QString(),
        QStringLiteral("rm -rf ") + quoted(previous()),
        QStringLiteral("if ! mv -T ") + quoted(installed) + QLatin1Char(' ') + quoted(previous())
            + QStringLiteral("; then"),
        QStringLiteral("  # Nothing has changed yet, so there is nothing to undo."),
        QStringLiteral("  rm -rf ") + quoted(staging),
        QStringLiteral("  ") + detach,
        QStringLiteral("  ") + relaunchQuietly,
        QStringLiteral("  exit 1"),
        QStringLiteral("fi"),
        QString(),
        QStringLiteral("if ! mv -T ") + quoted(staged) + QLatin1Char(' ') + quoted(installed)
            + QStringLiteral("; then"),
        QStringLiteral("  # Put the old one back rather than leaving the user with no app at all."),
        QStringLiteral("  mv -T ") + quoted(previous()) + QLatin1Char(' ') + quoted(installed),
        QStringLiteral("  rm -rf ") + quoted(staging),
        QStringLiteral("  ") + detach,
        QStringLiteral("  ") + relaunchQuietly,
        QStringLiteral("  exit 1"),
        QStringLiteral("fi"),
        QString(),
        QStringLiteral("rm -rf ") + quoted(previous()),
        QStringLiteral("rm -rf ") + quoted(staging),
        detach,
        quoted(relaunch) + QStringLiteral(" >/dev/null 2>&1 &"),
        QStringLiteral("rm -f \"$0\""),
    };
    // The list order is the order of execution. A leftover "/opt/App.previous" has to go before
    // "/opt/App" is moved there, because mv -T fails on a folder that is not empty.
    return lines.join(QLatin1Char('\n'));
}
