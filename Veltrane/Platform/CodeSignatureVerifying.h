#pragma once

#include <QString>
#include <QtGlobal>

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
    static constexpr quint32 strictValidate = 0x10;

    virtual ~CodeSignatureVerifying();

    virtual bool satisfies(const QString& path, const QString& requirement, quint32 flags) const = 0;
};
