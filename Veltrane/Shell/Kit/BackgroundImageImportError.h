#pragma once

#include "Support/Problems/AppError.h"

// Why a picture could not be imported as a background.
class BackgroundImageImportError : public AppError
{
public:
    enum class Kind {
        unreadable, // the file cannot be decoded as a picture
        tooLarge,   // the file is larger than 120 MiB
        unwritable, // the picture cannot be written into the store's folder
    };

    explicit BackgroundImageImportError(Kind kind);

    Kind kind() const { return m_kind; }
    L10n::LocalizedString description() const override;

private:
    Kind m_kind;
};
