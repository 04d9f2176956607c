// brushlight-cli killed (SIGKILL, which nothing can catch) at moments spread
// over one lit conversion that replaces every file it writes: the VRML world,
// the X3D world with its lightmap pages, the textures and the sky faces
// (--overwrite). Whatever the moment, each of those files is the one that was
// there or the whole new one, byte for byte, and the folder holds nothing
// else. The X3D world is long enough to go to the disk in several pieces
// while it is written.

#include "base/StagedFile.h"
#include "input/BspTypes.h"
#include "support/BspBuilder.h"
#include "support/ExternalTools.h"
#include "support/FolderEntries.h"
#include "support/PakBuilder.h"
#include "support/SampleArchive.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace brushlight {
namespace {

const std::string kCli = std::string(BRUSHLIGHT_BINARY_DIR) + "/brushlight-cli";

// The sample's resources with a lit map of many rooms in the sample's
// textures beside its own map.
std::string litPak()
{
    test::BspBuilder b;
    b.entities(R"({"classname" "worldspawn" "message" "Lit" "sky" "sample_"})");
    const char* textures[] = {"sample/wall", "sample/floor", "sample/ceiling"};
    for (int i = 0; i < 2500; ++i) {
        const float x = static_cast<float>(i % 50) * 80, y = static_cast<float>(i / 50) * 80;
        const auto room = b.room({x, y, 0}, {x + 64, y + 64, 64}, textures[i % 3]);
        if (i == 0)
            b.face(room, test::kMaxZ).flags = kSurfSky;
    }
    b.autoLight({2000, 2000, 32}, 1500);
    std::vector<test::PakMember> members = test::sampleArchiveMembers();
    members.emplace_back("maps/lit.bsp", b.build());
    return test::buildPak(members);
}

// Starts the conversion of the lit map into folder/lit.wrl.
pid_t startConversion(const std::string& pak, const std::string& folder)
{
    return test::startQuietly({kCli, "-y", "--quiet", "--x3d", "--overwrite", "--map", "lit", "-o", folder + "/lit.wrl", pak});
}

TEST(KilledConversion, EveryFileItReplacesIsOldOrWhole)
{
    test::TempDir dir;
    const std::string pak = dir.file("lit.pak");
    test::writeFile(pak, litPak());

    // The whole files, and how long a run takes.
    const std::string whole = dir.file("whole");
    std::filesystem::create_directory(whole);
    const auto start = std::chrono::steady_clock::now();
    const pid_t full = startConversion(pak, whole);
    ASSERT_GT(full, 0);
    int raw = 0;
    ASSERT_EQ(::waitpid(full, &raw, 0), full);
    const auto duration = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    const std::map<std::string, std::string> newFiles = test::filesBelow(whole);
    for (const char* written : {"lit.wrl", "lit.x3dv", "lit-light0.png", "env/sample_up.jpg"})
        ASSERT_TRUE(newFiles.count(written)) << written;
    ASSERT_GT(newFiles.at("lit.x3dv").size(), 2 * StagedFile::kWritebackChunk);

    constexpr int kMoments = 16;
    int oldSeen = 0, newSeen = 0;
    for (int moment = 0; moment < kMoments; ++moment) {
        SCOPED_TRACE("killed at " + std::to_string(moment) + " / " + std::to_string(kMoments - 2) + " of a run");
        const std::string out = dir.file("out" + std::to_string(moment));
        for (const auto& [path, bytes] : newFiles) {
            std::filesystem::create_directories(std::filesystem::path(out + "/" + path).parent_path());
            test::writeFile(out + "/" + path, "the old " + path + "\n");
        }
        const pid_t pid = startConversion(pak, out);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(duration * moment / (kMoments - 2));
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &raw, 0), pid);

        // A file killed between getting its temporary name and the rename
        // that follows at once leaves that name, for the next run to sweep.
        removeStaleStagedFiles(out);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
            if (entry.is_directory())
                removeStaleStagedFiles(entry.path().string());
        const std::map<std::string, std::string> left = test::filesBelow(out);
        for (const auto& [path, bytes] : left) {
            const auto written = newFiles.find(path);
            if (written == newFiles.end()) {
                ADD_FAILURE() << "left behind: " << path;
            } else if (bytes == written->second) {
                ++newSeen;
            } else {
                EXPECT_EQ(bytes, "the old " + path + "\n") << path << ": " << bytes.size() << " bytes";
                ++oldSeen;
            }
        }
        for (const auto& [path, bytes] : newFiles)
            EXPECT_TRUE(left.count(path)) << "gone: " << path;
    }
    // The moments reach from before any file was replaced to after the last.
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

} // namespace
} // namespace brushlight
