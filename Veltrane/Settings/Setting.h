#pragma once

#include "Settings/SettingCodec.h"

#include <functional>
#include <optional>
#include <utility>

// One persisted setting of the settings object: its key, how it is stored, its default,
// its clamp or normalisation and what a change sets off. The settings object holds one of
// these per property, so every property reads and writes by the same rules.
//
// Reading happens once (load) and runs no change effect. Assigning normalises the value,
// keeps it, tells the observers when it changed, writes the key at once (as the write rule
// says) and then runs the change effect with the previous value.
template<class T>
class Setting
{
public:
    enum class Writes {
        always,      // every assignment writes, also of an equal value
        whenChanged, // only an assignment that changes the value writes (and runs the effect)
        never,       // read at start only; the key is never written
    };

    // `notify` tells the observers that the value changed.
    Setting(QString key, SettingCodec<T> codec, T defaultValue, std::function<void()> notify)
        : m_key(std::move(key)),
          m_codec(std::move(codec)),
          m_default(defaultValue),
          m_notify(std::move(notify)),
          m_value(std::move(defaultValue))
    {
    }

    // The clamp or normalisation applied to every value read or assigned.
    Setting& normalizedBy(std::function<T(const T&)> normalize)
    {
        m_normalize = std::move(normalize);
        return *this;
    }
    Setting& writing(Writes writes)
    {
        m_writes = writes;
        return *this;
    }
    // Runs after the key was written, with the previous value (the current one is value()).
    Setting& onChange(std::function<void(const T& previous)> effect)
    {
        m_effect = std::move(effect);
        return *this;
    }

    const QString& key() const { return m_key; }
    const T& value() const { return m_value; }

    // What the defaults hold for the key, read by the codec; none when unreadable.
    std::optional<T> stored(const UserDefaults& defaults) const { return m_codec.read(defaults, m_key); }

    // Installs the stored value (or `fallback`, or the default), normalised, as the
    // starting value without writing anything.
    void load(const UserDefaults& defaults, std::optional<T> fallback = std::nullopt)
    {
        std::optional<T> value = stored(defaults);
        if (!value)
            value = std::move(fallback);
        install(value ? std::move(*value) : m_default);
    }
    // Installs a starting value worked out elsewhere, normalised, without writing.
    void install(T value) { m_value = normalized(std::move(value)); }

    void assign(UserDefaults& defaults, T value)
    {
        value = normalized(std::move(value));
        const bool changed = !(value == m_value);
        if (m_writes == Writes::whenChanged && !changed)
            return;
        T previous = std::exchange(m_value, std::move(value));
        // Stored before the observers hear of it, so that what they read through the
        // defaults is already the new value.
        if (m_writes != Writes::never)
            write(defaults);
        if (changed && m_notify)
            m_notify();
        if (m_effect)
            m_effect(previous);
    }

    // Writes the current value under the key (the start-up write-back of normalised values).
    void write(UserDefaults& defaults) const
    {
        if (const std::optional<QVariant> encoded = m_codec.encode(m_value))
            defaults.setValue(m_key, *encoded);
    }

private:
    T normalized(T value) const { return m_normalize ? m_normalize(value) : value; }

    QString m_key;
    SettingCodec<T> m_codec;
    T m_default;
    std::function<void()> m_notify;
    std::function<T(const T&)> m_normalize;
    Writes m_writes = Writes::always;
    std::function<void(const T&)> m_effect;
    T m_value;
};
