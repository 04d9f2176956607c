/*
 * Holds function pointers without duplicates: add searches the table for an equal pointer before
 * it appends one.
 */
#include "vrml/ProtoRegistry.h"

namespace brushlight {

bool ProtoRegistry::contains(ProtoWriter fn) const noexcept
{
    for (ProtoWriter known : writers_)
        if (known == fn)
            return true;
    return false;
}

bool ProtoRegistry::add(ProtoWriter fn)
{
    if (contains(fn))
        return false;
    writers_.append(fn);
    return true;
}

} // namespace brushlight
