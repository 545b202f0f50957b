#pragma once

#include "Support/Json/RawValue.h"

// The settings that are secrets and never go into the user defaults. The raw value is the
// case name; it is also the account of the secret's item in the secret store, so it must
// never change. RawValues::allCases() lists them in the order the settings read them.
enum class SecretKey {
    ntfyTopic,
    ntfyAccessToken,
    telegramBotToken,
    discordWebhookURL,
    genericWebhookURL,
    ftpPassword,
    sftpPassword,
};

template<>
struct RawValueTable<SecretKey>
{
    static constexpr const char* name = "SecretKey";
    static constexpr RawValueRow<SecretKey> rows[] = {
        {SecretKey::ntfyTopic, "ntfyTopic"},
        {SecretKey::ntfyAccessToken, "ntfyAccessToken"},
        {SecretKey::telegramBotToken, "telegramBotToken"},
        {SecretKey::discordWebhookURL, "discordWebhookURL"},
        {SecretKey::genericWebhookURL, "genericWebhookURL"},
        {SecretKey::ftpPassword, "ftpPassword"},
        {SecretKey::sftpPassword, "sftpPassword"},
    };
};
