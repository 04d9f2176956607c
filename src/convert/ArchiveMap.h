#pragma once
// Opening a map member of the job's input archive: the map list's choice on
// "Go" and the command line's --info both load a map this way.

#include <cstdint>
#include <memory>
#include <string_view>

namespace brushlight {

class ConversionJob;
class MapModel;
class UserInterface;

// Loads memberName of the job's input archive as a new map model with the
// given lump mask. A failure is shown through ui as an error message and gives
// null. Callers use job.map instead when a map is already loaded; the caller
// owns (and stores, or drops) the result.
std::unique_ptr<MapModel> openArchiveMap(ConversionJob& job, UserInterface& ui,
                                         std::string_view memberName, std::uint32_t lumpMask);

// The lumps a conversion of the job loads and checks, the same for a loose
// .bsp file and an archive's member: all of them with visibility on, the
// geometry without.
std::uint32_t conversionLumpMask(const ConversionJob& job);

} // namespace brushlight
