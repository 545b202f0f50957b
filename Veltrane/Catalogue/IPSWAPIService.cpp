/*
 * Gives the interface's virtual destructor its single out-of-line definition.
 */
#include "Catalogue/IPSWAPIService.h"

IPSWAPIService::~IPSWAPIService() = default;
