#pragma once
// Helpers of the desktop program's tests: a folder with the built-in sample
// archive, and a settings store of its own in that folder.

#include "support/SampleArchive.h"
#include "support/TempFiles.h"

#include <QSettings>

#include <memory>

namespace brushlight::test {

struct UiFixture {
    UiFixture()
    {
        writeFile(samplePak(), buildSampleArchive());
    }
    std::string samplePak() const { return dir.file("sample.pak"); }
    // A fresh store in the folder (the first run).
    std::unique_ptr<QSettings> settings(const char* name = "settings.ini") const
    {
        return std::make_unique<QSettings>(QString::fromStdString(dir.file(name)), QSettings::IniFormat);
    }

    TempDir dir;
};

} // namespace brushlight::test
