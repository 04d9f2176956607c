#pragma once
// The folder of real data made by others (maps/ and assets/) that lives beside
// the project. Test suites pass their compile definition BRUSHLIGHT_SHARED_DIR
// as the default:
//
//   const auto sky = sharedFolder(BRUSHLIGHT_SHARED_DIR) / "assets/env";

#include <filesystem>

namespace brushlight::test {

// The folder named by the environment variable BRUSHLIGHT_SHARED when it is set
// and not empty, else defaultSharedDir; empty when that is null too. Whether
// the folder exists is for the caller to see.
std::filesystem::path sharedFolder(const char* defaultSharedDir);

} // namespace brushlight::test
