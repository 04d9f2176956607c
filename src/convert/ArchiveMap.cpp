/*
 * Loads one archive member as a MapModel, turning an exception of any kind into a shown message
 * and a null result, and works out which lumps a job needs from its options.
 */
#include "convert/ArchiveMap.h"

#include "base/ErrorText.h"
#include "input/PakArchive.h"
#include "input/PakMemberFile.h"
#include "job/ConversionJob.h"
#include "job/UserInterface.h"
#include "model/MapModel.h"

#include <string>

namespace brushlight {

std::unique_ptr<MapModel> openArchiveMap(ConversionJob& job, UserInterface& ui, std::string_view memberName,
                                         std::uint32_t lumpMask)
{
    try {
        std::string name(memberName);
        if (!job.inputPack)
            throwError("Can't open file '%s'", name.c_str());
        PakMemberFile file(*job.inputPack, name);
        return std::make_unique<MapModel>(file, lumpMask);
    } catch (const ErrorText& error) {
        ui.showMessage(error.what(), MessageStyle::Error);
    } catch (...) {
        ui.showMessage(nullptr, MessageStyle::Error);
    }
    return nullptr;
}

std::uint32_t conversionLumpMask(const ConversionJob& job)
{
    // Lighting is added to either base mask when X3D or glTF is written: with visibility off and
    // doX3d set, the result is geometry plus lighting.
    return (job.doVisibility ? kBspMaskFull : kBspMaskGeometry) | (job.doX3d || job.writesGlb() ? kBspMaskLighting : 0);
}

} // namespace brushlight
