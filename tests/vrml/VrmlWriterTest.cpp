/*
 * Checks the text a VrmlWriter puts out, byte for byte, in its plain and its compressed layout.
 * Most tests hand a lambda to plain or compact; both go through written, which runs the lambda on
 * a writer over a temporary file, calls finish, reads the file back and unpacks it if it was
 * compressed. A writer carries state from call to call (bracket depth, open quotes, pending
 * routes, protos already written, precision), so the order of calls inside a lambda is part of
 * what is tested. Later tests compare two ways of producing the same text instead of spelling out
 * the expected bytes.
 */
#include "vrml/VrmlWriter.h"
#include "support/ExternalTools.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <random>
#include <string>

#include <zlib.h>

using namespace brushlight;
using brushlight::test::TempDir;
using brushlight::test::haveTool;
using brushlight::test::vrmlParserErrors;
using brushlight::test::readFile;

namespace {

// Unpacks a whole gzip file held in memory. A failed step is reported as a test failure and not
// thrown, so the caller still gets whatever text came out before it.
std::string gunzip(const std::string& bytes)
{
    // zlib reads the allocator fields and the input fields during inflateInit2; zeroed, they
    // select its default allocator and mean no input yet.
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // zlib wrapper.
    EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string text;
    char chunk[4096];
    int result = Z_OK;
    // inflate returns Z_OK as long as it makes progress and more is to come. The end of the
    // stream, damaged data or input that stops too early each give another code, so the loop ends
    // in all these cases.
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        // avail_out is what inflate left unused, so the difference is the number of bytes
        // produced. Appending comes before the loop test, which keeps the last, partly filled
        // chunk.
        text.append(chunk, sizeof chunk - z.avail_out);
    }
    // Tells a complete stream from one that broke off: a truncated file leaves Z_BUF_ERROR here.
    EXPECT_EQ(result, Z_STREAM_END);
    inflateEnd(&z);
    return text;
}

// The text a writer produces (decompressed when compressing).
std::string written(bool compress, const std::function<void(VrmlWriter&)>& write)
{
    // Declared first so that the directory outlives both the writer and the reading of the file.
    TempDir dir;
    std::string path = dir.file("out.wrl");
    {
        // The inner block destroys the writer before the file is read, so nothing can still be
        // held back in it.
        VrmlWriter w(path, compress);
        write(w);
        w.finish();
    }
    std::string bytes = readFile(path);
    return compress ? gunzip(bytes) : bytes;
}

std::string plain(const std::function<void(VrmlWriter&)>& write) { return written(false, write); }
std::string compact(const std::function<void(VrmlWriter&)>& write) { return written(true, write); }

// The lambda keeps the bare pointer, not a copy of the text, so the argument has to outlive it;
// string literals do.
auto text(const char* s)
{
    return [s](VrmlWriter& w) { w.putText(s); };
}

// Counts the runs of writeSampleProto. It is shared by the whole program, so a test sets it to 0
// before relying on it.
int protoWrites = 0;
void writeSampleProto(VrmlWriter& w)
{
    ++protoWrites;
    // The proto asks for itself while it is being written. This ends only if the writer has
    // registered the function before calling it; registered afterwards, the call would recurse
    // without end.
    w.putText("PROTO Sample [] { Group {} }\n").requireProto(writeSampleProto);
}

} // namespace

TEST(VrmlWriterLayout, PlainLinesEndInCrLfAndAreIndentedByDepth)
{
    // Each open bracket adds a tab to the lines after it, and a closing bracket at the start of a
    // line already counts for that line: "material" stands at depth 2, the two closing lines at 1
    // and 0.
    EXPECT_EQ(plain(text("Shape {\nappearance Appearance {\nmaterial Material {}\n}\n}\n")),
              "Shape {\r\n\tappearance Appearance {\r\n\t\tmaterial Material {}\r\n\t}\r\n}\r\n");
    // Empty lines get no tabs, and a line opening a bracket is indented one more.
    EXPECT_EQ(plain(text("a [\n\n[ 1 ]\n]\n")), "a [\r\n\r\n\t\t[ 1 ]\r\n]\r\n");
}

