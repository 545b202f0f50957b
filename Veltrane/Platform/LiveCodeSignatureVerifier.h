#pragma once

#include "Platform/CodeSignatureVerifying.h"

// The verifier of this system. Every requirement the application checks names a signer's
// certificate chain (Apple's anchor, a maker's team), and Linux neither signs executables
// nor keeps such anchors, so no file here can be shown to satisfy one: the answer is
// always "not trusted". A tool that is refused stays refused (fail closed); nothing turns
// the check off.
class LiveCodeSignatureVerifier final : public CodeSignatureVerifying
{
public:
    bool satisfies(const QString& path, const QString& requirement, quint32 flags) const override;
};
