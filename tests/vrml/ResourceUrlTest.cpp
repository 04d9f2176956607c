#include "vrml/ResourceUrl.h"

#include <gtest/gtest.h>

namespace brushlight {
namespace {

TEST(ResourceUrl, EncodesWhatAUrlCannotCarry)
{
    struct Case {
        const char* name;
        const char* url;
    };
    const Case cases[] = {
        {"e1u1/floor1_3.gif", "e1u1/floor1_3.gif"},
        {"world\\amb10.wav", "world/amb10.wav"},
        {"a b#c%d?e.gif", "a%20b%23c%25d%3Fe.gif"},
        {"c:x.wav", "c%3Ax.wav"},
        {"javascript:alert(1)", "javascript%3Aalert(1)"},
        {"\x85" "Fury\xFF.gif", "%85Fury%FF.gif"},
        {"q\"<>[]{}|^`\x01\x7F", "q%22%3C%3E%5B%5D%7B%7D%7C%5E%60%01%7F"},
        {"keep-._~!$&'()*+,;=@", "keep-._~!$&'()*+,;=@"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resourceUrl(c.name), c.url) << c.name;
}

// The url of an extracted file is made of the file's name: "#" and "?" are
// gone from it, "~" needs no escape, the rest is encoded as ever.
TEST(ResourceUrl, ExtractedFileUrlNamesTheMappedFile)
{
    EXPECT_EQ(extractedFileUrl("tomf/#teleport.gif"), "tomf/~23teleport.gif");
    EXPECT_EQ(extractedFileUrl("env/sky?1rt.jpg"), "env/sky~3F1rt.jpg");
    EXPECT_EQ(extractedFileUrl("world\\a b%#.wav"), "world/a%20b%25~23.wav");
}

} // namespace
} // namespace brushlight
