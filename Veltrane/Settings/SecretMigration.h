#pragma once

#include "Settings/SecretKey.h"

#include <QList>
#include <QString>

class SecretStoring;
class UserDefaults;

// Moves secrets that older versions kept inside JSON values of the user defaults into the
// secret store, and removes them from that JSON. Runs at every start; once a field has
// moved it is gone, so later runs find nothing. No marker is kept.
//
// The secret reaches the store before its field leaves the JSON, so a failure at any step
// loses nothing: a field the store refused stays and is tried again at the next start.
class SecretMigration
{
public:
    struct Outcome
    {
        // Secrets now in the store whose old field was removed, by raw value.
        QList<SecretKey> moved;
        // Secrets whose old field stays because the store refused them, by raw value.
        QList<SecretKey> failed;

        bool isEmpty() const { return moved.isEmpty() && failed.isEmpty(); }
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    // The user-defaults key whose JSON once held the secret, and the field inside it.
    struct LegacyField
    {
        QString defaultsKey;
        QString field;
    };
    static LegacyField legacyField(SecretKey key);

    // Never fails: every refusal of the store ends in `failed`, every unreadable JSON value
    // is left as it is and contributes nothing.
    static Outcome migrate(UserDefaults& defaults, SecretStoring& store);

    SecretMigration() = delete;
};