TEST(VrmlWriterLayout, CompressedDropsTheFirstBlankOrLineFeedAfterPunctuation)
{
    // The line feed after "[" and the blank after "," go, the line feed after "2" stays because a
    // digit is no punctuation, and the one after "]" goes again.
    EXPECT_EQ(compact(text("point [\n1, 2\n]\n")), "point [1,2\n]");
    // Only the first white space goes; tabs stay; no CR and no indentation.
    EXPECT_EQ(compact(text("a {  b,\n\nc }\td\n")), "a { b,\nc }\td\n");
}

TEST(VrmlWriterLayout, CompressedKeepsQuotedStringsWhole)
{
    // Inside quotes the blank after "hi," has to survive, and an escaped quote must not end the
    // string. The value ending in a backslash is the hard one: written as two backslashes and a
    // quote, it does end there, which shows in the blank after the next comma being dropped.
    EXPECT_EQ(compact([](VrmlWriter& w) {
                  w.putText("WorldInfo {\ntitle ").putString("Base, Outer").putText("\ninfo [\n");
                  w.putString("say \"hi, [you]\" { now }").putText(", ").putString("a\\").putText(", ");
                  w.putString("back\\, slash").putText("\n]\n}\n");
              }),
              "WorldInfo {title \"Base, Outer\"\ninfo [\"say \\\"hi, [you]\\\" { now }\",\"a\\\\\","
              "\"back\\\\, slash\"\n]}");
    // Plain output is unchanged by quotes: brackets inside them still count.
    EXPECT_EQ(plain(text("t \"[\"\nx\n")), "t \"[\"\r\n\tx\r\n");
}

TEST(VrmlWriterLayout, PutStringEscapesQuotesAndBackslashes)
{
    // An empty string still gives its pair of quotes, and nothing is put between two strings in a
    // row; separators are up to the caller.
    EXPECT_EQ(plain([](VrmlWriter& w) { w.putString("a\"b\\c").putString(""); }), "\"a\\\"b\\\\c\"\"\"");
}

TEST(VrmlWriterNumbers, PutNumberInBothModes)
{
    struct Case {
        double x;
        int precision;
        const char* plainText;
        const char* compactText;
    };
    // The compact form differs only by the zero before the point. A tiny negative value keeps its
    // sign as "-0", large values are written with all their digits and no exponent, and infinity
    // becomes "0", since VRML has no notation for it.
    const Case cases[] = {
        {0.25, 4, "0.25", ".25"},      {-0.5, 4, "-0.5", "-.5"},  {3, 4, "3", "3"},
        {0.00001, 4, "0", "0"},        {-0.00001, 4, "-0", "-0"}, {1.5, 4, "1.5", "1.5"},
        {10, 4, "10", "10"},           {-120.25, 4, "-120.25", "-120.25"},
        {1.23456, 2, "1.23", "1.23"},  {0.07, 2, "0.07", ".07"},
        {1e20, 4, "100000000000000000000", "100000000000000000000"},
        {0x1p120, 4, "1329227995784915872903807060280344576", "1329227995784915872903807060280344576"},
        {1.0 / 0.0, 4, "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        auto write = [&](VrmlWriter& w) {
            // The precision is a member of the writer and holds for the numbers after it, so it
            // has to be set before putNumber.
            w.precision = c.precision;
            w.putNumber(c.x);
        };
        EXPECT_EQ(plain(write), c.plainText);
        EXPECT_EQ(compact(write), c.compactText);
    }
    EXPECT_EQ(plain([](VrmlWriter& w) { w.putInt(-42).putChar(' ').putInt(0); }), "-42 0");
}

