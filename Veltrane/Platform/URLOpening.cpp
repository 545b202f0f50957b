#include "Platform/URLOpening.h"

#include "Platform/LiveURLOpening.h"

URLOpening::~URLOpening() = default;

URLOpening& URLOpening::live()
{
    static LiveURLOpening opener;
    return opener;
}
