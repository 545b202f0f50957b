#pragma once

#include <QtGlobal>

#include <optional>

// The download operations running in this process, by the time each began: the sweep of
// leftover staging files leaves alone every file changed since the oldest of them began,
// because a running operation may be writing it. Any thread.
class ActiveDownloadOperations
{
public:
    // Registers an operation that begins now, for the life of the object.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        qint64 m_token;
    };

    // Seconds since the epoch at which the oldest running operation began; none when none runs.
    static std::optional<qint64> oldestStart();
};