// Numbers are "%.*f" with the trailing zeros cut, for every value a map can
// give: random coordinates at every precision in use, exact ties (which
// printf rounds to even), values just beside ties, and the edges of the range
// the writer formats on its own.
TEST(VrmlWriterNumbers, SameTextAsPrintfForManyValues)
{
    // The fixed seed gives the same values on every run, so a reported difference can be
    // reproduced.
    std::mt19937_64 random(13);
    // Besides small ties, the list straddles 2^32: 429496.7296 times 10^4 is exactly that, so at
    // precision 4 its neighbours fall on either side of what 32 bits hold.
    std::vector<double> values = {0.125, -0.125, 0.375, 2.5, 3.5, -2.5, 0.00005, 0.00015, -0.0,
                                  0.5, 1.0 / 3, 429496.7295, 429496.72955, 429496.7296, 4294967295.5,
                                  4294967296.0, 1e-9, 123456789.123456789, 0.0049999999999999999};
    for (int i = 0; i < 20000; ++i) {
        const double coordinate = std::uniform_real_distribution<double>(-5000, 5000)(random);
        values.push_back(coordinate);
        values.push_back(static_cast<float>(coordinate) * 0.05f); // a scaled float, as putPosition gives
        // Multiples of 0.00005. The odd ones lie halfway between two four-digit decimals, as
        // 0.00015 does between 0.0001 and 0.0002, up to the error of the double itself.
        values.push_back(std::round(coordinate * 2e4) / 2e4);      // a tie or nearly one at precision 4
        // The same for two digits, with multiples of 0.005, then moved up by one double so that
        // the value is just off the tie.
        values.push_back(std::nextafter(std::round(coordinate * 200) / 200, 1e9));
    }
    // Texture coordinates: multiples of a power of two, exact ties at four
    // digits where the multiple is odd, and floats just beside them.
    for (int k = -4000; k <= 4000; ++k)
        for (const double unit : {1.0 / 32, 1.0 / 64, 1.0 / 256, 1.0 / 2048}) {
            // These products are exact in binary. For example, 1/32 is 0.03125, halfway between
            // 0.0312 and 0.0313, and rounding to even gives 0.0312.
            values.push_back(k * unit);
            // Steps by one float, not one double, because such values reach the writer as floats
            // widened to double.
            values.push_back(std::nextafter(static_cast<float>(k * unit), 1e9f));
            values.push_back(std::nextafter(static_cast<float>(k * unit), -1e9f));
        }
    for (const int precision : {0, 2, 4, 6}) {
        // All values go into one file, one per line, and are matched to the list by order below. A
        // file per value would be far too slow for this many.
        const std::string got = brushlight::test::withoutLayout(plain([&](VrmlWriter& w) {
            w.precision = precision;
            for (const double x : values)
                w.putNumber(x).putChar('\n');
        }));
        std::size_t at = 0, differences = 0;
        char text[400];
        for (const double x : values) {
            std::snprintf(text, sizeof text, "%.*f", precision, x);
            std::string expected = text;
            // Zeros may be cut only after a point: at precision 0, "10" has none and must keep its
            // zero.
            if (expected.find('.') != std::string::npos) {
                expected.erase(expected.find_last_not_of('0') + 1);
                if (expected.back() == '.')
                    expected.pop_back();
            }
            // find gives npos when no line feed is left; the minimum turns that into the end of
            // the text.
            const std::size_t end = std::min(got.find('\n', at), got.size());
            const std::string number = got.substr(at, end - at);
            at = end + 1;
            // The count goes up only for a mismatch, because && skips the increment otherwise. The
            // first five are spelled out, and the total is checked after the loop.
            if (number != expected && ++differences <= 5)
                ADD_FAILURE() << std::setprecision(17) << x << " at precision " << precision << ": " << number
                              << " instead of " << expected;
        }
        EXPECT_EQ(differences, 0u) << "precision " << precision;
    }
}

// The view here is 8192 wide. At 0.05 it passes unchanged, while 1.0 is lowered to 0.48828125,
// which brings those 8192 units to exactly 4000.
TEST(VrmlWriterCoordinates, SetViewCentresAndClampsTheScale)
{
    struct Case {
        float scaleSetting;
        float expectedScale;
    };
    for (Case c : {Case{0.05f, 0.05f}, Case{1.0f, 0.48828125f}}) {
        TempDir dir;
        VrmlWriter w(dir.file("v.wrl"), false);
        w.setView(c.scaleSetting, Vec3{-4096, 0, -8}, Vec3{4096, 101, 8});
        EXPECT_EQ(w.scale, c.expectedScale);
        EXPECT_EQ(w.centre[0], 0.0f);
        EXPECT_EQ(w.centre[2], 0.0f);
    }
    TempDir dir;
    VrmlWriter w(dir.file("v.wrl"), false);
    w.setView(0.05f, Vec3{0, 0, 0}, Vec3{0, 101, 0}); // middle 50.5 rounds to a multiple of 20
    EXPECT_FLOAT_EQ(w.centre[1], 60.0f);
    EXPECT_EQ(w.scale, 0.05f);
    // The same writer again, now with a box that is a single point, where a limit derived from the
    // extent would divide by zero.
    w.setView(1.0f, Vec3{0, 0, 0}, Vec3{0, 0, 0}); // no extent: the scale stays
    EXPECT_EQ(w.scale, 1.0f);
}

