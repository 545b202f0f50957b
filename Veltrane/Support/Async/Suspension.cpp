#include "Support/Async/Suspension.h"

#include <QAbstractEventDispatcher>

namespace Async::detail {

Suspension::Suspension(Arm arm, Resume resume) : m_arm(std::move(arm)), m_resume(resume) {}

Suspension::~Suspension() = default;

bool Suspension::suspendAt(std::coroutine_handle<> handle)
{
    m_handle = handle;
    m_guard = std::make_unique<QObject>();
    m_arm(m_guard.get(), [this] { wake(); });
    m_armed = true;
    if (m_woken) {
        m_guard.reset();
        return false;
    }
    return true;
}

void Suspension::resumed() noexcept
{
    m_guard.reset();
}

void Suspension::wake()
{
    if (m_woken)
        return;
    m_woken = true;
    if (!m_armed)
        return;
    // Deleting the guard drops every connection (and queued call) that could wake us again.
    m_guard.reset();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (m_resume == Resume::AtWake || !dispatcher) {
        m_handle.resume();
        return;
    }
    // Queued on the thread's event dispatcher, an object that outlives the frame; the
    // coroutine may end (and free this Suspension) inside the queued call.
    m_queuedResume = std::make_shared<char>();
    QMetaObject::invokeMethod(
        dispatcher,
        [handle = m_handle, queued = std::weak_ptr<char>(m_queuedResume)] {
            if (!queued.expired())
                handle.resume();
        },
        Qt::QueuedConnection);
}

} // namespace Async::detail
