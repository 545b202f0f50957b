#pragma once

#include "Devices/InstallProgress.h"

#include <QTest>

// "restoring:0.25": what a failing QCOMPARE prints for an install step. Shared, since the
// folder's tests are linked into one program.
inline char* toString(const InstallProgress& value)
{
    return qstrdup(value.debugText().toUtf8().constData());
}