// VRML's x, y and z come from the map's -y, z and -x. The position first loses the centre, (12,
// 16, 31) - (10, 20, 30) = (2, -4, 1), is halved to (1, -2, 0.5) and comes out as 2 0.5 -1. The
// vector is scaled and turned but not centred, so it gives the same text. The size takes the axes
// in the same order but without signs.
TEST(VrmlWriterCoordinates, MapAxesBecomeVrmlAxes)
{
    EXPECT_EQ(plain([](VrmlWriter& w) {
                  w.scale = 0.5f;
                  w.centre = Vec3{10, 20, 30};
                  w.putPosition(Vec3{12, 16, 31}).putChar('|');
                  w.putVector(Vec3{2, -4, 1}).putChar('|');
                  w.putSize(Vec3{-2, -4, 1});
              }),
              "2 0.5 -1|2 0.5 -1|2 0.5 1");
}

TEST(VrmlWriterNames, DefUseAndRoutes)
{
    EXPECT_EQ(plain([](VrmlWriter& w) {
                  // Id 0 stands for a node without a name, so DEF and USE write nothing for it.
                  w.defName(0).useName(0).defName(7).putText("Group {}\n").useName(3);
                  // A route needs both ends: with a 0 on either side it is dropped.
                  w.addRoute(0, 2, "a", "b").addRoute(1, 0, "a", "b");
                  w.addRoute(1, 2, "isActive", "set_bind").addRoute(12, 3, "touchTime", "startTime");
                  // The first flush writes the two complete routes and empties the list, so the
                  // second has nothing to write.
                  w.flushRoutes().flushRoutes();
                  w.addRoute(4, 5, "fraction_changed", "set_fraction"); // written by finish
              }),
              "DEF L7 Group {}\r\nUSE L3\r\nROUTE L1.isActive TO L2.set_bind\r\n"
              "ROUTE L12.touchTime TO L3.startTime\r\nROUTE L4.fraction_changed TO L5.set_fraction\r\n");
}

// The first id is 1, which leaves 0 free to mean "no node" in defName, useName and addRoute.
TEST(VrmlWriterNames, NodeIdsCountUpFromOne)
{
    TempDir dir;
    VrmlWriter w(dir.file("ids.wrl"), false);
    EXPECT_EQ(w.lastNodeId, 0);
    EXPECT_EQ(w.newNodeId(), 1);
    EXPECT_EQ(w.newNodeId(), 2);
    EXPECT_EQ(w.lastNodeId, 2);
}

TEST(VrmlWriterProtos, EachProtoIsWrittenOncePerFile)
{
    protoWrites = 0;
    // Three requests in all, two here and one from inside the proto's own function, give one copy
    // of the text.
    EXPECT_EQ(plain([](VrmlWriter& w) { w.requireProto(writeSampleProto).requireProto(writeSampleProto); }),
              "PROTO Sample [] { Group {} }\r\n");
    EXPECT_EQ(protoWrites, 1);
    // A new file starts with an empty registry.
    plain([](VrmlWriter& w) { w.requireProto(writeSampleProto); });
    EXPECT_EQ(protoWrites, 2);
}

