#pragma once
// Placeholder until the map model lands.
namespace brushlight {
class MapModel {};
} // namespace brushlight
