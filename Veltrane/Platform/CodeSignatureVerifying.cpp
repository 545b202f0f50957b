#include "Platform/CodeSignatureVerifying.h"

CodeSignatureVerifying::~CodeSignatureVerifying() = default;
