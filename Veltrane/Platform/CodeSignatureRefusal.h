#pragma once

#include <QString>
#include <QtGlobal>

// Why a signature check refused a piece of code: the code could not be read, the
// requirement could not be understood (or names a signer this build has no key for), or the
// signature did not hold. `description` says what was wrong and may be empty; `status` is
// a negative number naming the failure when nothing more is known.
struct CodeSignatureRefusal
{
    enum class Stage { unreadable, requirement, validity };

    // "The code is not trusted": the answer of a verifier that cannot say more.
    static constexpr qint32 notTrustedStatus = -67050;

    Stage stage = Stage::validity;
    qint32 status = notTrustedStatus;
    QString description;

    friend bool operator==(const CodeSignatureRefusal&, const CodeSignatureRefusal&) = default;
};