TEST(VrmlWriterSizes, FileSizeOfPlainAndCompressedOutput)
{
    TempDir dir;
    for (bool compress : {false, true}) {
        std::string path = dir.file(compress ? "c.wrl" : "p.wrl");
        VrmlWriter w(path, compress);
        // Makes some 70 KB of plain text, so the sizes are checked on output much longer than the
        // few lines other tests write.
        for (int i = 0; i < 3000; ++i)
            w.putText("point [\n").putNumber(i * 0.125).putText(", 2\n]\n");
        w.finish();
        // The file is read while the writer still exists, so finish alone must have brought
        // everything to disk. The file size counts bytes on disk; the byte count is the laid-out
        // text before compression, equal to it only in plain output.
        EXPECT_EQ(w.fileSize(), readFile(path).size());
        if (!compress)
            EXPECT_EQ(w.byteCount(), w.fileSize());
        else
            EXPECT_EQ(w.byteCount(), gunzip(readFile(path)).size());
    }
}

// A small world with hostile text passes a real VRML parser in both layouts.
TEST(VrmlWriterWorld, ParserAcceptsBothLayouts)
{
    if (!haveTool("tovrmlx3d"))
        GTEST_SKIP() << "tovrmlx3d is not installed";
    TempDir dir;
    for (bool compress : {false, true}) {
        std::string path = dir.file(compress ? "c.wrl" : "p.wrl");
        {
            // The block closes the writer before the parser opens the file.
            VrmlWriter w(path, compress);
            // Quotes, a backslash and brackets in the title would upset the parser if they were
            // not escaped or were taken for structure.
            w.putText("#VRML V2.0 utf8\n\nWorldInfo {\ntitle ").putString("Base, \"Outer\" \\ [1]");
            w.putText("\ninfo [\n").putString("a, b").putText(",\n").putString("c").putText("\n]\n}\n");
            int id = w.newNodeId();
            w.defName(id).putText("Transform {\ntranslation ").putPosition(Vec3{1, 2, 3});
            w.putText("\nchildren [\nShape {\ngeometry Box { size ").putSize(Vec3{-0.5, 2, 8});
            w.putText(" }\n}\n]\n}\n");
            int from = w.newNodeId(), to = w.newNodeId();
            w.defName(from).putText("TimeSensor {}\n").defName(to).putText("TimeSensor { loop FALSE }\n");
            // The route is only stored here and written by finish, after both DEFs; VRML requires
            // a node's name to be defined before a ROUTE uses it.
            w.addRoute(from, to, "cycleTime", "set_startTime");
            w.finish();
        }
        EXPECT_EQ(vrmlParserErrors(path), "") << (compress ? "compressed" : "plain");
    }
}

TEST(VrmlWriterX3d, InterfaceKeywordsAndSwitchListsAreWrittenAsX3dNamesThem)
{
    struct Case {
        const char* what;
        const char* in;
        const char* out;
    };
    // "choice" is both an ordinary field name and the name of a Switch's list. It becomes
    // "children" only where a bracket follows, even on the next line; as a declared field, after
    // IS or behind a dot it stays. Quoted script text and comments are left alone, and so are
    // words that merely contain a keyword.
    const Case cases[] = {
        {"PROTO interface", "PROTO P [\nfield SFInt32 choice 0\nexposedField SFBool on TRUE\neventIn SFTime go\neventOut SFBool done\n] { }\n",
         "PROTO P [\r\n\tinitializeOnly SFInt32 choice 0\r\n\tinputOutput SFBool on TRUE\r\n\tinputOnly SFTime go\r\n"
         "\toutputOnly SFBool done\r\n] { }\r\n"},
        {"a Switch's list, on its line or the next", "Switch { whichChoice IS choice\nchoice [ Group {} ] }\nSwitch { choice\n[] }\n",
         "Switch { whichChoice IS choice\r\n\tchildren [ Group {} ] }\r\nSwitch { children\r\n\t\t[] }\r\n"},
        {"routes and scripts keep their own fields", "ROUTE SC.choice TO SW.whichChoice\nurl \"javascript: function f(field) { choice = 1; }\"\n",
         "ROUTE SC.choice TO SW.whichChoice\r\nurl \"javascript: function f(field) { choice = 1; }\"\r\n"},
        {"comments and longer words stay", "# a field eventIn\nmyfield fieldOfView exposedFieldXXXXXXXXXXfield\n",
         "# a field eventIn\r\nmyfield fieldOfView exposedFieldXXXXXXXXXXfield\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plain([&](VrmlWriter& w) {
                      // Has to come before the text, since it governs how the words after it are
                      // treated.
                      w.useX3dKeywords();
                      w.putText(c.in);
                  }),
                  c.out);
    }
}

