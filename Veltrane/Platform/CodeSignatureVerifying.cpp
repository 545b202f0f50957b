/*
 * Gives verifiers that implement only satisfies() a refusal() built on it: a pass yields no
 * refusal, a failure the generic one.
 */
#include "Platform/CodeSignatureVerifying.h"

CodeSignatureVerifying::~CodeSignatureVerifying() = default;

std::optional<CodeSignatureRefusal> CodeSignatureVerifying::refusal(const QString& path, const QString& requirement,
                                                                    quint32 flags) const
{
    if (satisfies(path, requirement, flags))
        return std::nullopt;
    return CodeSignatureRefusal{CodeSignatureRefusal::Stage::validity, CodeSignatureRefusal::notTrustedStatus, {}};
}
