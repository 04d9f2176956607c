#pragma once
// The output file name the main dialog derives from the selected map: the
// map's name with the extension "wrl", in the folder of the output path. Once
// the user has typed a file name of their own, it is left alone.

#include <string_view>

namespace brushlight {

class ConversionJob;

// Derives job.outputFileName from selectedMember (a member name such as
// maps/base1.bsp; empty when the input is a .bsp file, whose own name is used)
// and outputFieldText (the output path as the field shows it; when empty, the
// current folder is used). Updates job.autoOutputName; the caller shows
// job.outputFileName in its field afterwards.
void defaultOutputName(ConversionJob& job, std::string_view selectedMember, std::string_view outputFieldText);

} // namespace brushlight
