/*
 * Defines the interface's virtual destructor out of line, anchoring its vtable here.
 */
#include "Library/FirmwareFileVerifying.h"

FirmwareFileVerifying::~FirmwareFileVerifying() = default;
