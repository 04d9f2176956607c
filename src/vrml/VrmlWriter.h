#pragma once
// VrmlWriter: every byte of a VRML world passes through it. It lays the text
// out (CR-LF lines indented by tabs when plain, compact text when compressed),
// formats numbers, maps map coordinates to VRML coordinates around a centre
// and a scale, names nodes "L" plus a number, queues ROUTEs until the end of
// the file and writes each PROTO declaration once. Every operation returns the
// writer so that calls chain:
//
//   w.defName(id).putText("Transform {\ntranslation ").putPosition(p).putText("\n");

#include <cstdint>
#include <string>
#include <string_view>

#include "base/GrowableArray.h"
#include "input/BspTypes.h"
#include "vrml/OutputStream.h"
#include "vrml/ProtoRegistry.h"

namespace brushlight {

class LightStyleNodes;

// The centre and scale a world of these bounds is written with: the middle
// rounded to 1 / scaleSetting map units, and the scale cut so that the
// largest half-extent is at most 2000 units. Every writer of a world maps
// map points with it (x = -y, y = z, z = -x around the centre, times the scale).
struct WorldView {
    Vec3 centre{0, 0, 0};
    float scale = 1.0f;
};
WorldView worldView(float scaleSetting, const Vec3& mins, const Vec3& maxs);

// The body of a list (what comes between "[" and "]") laid out apart by a
// writer of its own (VrmlWriter::beginList, endList), for the world's writer
// to append as it is (appendList). Inside a list the text holds only numbers,
// blanks, commas and line breaks, so from the line start after "[" its
// layout depends on nothing but the mode and the depth: the same bytes
// whether the world's writer formats the body itself or appends it.
struct ListText {
    std::string text;
    std::int32_t depth = -1; // the depth it was laid out at; -1: not laid out
    char last = '\n';        // the writer's last character after it
};

class VrmlWriter {
public:
    // Opens the output file (see OutputStream); compress selects gzip output
    // with the compact layout.
    VrmlWriter(const std::string& path, bool compress);
    // A writer that lays list bodies out in memory (beginList, endList) in the
    // layout of a world written with or without compress.
    explicit VrmlWriter(bool compress);

    // Starts a list body at depth `depth`, at the start of a line as after
    // "[" and a line break; what was written before is dropped.
    void beginList(std::int32_t depth);
    // Hands the body written since beginList over to out.
    void endList(ListText& out);
    // Writes a body laid out by endList as it is, when this writer stands
    // where that body was laid out for (the start of a line inside a list
    // at the body's depth when plain, no X3D word pending): the same text as
    // writing it here. False (nothing written) otherwise.
    bool appendList(const ListText& list);
    // The number of brackets and braces open.
    std::int32_t depth() const noexcept { return depth_; }

    // One character of VRML text.
    //  Plain: a line feed becomes CR LF; brackets and braces change the depth
    //  before a line's indentation, and a line starts with depth tabs.
    //  Compressed: the first blank or line feed after , [ ] { or } is dropped,
    //  except inside a quoted VRML string, whose text is always kept whole.
    VrmlWriter& putChar(char c)
    {
        if (x3d_)
            putX3dChar(c);
        else
            putVrmlChar(c);
        return *this;
    }
    // X3D's ClassicVRML encoding: from here on, the interface keywords of
    // PROTO and Script declarations outside strings and comments are written
    // as X3D names them (eventIn as inputOnly, eventOut as outputOnly, field
    // as initializeOnly, exposedField as inputOutput); all else as it comes.
    void useX3dKeywords() noexcept { x3d_ = true; }
    bool x3d() const noexcept { return x3d_; }

private:
    void putVrmlChar(char c)
    {
        if (compressed_)
            putCompact(c);
        else
            putLaidOut(c);
        last_ = c;
    }
    void putX3dChar(char c);
    void flushX3dWord();

public:
    VrmlWriter& putText(std::string_view s);
    // A VRML string literal: the text in double quotes, with " and \ escaped.
    VrmlWriter& putString(std::string_view s);
    VrmlWriter& putInt(std::int64_t n);
    // x with `precision` digits after the point, trailing zeros (and a bare
    // point) removed; compressed output also drops the 0 before the point.
    VrmlWriter& putNumber(double x);
    // Up to three numbers with a blank between them, as putNumber and
    // putChar(' ') write them.
    VrmlWriter& putNumbers(const double* values, int count);
    // An index of a list and the ", " after it, as putInt(n).putText(", ").
    VrmlWriter& putIntAndComma(std::int64_t n);
    // One face's line of an index list, as putIntAndComma for each index but
    // the list's last (putInt), putText("-1,") unless the list ends here, and
    // putChar('\n') write it.
    VrmlWriter& putIndexLine(const std::int32_t* indexes, std::size_t count, bool endsList);
    // A map point as VRML coordinates: -(y - centre.y), z - centre.z, -(x - centre.x), scaled.
    VrmlWriter& putPosition(const Vec3& p);
    // A map direction or offset: -y, z, -x, scaled.
    VrmlWriter& putVector(const Vec3& v);
    // An extent: |y|, |z|, |x|, scaled.
    VrmlWriter& putSize(const Vec3& v);

