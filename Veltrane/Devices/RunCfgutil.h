#pragma once

#include "Devices/CfgutilRunResult.h"
#include "Support/Async/AwaitProcess.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Clock.h"
#include "Support/Async/ContinuousClock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

// One run of cfgutil for a short answer (a device listing, a detail read): `tool` with
// `arguments` as they are (no shell), standard input on the null device, each output
// stream read as it arrives into a BoundedOutputBuffer (limit 65536) and read to its end
// after the exit. A tool that is still running `timeout` after its start on `clock`, or
// whose `token` is cancelled (even before the start), is stopped: SIGTERM, then SIGKILL
// after `grace`; the run then waits for it to end and returns normally with the status of
// the signal and what was printed until then. The meaning of the status is the caller's.
//
// Throws only InstallError::processLaunchFailed, carrying the launch error, when the
// system cannot start `tool` (missing, not executable). Call it on the main thread; it
// only suspends there.
QCoro::Task<CfgutilRunResult> runCfgutil(QString tool, QStringList arguments, Async::Clock::Duration timeout,
                                         Async::CancellationToken token = {},
                                         std::shared_ptr<Async::Clock> clock = Async::ContinuousClock::shared(),
                                         std::chrono::milliseconds grace = Async::processStopGrace);
