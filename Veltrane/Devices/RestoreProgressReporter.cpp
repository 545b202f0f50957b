/*
 * Derives install progress from what cfgutil prints. Each stream feeds its chunks to its own
 * parser and passes the events to handle(), where progressFor() judges them, with
 * messageProgress() for plain lines. All streams share one stage and one fraction, so an event
 * from either pipe is measured against the furthest stage reached by both. finish() flushes what
 * the parsers still hold and belongs after the last chunk.
 */
#include "Devices/RestoreProgressReporter.h"

#include "Devices/CfgutilText.h"

#include <QMutexLocker>

void RestoreProgressReporter::Stream::receive(QByteArrayView chunk)
{
    QList<CfgutilEvent> events;
    {
        QMutexLocker locker(&m_lock);
        events = m_parser.feed(chunk);
    }
    if (!events.isEmpty())
        m_owner->handle(events);
}

// Returns the last events instead of passing them on, so the reporter handles them once this
// stream's lock is released.
QList<CfgutilEvent> RestoreProgressReporter::Stream::finish()
{
    QMutexLocker locker(&m_lock);
    return m_parser.finish();
}

RestoreProgressReporter::RestoreProgressReporter(Emit emitValue) : m_emit(std::move(emitValue)) {}

RestoreProgressReporter::~RestoreProgressReporter() = default;

RestoreProgressReporter::Stream& RestoreProgressReporter::addStream()
{
    QMutexLocker locker(&m_lock);
    // The constructor is private, out of reach for std::make_unique. Holding streams by pointer
    // keeps the returned reference valid when the vector grows.
    m_streams.push_back(std::unique_ptr<Stream>(new Stream(this)));
    return *m_streams.back();
}

void RestoreProgressReporter::handle(const QList<CfgutilEvent>& events)
{
    QMutexLocker locker(&m_lock);
    for (const CfgutilEvent& event : events) {
        // The value is derived before m_emit is tested, so the stage advances even without an emit
        // function.
        if (const std::optional<InstallProgress> value = progressFor(event); value && m_emit)
            m_emit(*value);
    }
}

void RestoreProgressReporter::finish()
{
    // The pointers are copied out because handle() takes the same non-recursive lock; calling it
    // with the lock held would deadlock.
    QList<Stream*> streams;
    {
        QMutexLocker locker(&m_lock);
        for (const std::unique_ptr<Stream>& stream : m_streams)
            streams.append(stream.get());
    }
    for (Stream* stream : std::as_const(streams))
        handle(stream->finish());
}

CfgutilStage RestoreProgressReporter::stage() const
{
    QMutexLocker locker(&m_lock);
    return m_stage;
}

double RestoreProgressReporter::fraction() const
{
    QMutexLocker locker(&m_lock);
    return m_fraction;
}

InstallProgress RestoreProgressReporter::valueOfStage() const
{
    switch (m_stage) {
    case CfgutilStage::preparing: break;
    case CfgutilStage::erasing: return InstallProgress::erasing();
    case CfgutilStage::installing: return InstallProgress::restoring(m_fraction);
    case CfgutilStage::verifying: return InstallProgress::verifying();
    }
    return InstallProgress::preparing();
}

CfgutilStage RestoreProgressReporter::stageOf(const QString& stepName)
{
    // The parser hands out one shared string per step name: equal data is the usual case.
    const bool same = stepName.size() == m_classifiedName.size()
        && (stepName.constData() == m_classifiedName.constData() || stepName == m_classifiedName);
    // Without the flag, an empty first name would match the initially empty cache and never be
    // classified.
    if (!m_hasClassified || !same) {
        m_classifiedStage = CfgutilStages::classify(stepName);
        m_classifiedName = stepName;
        m_hasClassified = true;
    }
    return m_classifiedStage;
}

std::optional<InstallProgress> RestoreProgressReporter::progressFor(const CfgutilEvent& event)
{
    using Kind = CfgutilEvent::Kind;
    switch (event.kind) {
    case Kind::stepStarted: {
        const CfgutilStage stage = stageOf(event.name);
        if (stage == CfgutilStage::installing) {
            // A repeated start keeps the fraction: at 0.4 it gives restoring(0.4) again instead of
            // falling back to 0.
            if (m_stage == CfgutilStage::installing)
                return InstallProgress::restoring(m_fraction);
            m_fraction = 0;
        }
        // Relies on the stages being declared in the order they run. An equal stage passes and
        // repeats its value.
        if (stage < m_stage)
            return std::nullopt;
        m_stage = stage;
        return valueOfStage();
    }
    case Kind::progress: {
        const CfgutilStage stage = stageOf(event.name);
        // Progress alone can open the installing stage, so the phase is right even when no start
        // was seen. After verifying began it is ignored.
        if (stage == CfgutilStage::installing && m_stage <= CfgutilStage::installing) {
            m_stage = CfgutilStage::installing;
            if (event.fraction)
                m_fraction = *event.fraction;
            return InstallProgress::restoring(m_fraction);
        }
        // Progress of other steps repeats the current stage but never advances it.
        if (stage == m_stage)
            return valueOfStage();
        return std::nullopt;
    }
    case Kind::stepCompleted:
        if (stageOf(event.name) != CfgutilStage::installing)
            return std::nullopt;
        // The end of the installing step already counts as verifying, without waiting for a step
        // of that name.
        m_stage = CfgutilStage::verifying;
        return InstallProgress::verifying();
    case Kind::message: return messageProgress(event.name);
    case Kind::waitingForDevice:
        // Waiting for the device is news only before the work began; later it must not look like a
        // return to preparing.
        if (m_stage == CfgutilStage::preparing)
            return InstallProgress::preparing();
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<InstallProgress> RestoreProgressReporter::messageProgress(const QString& line)
{
    // Plain lines start with the device ("iPhone (ECID: 0x…): Restoring 42%").
    const QStringView text = CfgutilText::strippingDevicePrefix(line);
    const QString lower = text.toString().toLower();
    if (lower.startsWith(u"erasing")) {
        // A late line about a stage already passed is dropped, which keeps the phase from going
        // back.
        if (m_stage > CfgutilStage::erasing)
            return std::nullopt;
        m_stage = CfgutilStage::erasing;
        return InstallProgress::erasing();
    }
    if (lower.startsWith(u"restoring") || lower.startsWith(u"installing")) {
        if (m_stage > CfgutilStage::installing)
            return std::nullopt;
        // "Restoring 42%" stores 0.42, and a line without a percentage keeps the last fraction.
        // Only the stage is held against going back: 40% after 42% is taken as 0.4.
        if (const std::optional<double> percent = CfgutilText::firstPercentage(text))
            m_fraction = *percent / 100.0;
        m_stage = CfgutilStage::installing;
        return InstallProgress::restoring(m_fraction);
    }
    if (lower.startsWith(u"verifying")) {
        // Needs no check against the current stage, since verifying is the last one.
        m_stage = CfgutilStage::verifying;
        return InstallProgress::verifying();
    }
    return std::nullopt;
}
