/*
 * Defines the interface's virtual destructor once, outside the header.
 */
#include "Settings/KeychainBackend.h"

KeychainBackend::~KeychainBackend() = default;
