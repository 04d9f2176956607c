#pragma once
// Conversion preparation: what "Go" does once the front end has read and
// checked its controls. It asks before an existing world file is overwritten,
// remembers the selected map and saves the settings, opens the primary PACK
// file, builds the gamma-corrected palette, loads the map, creates the
// texture-size slots and turns the background off for a map without a
// worldspawn (a worldspawn that names no sky shows the default sky, mapSky).
// Its questions go through the UserInterface, so the desktop program and the
// command line share it.

#include <functional>
#include <string>
#include <string_view>

namespace brushlight {

class ConversionJob;
class UserInterface;

// Saves the user's settings; called once, after the overwrite question and
// before any option is turned off for this run (so the saved settings keep the
// user's choices). The desktop program saves to its settings store; the
// command line passes none.
using SettingsSaver = std::function<void(const ConversionJob&)>;

// Returns true when the conversion may start. selectedMember is the map member
// picked in the input archive (empty when the input is a .bsp file, whose map
// is already loaded). On false the caller stays in its dialog; the desktop
// program then releases job.primaryPack and job.palette.
// A fault other than a reader's error (ErrorText) is thrown on to the caller,
// which shows it as the unknown failure.
// A character device or a FIFO stands at path, so the world is written into
// it (never replacing it), with no resources or page beside it. A folder,
// socket or block device at the world's path is refused (ErrorText thrown).
bool prepareConversion(ConversionJob& job, UserInterface& ui, std::string_view selectedMember = {},
                       const SettingsSaver& saveSettings = {});

// True when a character device or a FIFO stands at path (not through a link).
bool isDeviceTarget(const std::string& path);

} // namespace brushlight