// The writer's fast paths (numbers, integers, index lines and short texts
// written into the buffer at once) give the text that character-by-character writing gives,
// in both layouts and in X3D worlds, from every state the layout can be in:
// at a line's start, deep in brackets (more tabs than one word holds),
// inside a quoted string (where compact text keeps blanks), and after a word
// the keyword filter still gathers.
TEST(VrmlWriterFastPaths, SameTextAsWritingCharacterByCharacter)
{
    // Each prefix leaves the writer in another state. The last one stops right after a backslash
    // inside a string, so the next character written counts as escaped; "eventIn" stops before it
    // is known whether the word goes on.
    const std::string prefixes[] = {"", "a {\n", "[[[\n", "[[[[[[[[[[[[[[[[[[[[\n", "url \"x, [", "eventIn", "L", "x,", "# c\n", "\"q\\"};
    const double numbers[] = {0.25, -0.5, 3, -0.00001, 1e20, 429496.72955, -120.25};
    // Index lines: short ones, an empty one and one longer than a line written at once.
    std::vector<std::int32_t> indexes{4, -12, 305};
    // Gives values from one to six digits in mixed order, so the entries of the long line differ
    // in width.
    for (std::int32_t i = 0; i < 300; ++i)
        indexes.push_back(i * 7919 % 100003);
    // Writes through putChar alone, so no call that handles several characters at once takes part
    // in the expected text.
    auto spelled = [](VrmlWriter& w, std::string_view s) {
        for (char c : s)
            w.putChar(c);
    };
    for (const bool x3d : {false, true})
        for (const bool compress : {false, true})
            for (const std::string& prefix : prefixes) {
                SCOPED_TRACE(std::string(x3d ? "x3d " : "") + (compress ? "compact " : "plain ") + prefix);
                auto fast = [&](VrmlWriter& w) {
                    if (x3d)
                        w.useX3dKeywords();
                    w.putText(prefix);
                    const double three[3] = {numbers[0], numbers[1], numbers[5]};
                    w.putNumbers(three, 3).putText(", \n").putIntAndComma(-7).putIntAndComma(12).putInt(3);
                    for (const double x : numbers) {
                        const double two[2] = {x, -x};
                        w.putText(",\n").putNumbers(two, 2).putText(" -1, ").putNumber(x).putText("field]\n");
                    }
                    // The flag marks the last line of a list. Without it the line ends in "-1,",
                    // and an empty line is just that; with it the entries end in a bare line feed.
                    w.putIndexLine(indexes.data(), 3, false).putIndexLine(indexes.data(), 1, true);
                    w.putIndexLine(indexes.data(), 0, false).putIndexLine(indexes.data(), indexes.size(), true);
                    w.putText("field choice [ ] \"");
                };
                auto slow = [&](VrmlWriter& w) {
                    if (x3d)
                        w.useX3dKeywords();
                    spelled(w, prefix);
                    char text[400];
                    auto number = [&](double x) {
                        // Four digits match the writer's default precision, which the fast side
                        // leaves unchanged. They also guarantee a point, so cutting zeros needs no
                        // check here.
                        std::snprintf(text, sizeof text, "%.4f", x);
                        std::string t = text;
                        t.erase(t.find_last_not_of('0') + 1);
                        if (t.back() == '.')
                            t.pop_back();
                        // Compact numbers lose the zero before the point, 0.25 to .25 and -0.5 to
                        // -.5. Plain "0" and "-0" have no point left by now and stay.
                        if (compress && t.starts_with("0."))
                            t.erase(0, 1);
                        else if (compress && t.starts_with("-0."))
                            t.erase(1, 1);
                        spelled(w, t);
                    };
                    number(numbers[0]), spelled(w, " "), number(numbers[1]), spelled(w, " "), number(numbers[5]);
                    spelled(w, ", \n-7, 12, 3");
                    for (const double x : numbers) {
                        spelled(w, ",\n"), number(x), spelled(w, " "), number(-x), spelled(w, " -1, "), number(x);
                        spelled(w, "field]\n"); // a word right after digits is none of the keywords
                    }
                    // The first three index lines spelled out: three entries with the closing -1,
                    // a last line of one entry, and an empty line.
                    spelled(w, "4, -12, 305, -1,\n4\n-1,\n");
                    for (std::size_t i = 0; i < indexes.size(); ++i)
                        spelled(w, std::to_string(indexes[i]) + (i + 1 < indexes.size() ? ", " : "\n"));
                    spelled(w, "field choice [ ] \"");
                };
                EXPECT_EQ(written(compress, fast), written(compress, slow));
            }
}

