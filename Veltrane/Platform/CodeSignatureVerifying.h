#pragma once

#include "Platform/CodeSignatureRefusal.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// Static code-signature validation: whether the code at `path` carries a valid signature
// that satisfies a code requirement (text in the requirement language, such as "anchor
// apple generic and identifier \"com.apple.configurator.cfgutil\" and ..."). `flags` are
// the validation flags of the platform's check, passed through as they are.
//
// There is deliberately no implementation that accepts everything: a caller that is
// refused a tool reports it as untrusted, and tests hand in a fake. Implementations are
// safe to call from any thread; a call may be slow (it reads the whole file).
class CodeSignatureVerifying
{
public:
    // Check every architecture slice of a universal file, and validate strictly.
    static constexpr quint32 checkAllArchitectures = 0x1;
    // Check the code nested inside a bundle as well.
    static constexpr quint32 checkNestedCode = 0x8;
    static constexpr quint32 strictValidate = 0x10;

    virtual ~CodeSignatureVerifying();

    virtual bool satisfies(const QString& path, const QString& requirement, quint32 flags) const = 0;

    // Why the code at `path` does not satisfy `requirement`, or none when it does. A
    // verifier that cannot say more refuses at the validity stage with status
    // CodeSignatureRefusal::notTrustedStatus and no description.
    virtual std::optional<CodeSignatureRefusal> refusal(const QString& path, const QString& requirement,
                                                        quint32 flags) const;
};
