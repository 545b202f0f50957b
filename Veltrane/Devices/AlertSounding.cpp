/*
 * Defines the interface's destructor out of line, in one translation unit.
 */
#include "Devices/AlertSounding.h"

AlertSounding::~AlertSounding() = default;