TEST(VrmlWriterLists, AListLaidOutApartIsAppendedAsTheWriterWouldWriteIt)
{
    const std::int32_t line[] = {7, -3, 120000};
    // Holds only numbers, commas and line feeds, no word the X3D filter could change. So one list
    // laid out without X3D keywords fits both kinds of world.
    auto body = [&](VrmlWriter& w) {
        const double point[3] = {0.5, -1.25, 2000};
        w.putNumbers(point, 3).putText(",\n").putNumbers(point, 2).putChar('\n');
        w.putIndexLine(line, 3, false).putIndexLine(line, 2, true);
    };
    for (const bool x3d : {false, true})
        for (const bool compress : {false, true}) {
            SCOPED_TRACE(testing::Message() << x3d << compress);
            // Laid out at depth 3, as the lists inside "a { b { c [" are.
            VrmlWriter apart(compress);
            apart.beginList(7);
            // This text was laid out for depth 7; if any of it survived, the comparison with the
            // directly written world would fail.
            apart.putText("stale text\n"); // dropped by the next beginList
            apart.beginList(3);
            body(apart);
            ListText list;
            apart.endList(list);
            EXPECT_EQ(list.depth, 3);
            auto around = [&](VrmlWriter& w, const std::function<void()>& inside) {
                if (x3d)
                    w.useX3dKeywords();
                // The three open brackets put the list at depth 3, and the line feed puts the
                // writer at a line's start, the state the list was laid out for.
                w.putText("a { # eventIn\nb { c [\n");
                inside();
                // The keyword after the list shows that the writer's bracket and word tracking
                // goes on correctly once the list is in.
                w.putText("] field }\n}\n");
            };
            const std::string direct = written(compress, [&](VrmlWriter& w) { around(w, [&] { body(w); }); });
            const std::string appended = written(compress, [&](VrmlWriter& w) {
                around(w, [&] { EXPECT_TRUE(w.appendList(list)); });
            });
            EXPECT_EQ(appended, direct);
            EXPECT_NE(direct.find(x3d ? "initializeOnly" : "field"), std::string::npos);
            // Anywhere else the writer refuses it and writes nothing: another
            // depth (plain text), the middle of a line, an X3D word still
            // gathered.
            const std::string refused = written(compress, [&](VrmlWriter& w) {
                if (x3d)
                    w.useX3dKeywords();
                // Two brackets are open here, so plain text would get one tab too few for this
                // list.
                w.putText("a [\n[\n");
                if (!compress) // compact text has no indentation, no depth to match
                    EXPECT_FALSE(w.appendList(list));
                // Now "x" has begun a line, which rules the list out in compact text too.
                w.putText("]\n[\nx");
                EXPECT_FALSE(w.appendList(list));
                w.putText("]");
                // The depth is 3 again, so it is no longer the reason to refuse: "field" is still
                // held back until the next character shows whether the word is complete.
                w.putText("\n[[\nfield");
                if (x3d)
                    EXPECT_FALSE(w.appendList(list));
                w.putText(" ]]]\n");
            });
            // The same text without any attempt to append. Equal output shows that a refused list
            // leaves neither bytes nor a changed state behind.
            EXPECT_EQ(refused, written(compress, [&](VrmlWriter& w) {
                if (x3d)
                    w.useX3dKeywords();
                w.putText("a [\n[\n]\n[\nx]\n[[\nfield ]]]\n");
            }));
        }
}

