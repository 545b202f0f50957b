/*
 * Sets up and drains the one-thread pool behind the queue, and names its worker thread.
 */
#include "Support/Async/SerialQueue.h"

#include <QThread>

namespace Async {

SerialQueue::SerialQueue(const QString& label) : m_label(label)
{
    m_pool.setObjectName(label);
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

SerialQueue::~SerialQueue()
{
    m_pool.waitForDone();
}

QString SerialQueue::label() const
{
    return m_label;
}

void SerialQueue::waitForDone()
{
    m_pool.waitForDone();
}

void SerialQueue::nameWorkerThread(const QString& label)
{
    QThread* thread = QThread::currentThread();
    // Runs at the start of every job, so the name is set only when it differs.
    if (thread->objectName() != label)
        thread->setObjectName(label);
}

} // namespace Async
