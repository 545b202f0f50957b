/*
 * Defines the destructor out of line, giving the interface's vtable one home.
 */
#include "Platform/LocalNotifying.h"

LocalNotifying::~LocalNotifying() = default;
