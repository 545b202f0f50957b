/*
 * Defines the interface's destructor out of line, anchoring its vtable here.
 */
#include "Platform/AppActivity.h"

AppActivity::~AppActivity() = default;
