/*
 * Sorts the exception being handled by type to choose the log text for a failed item.
 */
#include "extract/ItemFailure.h"

#include "base/ErrorText.h"
#include "job/ConversionJob.h"

namespace brushlight {

void logItemFailure(ConversionJob& job, std::string_view action, std::string_view name)
{
    try {
        // Rethrows the caller's current exception; with none active, this would end the program
        // through std::terminate.
        throw;
    } catch (const ErrorText& error) {
        job.log.beginEntry(kError).appendText(error.text());
    } catch (...) {
        job.log.beginEntry(kError)
            .appendText("Internal error while ")
            .appendText(action)
            .appendText(" '")
            .appendText(name)
            .appendText("'.");
    }
}

} // namespace brushlight
