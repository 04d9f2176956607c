#pragma once
// Placeholder until the archive reader lands.
namespace brushlight {
class PakArchive {};
} // namespace brushlight
