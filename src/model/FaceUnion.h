#pragma once
// Face ids merged away, each pointing towards the face that absorbed it: the
// face that now holds a face's edges is find of its id.

#include <cstdint>
#include <numeric>
#include <vector>

namespace brushlight {

class FaceUnion {
public:
    explicit FaceUnion(std::int32_t faceCount) : parent_(static_cast<std::size_t>(faceCount))
    {
        std::iota(parent_.begin(), parent_.end(), 0);
    }

    std::int32_t find(std::int32_t face)
    {
        while (parent_[face] != face) {
            parent_[face] = parent_[parent_[face]];
            face = parent_[face];
        }
        return face;
    }
    void absorb(std::int32_t into, std::int32_t absorbed) { parent_[absorbed] = into; }

private:
    std::vector<std::int32_t> parent_;
};

} // namespace brushlight
