#include "Support/Async/Suspension.h"

namespace Async::detail {

Suspension::Suspension(Arm arm) : m_arm(std::move(arm)) {}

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
    m_handle.resume();
}

} // namespace Async::detail
