#pragma once
// ProtoRegistry: the PROTO-writing functions already called for one file, so
// that each PROTO declaration is written once, just before its first instance.

#include <cstdint>

#include "base/GrowableArray.h"

namespace brushlight {

class VrmlWriter;

// Writes one PROTO declaration through the writer.
using ProtoWriter = void (*)(VrmlWriter&);

class ProtoRegistry {
public:
    bool contains(ProtoWriter fn) const noexcept;
    // Records fn; false when it was recorded before.
    bool add(ProtoWriter fn);
    std::int32_t count() const noexcept { return writers_.count(); }

private:
    Table<ProtoWriter> writers_;
};

} // namespace brushlight
