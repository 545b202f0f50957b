#pragma once

#include "Model/DecodedPersistedState.h"
#include "Model/PersistedAppState.h"
#include "Model/PersistedStateCodecError.h"

#include <QByteArray>

#include <optional>

class ProblemReporting;

// The bytes of the state file. Writes schema 1 only; reads schema 1, reads the legacy form
// without a schema number (or with 0) and converts it, refuses every other number. Keeps
// no state; any thread.
namespace PersistedStateCodec {

// Throws Json::DecodingError (not JSON, not an object, a "schemaVersion" that is not an
// integer, a member missing or mistyped) or PersistedStateCodecError::unsupportedSchemaVersion.
DecodedPersistedState decode(const QByteArray& bytes);

// Compact JSON with member names sorted at every level and "schemaVersion":1 whatever the
// state says, checked by decoding it back. A task whose progress sample is not finite is
// written without it (and a persistedStateImpossible "progress" report filed with
// `problems`). Throws Json::EncodingError (any other value JSON cannot carry), the reader's error from the self-check, or selfValidationFailed (after filing a
// persistedStateSelfCheckFailed problem report with `problems`, when one is given).
QByteArray encode(const PersistedAppState& state, ProblemReporting* problems = nullptr);
// The same into `out`, whose allocation is reused when it is large enough (the store
// keeps one buffer from save to save). `out` holds the result only when no error is thrown.
void encode(const PersistedAppState& state, QByteArray& out, ProblemReporting* problems = nullptr);

// The schema number the document carries when decode() would refuse it as unsupported;
// none when decode() would read it or fail in any other way. Looks only at the header.
std::optional<qint64> unsupportedSchemaVersion(const QByteArray& bytes);

} // namespace PersistedStateCodec
