#pragma once

#include "Settings/SecretKey.h"

#include <QString>

#include <optional>

// Where the secrets live. Both calls block until the store has answered and throw
// SecretStoreError when it refuses.
class SecretStoring
{
public:
    virtual ~SecretStoring();

    // The stored text, or none when nothing is stored for the key.
    virtual std::optional<QString> value(SecretKey key) = 0;
    // Stores the text; none or an empty text (no trimming) deletes what is stored.
    virtual void setValue(const std::optional<QString>& value, SecretKey key) = 0;

protected:
    SecretStoring() = default;
    SecretStoring(const SecretStoring&) = default;
    SecretStoring& operator=(const SecretStoring&) = default;
};
