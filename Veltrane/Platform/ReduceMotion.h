#pragma once

#include <QString>

#include <optional>

// Whether the user asked for less motion: every window reads it before it animates. The
// live source is the environment override VELTRANE_REDUCE_MOTION ("1" or "0") when it is
// set, else the desktop settings portal's "enable-animations" (off means reduce), else
// false; tests hand in a fixed answer.
class ReduceMotionSource
{
public:
    virtual ~ReduceMotionSource() = default;
    virtual bool reduceMotion() const = 0;
};

class FixedReduceMotion final : public ReduceMotionSource
{
public:
    explicit FixedReduceMotion(bool reduce = false) : m_reduce(reduce) {}
    bool reduceMotion() const override { return m_reduce; }
    void setReduceMotion(bool reduce) { m_reduce = reduce; }

private:
    bool m_reduce;
};

// Asks once, when it is made, and keeps the answer.
class DesktopReduceMotion final : public ReduceMotionSource
{
public:
    DesktopReduceMotion();
    bool reduceMotion() const override { return m_reduce; }

    // The environment override: "1"/"true" reduce, "0"/"false" do not, anything else is
    // no answer.
    static std::optional<bool> environmentOverride(const QString& value);

private:
    bool m_reduce = false;
};
