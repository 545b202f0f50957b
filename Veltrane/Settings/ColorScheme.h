#pragma once

// The colour scheme a colour is drawn in. The theme palette has dark rules and light
// rules; every scheme that is not dark takes the light ones.
enum class ColorScheme { light, dark };
