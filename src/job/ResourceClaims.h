#pragma once
// ResourceClaims: the output files of the jobs of one batch that write into
// one folder. Maps of one game share textures, sky faces and sounds; the first
// job that wants a file claims it and alone decides whether to write it (the
// usual overwrite rule), the others leave it to that job. So no two jobs ever
// write one file, and every file is written (staged, then renamed into place)
// at most once per batch. Safe to use from every worker thread.

#include <mutex>
#include <set>
#include <string>

namespace brushlight {

class ResourceClaims {
public:
    // True for the first claim of path (compared after lexical normalisation,
    // so "a/./b.gif" and "a/b.gif" are one file), false for every later one.
    bool claim(const std::string& path);

private:
    mutable std::mutex lock_;
    std::set<std::string> claimed_;
};

} // namespace brushlight
