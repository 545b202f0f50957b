#pragma once

#include "ViewModel/Subscription.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// One published value of a model: the value, the sinks subscribed to its stream, and what
// an assignment sets off.
//
// The order of one assignment, fixed because the model's subscriptions depend on it:
//   1. `willChange` runs (the model's "about to change" announcement);
//   2. every sink gets the new value, in subscription order, before it is stored, so a
//      sink that reads the property still sees the old value;
//   3. the value is stored;
//   4. `didSet` runs with the previous value (the property's own change handling, then
//      the model's "changed" signal).
// Every assignment publishes, an equal value too; a property that must not republish an
// equal value compares before it assigns. subscribe() delivers the current value at once
// and then every new one. A sink may assign other properties and may cancel subscriptions
// (its own included); one cancelled during a delivery is not called afterwards.
// Main thread only.
template<typename T>
class Published
{
public:
    using Sink = std::function<void(const T&)>;

    explicit Published(T initial = T{}) : m_value(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const { return m_value; }

    void set(T value)
    {
        if (m_willChange)
            m_willChange();
        deliver(value);
        T previous = std::exchange(m_value, std::move(value));
        if (m_didSet)
            m_didSet(previous);
    }

    // Changes the value in place (the modify accessor): one publication of the result.
    template<typename F>
    void modify(F&& change)
    {
        T value = m_value;
        std::forward<F>(change)(value);
        set(std::move(value));
    }

    // Delivers the current value now, then every new one.
    [[nodiscard]] Subscription subscribe(Sink sink)
    {
        auto entry = std::make_shared<Entry>(Entry{std::move(sink), true});
        m_sinks->push_back(entry);
        std::weak_ptr<std::vector<std::shared_ptr<Entry>>> sinks = m_sinks;
        Subscription subscription([sinks, weakEntry = std::weak_ptr<Entry>(entry)] {
            const auto cancelled = weakEntry.lock();
            if (!cancelled)
                return;
            cancelled->active = false;
            if (const auto list = sinks.lock())
                std::erase(*list, cancelled);
        });
        entry->sink(m_value);
        return subscription;
    }

    // The same stream without the value current at subscription.
    [[nodiscard]] Subscription subscribeToChanges(Sink sink)
    {
        auto skipped = std::make_shared<bool>(false);
        return subscribe([skipped, sink = std::move(sink)](const T& value) {
            if (!*skipped) {
                *skipped = true;
                return;
            }
            sink(value);
        });
    }

    void setWillChange(std::function<void()> hook) { m_willChange = std::move(hook); }
    void setDidSet(std::function<void(const T& previous)> hook) { m_didSet = std::move(hook); }

    int subscriberCount() const { return int(m_sinks->size()); }

private:
    struct Entry
    {
        Sink sink;
        bool active;
    };

    void deliver(const T& value)
    {
        const auto snapshot = *m_sinks; // a sink may subscribe or cancel meanwhile
        for (const auto& entry : snapshot)
            if (entry->active)
                entry->sink(value);
    }

    T m_value;
    std::shared_ptr<std::vector<std::shared_ptr<Entry>>> m_sinks =
        std::make_shared<std::vector<std::shared_ptr<Entry>>>();
    std::function<void()> m_willChange;
    std::function<void(const T&)> m_didSet;
};
