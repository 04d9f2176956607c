#pragma once
// The sound list: converters that write Sound nodes register every WAV file
// they refer to, and the sound stage copies each registered sound once from
// the archives to the output folder, byte for byte.
//
// A sound name is relative to the game's "sound/" folder and to the output
// folder alike (e.g. plats/pt1_strt.wav). A name without a dot gets ".wav",
// both for the archive member and for the file written.

#include <cstddef>
#include <string>
#include <string_view>

namespace brushlight {

class ConversionJob;

// The file name of a sound, relative to the sound folder and to the output
// folder: the name with each "\" read as the separator "/", and ".wav" added
// when it has no dot. The world's url (extractedFileUrl) and the copied file
// (outputPath) both name the file from it through resourceFileName, so they
// meet.
std::string soundFileName(std::string_view name);

// Registers a sound the world refers to. Duplicates (in any letter case) are
// allowed; the stage copies each name once.
void addSound(ConversionJob& job, std::string_view name);

// Sorts and de-duplicates job.sounds as the stage does; their number.
std::size_t distinctSounds(ConversionJob& job);

// The pipeline stage "Extracting sounds...": sorts and de-duplicates the list
// ignoring letter case, copies every sound with one progress step each, logs
// each failure as an entry and goes on, and ends with the information
// "Extracted and saved <n> sound files.". With no sound registered it starts
// no stage and logs nothing.
void extractSounds(ConversionJob& job);

} // namespace brushlight
