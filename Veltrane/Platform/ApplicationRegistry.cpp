/*
 * Keeps the interface's virtual destructor in one translation unit.
 */
#include "Platform/ApplicationRegistry.h"

ApplicationRegistry::~ApplicationRegistry() = default;
