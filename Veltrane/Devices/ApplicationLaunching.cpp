/*
 * Defines the launcher interface's destructor out of line, in one place.
 */
#include "Devices/ApplicationLaunching.h"

ApplicationLaunching::~ApplicationLaunching() = default;
