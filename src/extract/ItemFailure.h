#pragma once
// The log entry for one resource that could not be extracted: the extraction
// of textures, sky faces and sounds logs a failed item and goes on with the
// next one.

#include <string_view>

namespace brushlight {

class ConversionJob;

// Call from a catch block only: logs the exception being handled as an error
// entry, an ErrorText with its own text, anything else as
// "Internal error while <action> '<name>'.".
void logItemFailure(ConversionJob& job, std::string_view action, std::string_view name);

} // namespace brushlight
