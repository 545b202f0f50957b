#include "Support/Problems/AppError.h"

#include "Support/L10n/StringFormat.h"

void AppError::refreshWhat()
{
    // Filled without the localiser: the log must not depend on the language in use.
    const L10n::LocalizedString text = description();
    refreshWhat(L10n::StringFormat::fill(text.key, text.arguments));
}
