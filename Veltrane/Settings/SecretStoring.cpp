/*
 * Defines the abstract store's virtual destructor, which lets implementations be deleted through
 * it.
 */
#include "Settings/SecretStoring.h"

SecretStoring::~SecretStoring() = default;
