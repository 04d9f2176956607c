#pragma once
// Staged files that a killed run left behind ("NAME.tmpXXXXXX", see
// StagedFile.h) are removed by the next run that writes into their folder:
// each folder once per run, before the run's first file there, with an Info
// line for each file removed.

#include <set>
#include <string>

namespace brushlight {

class ConversionJob;
class MessageLog;

// Removes the stale staged files of folder, logging each.
void removeStaleStagedFiles(const std::string& folder, MessageLog& log);

// As above, once for each folder (an empty name is the current folder):
// swept remembers the folders done.
void removeStaleStagedFilesOnce(std::set<std::string>& swept, const std::string& folder, MessageLog& log);

// As above, once per job for each folder (the job remembers the folders).
void removeStaleStagedFilesOnce(ConversionJob& job, const std::string& folder);

} // namespace brushlight