    // "DEF L<id> " (nothing for id 0).
    VrmlWriter& defName(std::int32_t id);
    // "USE L<id>" and a line break (nothing for id 0).
    VrmlWriter& useName(std::int32_t id);
    // Queues "ROUTE L<from>.<fromEvent> TO L<to>.<toEvent>" when both ids are
    // non-zero. The event names must outlive the writer (static texts).
    VrmlWriter& addRoute(std::int32_t fromId, std::int32_t toId, const char* fromEvent, const char* toEvent);
    // Writes the queued routes in queue order and empties the queue.
    VrmlWriter& flushRoutes();
    // Calls fn (which writes a PROTO declaration) unless it was called before
    // for this file. fn is recorded first, so it may require other PROTOs.
    VrmlWriter& requireProto(ProtoWriter fn);

    // Centre and scale from the job's scale and the map bounds: the centre is
    // the middle rounded to 1 / scaleSetting map units, and the scale is cut
    // so that the largest half-extent is at most 2000 VRML units.
    VrmlWriter& setView(float scaleSetting, const Vec3& mins, const Vec3& maxs);

    // Writes the queued routes and ends the file, not yet in place (see
    // OutputStream::complete).
    VrmlWriter& complete();
    // Completes the file and keeps it.
    VrmlWriter& finish();

    // Hands out the next node id (lastNodeId + 1).
    std::int32_t newNodeId() noexcept { return ++lastNodeId; }

    bool compressed() const noexcept { return compressed_; }
    std::uint32_t byteCount() const noexcept { return stream_.byteCount(); }
    std::uint32_t fileSize() const noexcept { return stream_.fileSize(); }
    OutputStream& stream() noexcept { return stream_; }

    // Digits after the point for putNumber.
    std::int32_t precision = 4;
    // The last node id handed out.
    std::int32_t lastNodeId = 0;

    // Nodes the world's writers DEF once per file and USE afterwards.
    std::int32_t backgroundId = 0;   // the Background, with clusters
    std::int32_t unitTexCoordId = 0; // the unit-square TextureCoordinate the faceset writer shares

    // The animated light of an X3D world whose styles have layers, else null.
    LightStyleNodes* lightStyles = nullptr;

    // Speakers write stereo sounds (the job's doStereoSnd).
    bool stereo = true;
    // Set while centre is shifted by an entity origin; savedCentre holds the
    // centre before the shift.
    bool originShifted = false;
    float scale = 1.0f;
    Vec3 centre{0, 0, 0};
    Vec3 savedCentre{0, 0, 0};

    // Statistics of the geometry written.
    std::uint32_t faces = 0;
    std::uint32_t facesets = 0;
    std::uint32_t vertexes = 0;
    std::uint32_t submodels = 0;

private:
    struct QueuedRoute {
        std::int32_t fromId;
        std::int32_t toId;
        const char* fromEvent;
        const char* toEvent;
    };

    // The fast paths write into the stream's buffer directly while the
    // layout state is a common one; every other case goes through putChar.
    // Texts up to this long (at a depth up to kDirectDepth) are laid out in
    // one pass; their worst case (every character opening a line indented
    // by tabs) stays within one buffer.
    static constexpr std::size_t kShortText = 32;
    static constexpr std::int32_t kDirectDepth = 64;
    bool putShortText(std::string_view s);
    // Where a number's characters go when they may bypass putChar (after the
    // indentation its line needs); nullptr when the state asks for putChar.
    char* beginNumber(std::size_t room);
    // Ends a number begun with beginNumber at end (past its last digit).
    void endNumber(char* end);
    void putNumberExactly(double x, int digits);

    void putLaidOut(char c)
    {
        if (c == '\n')
            stream_.put('\r');
        else if (c == '[' || c == '{')
            ++depth_;
        else if (c == ']' || c == '}')
            --depth_;
        if (last_ == '\n' && c != '\n')
            for (std::int32_t i = 0; i < depth_; ++i)
                stream_.put('\t');
        stream_.put(c);
    }

    void putCompact(char c)
    {
        if (inString_) {
            if (escaping_)
                escaping_ = false;
            else if (c == '\\')
                escaping_ = true;
            else if (c == '"')
                inString_ = false;
        } else if (c == '"') {
            inString_ = true;
        } else if ((c == ' ' || c == '\n') && (last_ == ',' || last_ == '[' || last_ == ']' || last_ == '{' || last_ == '}')) {
            return;
        }
        stream_.put(c);
    }

    OutputStream stream_;
    bool compressed_;
    std::int32_t depth_ = 0;
    char last_ = 0;
    bool inString_ = false;
    bool escaping_ = false;
    // X3D keywords: the word being gathered, and where the text stands.
    bool x3d_ = false;
    char word_[16];          // a word longer than every keyword is written as it comes
    std::size_t wordLength_ = 0;
    bool longWord_ = false;
    bool choicePending_ = false;
    std::string pendingSpace_;
    bool x3dString_ = false;
    bool x3dEscaping_ = false;
    bool x3dComment_ = false;
    ProtoRegistry protos_;
    Table<QueuedRoute> routes_;
};

} // namespace brushlight
