/*
 * Gives the host interface's virtual destructor its single out-of-line definition.
 */
#include "Library/LocalLibraryHost.h"

LocalLibraryHost::~LocalLibraryHost() = default;
