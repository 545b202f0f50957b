/*
 * Holds the out-of-line destructor, which gives the interface's vtable one home.
 */
#include "Platform/URLOpening.h"

URLOpening::~URLOpening() = default;
