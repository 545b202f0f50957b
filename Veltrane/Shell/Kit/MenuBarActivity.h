#pragma once

#include <optional>

// What the status icon shows: downloads running (with their overall fraction, absent while
// the total size is not yet known), or nothing running.
struct MenuBarActivity
{
    bool transferring = false;
    std::optional<double> fraction;

    static MenuBarActivity idle() { return {}; }
    static MenuBarActivity transferringWith(std::optional<double> fraction) { return {true, fraction}; }

    friend bool operator==(const MenuBarActivity&, const MenuBarActivity&) = default;
};
