#include "Settings/QtKeychainBackend.h"

#include "Settings/KeychainStatus.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <functional>
#include <future>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcKeychain, "veltrane.keychain")

struct JobAnswer
{
    qint32 status = KeychainStatus::notAvailable;
    QByteArray data;
};

qint32 statusFor(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return KeychainStatus::success;
    case QKeychain::EntryNotFound: return KeychainStatus::itemNotFound;
    case QKeychain::AccessDeniedByUser: return KeychainStatus::userCanceled;
    case QKeychain::AccessDenied: return KeychainStatus::authFailed;
    case QKeychain::NoBackendAvailable: return KeychainStatus::notAvailable;
    case QKeychain::NotImplemented: return KeychainStatus::unimplemented;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError: break;
    }
    return KeychainStatus::internalComponent;
}

// The one thread every keychain job of the process runs on, with an object living there to
// hand work to. Started on first use; stopped when the application object goes away, after
// which no job starts.
class KeychainThread
{
public:
    static KeychainThread& shared()
    {
        // Never destroyed: a thread object must not be torn down at exit while it may run.
        static KeychainThread* const instance = new KeychainThread;
        return *instance;
    }

    // Runs `start` on the keychain thread; false when the thread is not (or no longer) there.
    bool post(std::function<void()> start)
    {
        const QMutexLocker locker(&m_mutex);
        if (m_stopped || !QCoreApplication::instance())
            return false;
        if (!m_thread) {
            m_thread = new QThread;
            m_thread->setObjectName(QStringLiteral("com.brenhold.veltrane.keychain"));
            m_anchor = new QObject;
            m_anchor->moveToThread(m_thread);
            m_thread->start();
            qAddPostRoutine(&KeychainThread::stopShared);
        }
        return QMetaObject::invokeMethod(m_anchor, std::move(start), Qt::QueuedConnection);
    }

private:
    static void stopShared() { shared().stop(); }

    void stop()
    {
        QThread* thread = nullptr;
        {
            const QMutexLocker locker(&m_mutex);
            m_stopped = true;
            thread = m_thread;
        }
        if (!thread)
            return;
        // Lets the jobs already posted finish (their callers are waiting) before the loop ends.
        QMetaObject::invokeMethod(m_anchor, [thread] { thread->quit(); }, Qt::QueuedConnection);
        thread->wait();
    }

    QMutex m_mutex;
    QThread* m_thread = nullptr;
    QObject* m_anchor = nullptr;
    bool m_stopped = false;
};

// Makes a job on the keychain thread (by `make`, which also sets it up), runs it and
// blocks until it has finished.
template<class JobType>
JobAnswer runJob(const QString& service, const QString& account, std::function<void(JobType&)> setUp = {})
{
    auto promise = std::make_shared<std::promise<JobAnswer>>();
    std::future<JobAnswer> answer = promise->get_future();
    const bool posted = KeychainThread::shared().post([promise, service, account, setUp] {
        auto* job = new JobType(service);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(account);
        if (setUp)
            setUp(*job);
        QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* finished) {
            JobAnswer result;
            result.status = statusFor(finished->error());
            // The service's own words help the user mend their keyring; they carry no value.
            if (result.status != KeychainStatus::success && result.status != KeychainStatus::itemNotFound)
                qCWarning(lcKeychain, "secret service refused a request (%d): %s", int(finished->error()),
                          qPrintable(finished->errorString()));
            if constexpr (std::is_same_v<JobType, QKeychain::ReadPasswordJob>) {
                if (result.status == KeychainStatus::success)
                    result.data = static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData();
            }
            promise->set_value(std::move(result));
        });
        job->start();
    });
    if (!posted)
        return {};
    // A secret service that does not answer is treated as absent after a while; the job
    // stays with the keychain thread and its late answer goes nowhere.
    if (answer.wait_for(QtKeychainBackend::callLimit) != std::future_status::ready) {
        qCWarning(lcKeychain, "the secret service did not answer within %lld s",
                  qint64(std::chrono::duration_cast<std::chrono::seconds>(QtKeychainBackend::callLimit).count()));
        return {};
    }
    return answer.get();
}

} // namespace

KeychainBackend::CopyResult QtKeychainBackend::copy(const QString& service, const QString& account)
{
    JobAnswer answer = runJob<QKeychain::ReadPasswordJob>(service, account);
    CopyResult result{answer.status, std::nullopt};
    if (answer.status == KeychainStatus::success)
        result.data = std::move(answer.data);
    return result;
}

qint32 QtKeychainBackend::update(const QString& service, const QString& account, const QByteArray& data)
{
    const qint32 existing = copy(service, account).status;
    if (existing != KeychainStatus::success)
        return existing;
    return add(service, account, data);
}

qint32 QtKeychainBackend::add(const QString& service, const QString& account, const QByteArray& data)
{
    // As text, so the item reads as the secret's UTF-8 text in the desktop's own tools too.
    const QString text = QString::fromUtf8(data);
    return runJob<QKeychain::WritePasswordJob>(service, account,
                                               [text](QKeychain::WritePasswordJob& job) { job.setTextData(text); })
        .status;
}

qint32 QtKeychainBackend::remove(const QString& service, const QString& account)
{
    return runJob<QKeychain::DeletePasswordJob>(service, account).status;
}

std::optional<L10n::LocalizedString> QtKeychainBackend::message(qint32 status) const
{
    const char* key = nullptr;
    switch (status) {
    case KeychainStatus::notAvailable: key = "secrets.status.notAvailable"; break;
    case KeychainStatus::authFailed: key = "secrets.status.authFailed"; break;
    case KeychainStatus::userCanceled: key = "secrets.status.userCanceled"; break;
    case KeychainStatus::unimplemented: key = "secrets.status.unimplemented"; break;
    case KeychainStatus::internalComponent: key = "secrets.status.internalComponent"; break;
    default: return std::nullopt;
    }
    return L10n::LocalizedString{QString::fromLatin1(key), {}};
}
