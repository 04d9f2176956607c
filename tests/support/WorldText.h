#pragma once
// A written world read back as text, for comparing with expected snippets.
//
//   const std::string text = worldText(path, job.doCompress); // either layout
//   EXPECT_NE(withoutLayout(readFile(path)).find("Shape {\n"), std::string::npos);
//   EXPECT_EQ(occurrences(text, "Cluster {"), 3u);

#include <cstddef>
#include <string>

namespace brushlight::test {

// The text of a plain world without its layout: no carriage returns, no
// indentation (tabs at the start of a line).
std::string withoutLayout(const std::string& text);

// The unpacked content of the gzip file at path (empty when it cannot be opened).
std::string gunzipFile(const std::string& path);

// The world at path as comparable text: unpacked when compressed, else
// without its layout.
std::string worldText(const std::string& path, bool compressed);

// True when text is well-formed UTF-8 (shortest forms, no surrogates), as the
// world's header promises.
bool isValidUtf8(const std::string& text);

// The text with every PROTO declaration ("PROTO Name [ ... ]{ ... }" and its
// line end) cut down to the line "PROTO Name": what a test of a converter
// compares, the declarations' own texts being checked by the PROTO tests.
std::string collapseProtos(const std::string& text);

// How often what stands in text, overlapping ones counted.
std::size_t occurrences(const std::string& text, const std::string& what);

} // namespace brushlight::test
