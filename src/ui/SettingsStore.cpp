/*
 * Copies the user's choices between a ConversionJob and a QSettings store. Both directions walk
 * the same table of file names and the same option table, so a row added there is loaded and saved
 * alike; the web page flag, clusters, scale and gamma are handled one by one under names that must
 * match in both functions. Loading checks each value by itself and leaves the job's field alone
 * when the value is missing or refused.
 */
#include "ui/SettingsStore.h"

#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "job/OptionTable.h"
#include "ui/ShownText.h"

#include <QSettings>

#include <cstdio>

namespace brushlight {

namespace {

// Links a stored name to the job's string field through a member pointer. The limit counts bytes
// in the local file name encoding, not characters.
struct FileValue {
    const char* name;
    std::string ConversionJob::*field;
    std::size_t limit; // the longest text the job keeps
};

constexpr FileValue kFileValues[] = {
    {"InputFileName", &ConversionJob::inputFileName, 259},
    {"OutputFileName", &ConversionJob::outputFileName, 259},
    {"PrimaryPack", &ConversionJob::primaryPackName, 259},
    {"MRUBsp", &ConversionJob::mruBsp, 63},
};

// The stored text of a value, cut to 20 bytes as the number values are read;
// empty when the value is missing.
std::string numberText(QSettings& store, const char* name)
{
    return store.value(name).toString().toUtf8().left(20).toStdString();
}

// Gives at most six significant digits, so the float 0.1 is stored as "0.1" and not as
// 0.100000001.
QString formatG(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return QString::fromLatin1(text);
}

} // namespace

void loadSettings(ConversionJob& job, QSettings& store)
{
    for (const FileValue& value : kFileValues) {
        if (!store.contains(value.name))
            continue;
        // A text longer than the job keeps is ignored, as the store refuses it.
        const std::string text = pathBytes(store.value(value.name).toString());
        // A path of 259 bytes is taken and one of 260 leaves the field as it was; it is never cut,
        // since a shortened path would name another file.
        if (text.size() <= value.limit)
            job.*(value.field) = text;
    }
    for (const OptionRow& row : optionTable()) {
        if (store.contains(row.name))
            job.*(row.flag) = store.value(row.name).toInt() != 0;
    }
    if (store.contains("WebPage"))
        job.doWebPage = store.value("WebPage").toInt() != 0;
    if (const std::int32_t clusters = leadingInt(numberText(store, "Clusters").c_str()); clusters > 0)
        job.clusters = clusters;
    for (const auto& [name, field] : {std::pair{"Scale", &ConversionJob::scale}, std::pair{"Gamma", &ConversionJob::gamma}}) {
        const std::string text = numberText(store, name);
        const auto number = static_cast<float>(leadingFloat(text.c_str()));
        // Zero counts only if the text begins with '0'. "0.0" sets the field to zero, while an
        // empty text that reads as zero keeps the default.
        if (number != 0 || text.rfind('0', 0) == 0)
            job.*field = number;
    }
}

void saveSettings(const ConversionJob& job, QSettings& store)
{
    for (const FileValue& value : kFileValues)
        store.setValue(value.name, pathText(job.*(value.field)));
    for (const OptionRow& row : optionTable())
        store.setValue(row.name, job.*(row.flag) ? 1 : 0);
    store.setValue("WebPage", job.doWebPage ? 1 : 0);
    store.setValue("Clusters", QString::number(job.clusters));
    store.setValue("Scale", formatG(job.scale));
    store.setValue("Gamma", formatG(job.gamma));
    store.sync();
}

} // namespace brushlight
