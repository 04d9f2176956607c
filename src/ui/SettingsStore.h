#pragma once
// The user's choices kept between runs in the per-user settings store,
// QSettings("Tessaline", "Brushlight"): the four file names, one 0/1 number
// per option flag, and the cluster count, scale and gamma as text. Loaded once
// before the main dialog opens, saved when "Go" gets past its checks and the
// overwrite question. Problems with the store are never reported.

class QSettings;

namespace brushlight {

class ConversionJob;

// Missing values (a first run) leave the job's defaults.
void loadSettings(ConversionJob& job, QSettings& store);
void saveSettings(const ConversionJob& job, QSettings& store);

} // namespace brushlight
