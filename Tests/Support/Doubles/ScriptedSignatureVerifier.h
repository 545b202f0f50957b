#pragma once

#include "Platform/CodeSignatureVerifying.h"

#include <QSet>
#include <QStringList>

// A signature verifier for tests: trusts exactly the paths in `trusted` and records every
// check it is asked for (path only), so a test sees when a verdict was reused.
class ScriptedSignatureVerifier final : public CodeSignatureVerifying
{
public:
    explicit ScriptedSignatureVerifier(QSet<QString> trustedPaths = {}) : trusted(std::move(trustedPaths)) {}

    bool satisfies(const QString& path, const QString& requirement, quint32 flags) const override
    {
        checks.append(path);
        lastRequirement = requirement;
        lastFlags = flags;
        return trusted.contains(path);
    }

    QSet<QString> trusted;
    mutable QStringList checks;
    mutable QString lastRequirement;
    mutable quint32 lastFlags = 0;
};
