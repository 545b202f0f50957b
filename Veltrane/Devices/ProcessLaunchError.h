#pragma once

#include "Support/Problems/AppError.h"

#include <QString>

// The system could not start a child process (no such file, not executable, ...). The
// description and what() are the reason as the process layer words it.
class ProcessLaunchError : public AppError
{
public:
    explicit ProcessLaunchError(const QString& reason) : m_reason(reason) { refreshWhat(reason); }

    L10n::LocalizedString description() const override { return plainText(m_reason); }
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};
