#pragma once
// The loops of the faces that the face merging may join, kept as circular
// linked lists over their surfedges so that a join costs what it changes
// rather than the length of the loops joined.
//
// Each surfedge of such a face is a node in two lists: its face's loop as
// surfedges will hold it (the rotation mergeFaces gives), and its face's loop
// with the +g/-g pairs that the edge pair removal will take out already gone
// (the cancelled form that isSimpleLoop checks). A join splices both lists at
// the shared edge; only the two places where the loops meet can cancel anew,
// and cancelling works inward from there. The simple-polygon test then looks
// only at the corners of the smaller face: whether the other face visits the
// same point. Loops are written into surfedges once, at the end.
//
// The lists stand for the loops only when every surfedge of an edge that may
// merge names one node (usable()); a file that walks such an edge side twice
// is left to mergeFaces.

#include "input/BspTypes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace brushlight {

class BspFile;
class FaceUnion;

// A point's position by its bits (-0 as 0), so that no two vertex records at
// one point pass for two corners and NaN compares like any value.
std::array<std::uint32_t, 3> pointBits(const Vec3& p);

// Gives face a a stretch of n surfedges for the loop of a and b joined (a free
// stretch, first fit, or the table's end), releases both old stretches, marks
// a merged and empties b. Returns the stretch's first slot.
std::int32_t placeJoinedFace(BspFile& map, std::int32_t a, std::int32_t b, std::int32_t n);

class FaceLoops {
public:
    // The loops of every face that a slot of sides names, as they stand.
    FaceLoops(const BspFile& map, const std::vector<std::int32_t>& sides);

    bool usable() const { return usable_; }

    // mergeFaces on the lists: faces a and b (their holders in groups, which
    // the caller updates after a join) across edge, with the same answer and
    // the same placement. The loops in surfedges are not written.
    bool join(BspFile& map, std::int32_t a, std::int32_t b, std::int32_t edge, const std::vector<std::int32_t>& sides,
              FaceUnion& groups);
    // Writes the loop of every face a join made into its stretch of surfedges.
    void writeBack(BspFile& map);

private:
    // A change to a list, to be undone when the join is refused.
    struct Change {
        std::int32_t* slot;
        std::int32_t old;
    };
    void set(std::int32_t& slot, std::int32_t value)
    {
        log_.push_back({&slot, slot});
        slot = value;
    }
    bool alive(std::int32_t node) const { return cutNext_[node] >= 0; }
    // Cancels the pairs that meet at the node's right neighbour and inward
    // from there; returns a node left (or -1 when none is).
    std::int32_t cancelFrom(std::int32_t node, std::int32_t& count, const std::vector<std::int32_t>& sides);
    bool visitsAPointTwice(std::int32_t anchor, std::int32_t count);
    void undo();

    bool usable_ = true;
    std::vector<std::int32_t> letter_;  // per node: its surfedge
    std::vector<std::int32_t> face_;    // per node: the face it came from
    std::vector<std::int32_t> point_;   // per node: the point its walk starts at
    std::vector<std::int32_t> next_, prev_;       // per node: the loop as written
    std::vector<std::int32_t> cutNext_, cutPrev_; // per node: the cancelled loop; cutNext_ -1 once cancelled
    std::vector<std::int32_t> sideNode_; // per edge side of an edge that may merge: its node, or -1
    std::vector<std::int32_t> pointFirst_, pointNodes_; // per point, the nodes starting there
    struct Loop {
        std::int32_t head = -1;   // the node written first
        std::int32_t anchor = -1; // a node of the cancelled loop, -1 when it is empty
        std::int32_t cutCount = 0;
        bool repeatsAPoint = false; // the cancelled loop visits a point twice
        bool joined = false;
    };
    std::vector<Loop> loops_; // per face
    std::vector<std::uint32_t> stamp_; // per point: the last check that visited it
    std::uint32_t checkNumber_ = 0;
    std::vector<Change> log_;
    std::vector<std::int32_t> probe_;
};

} // namespace brushlight
