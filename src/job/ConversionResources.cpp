/*
 * Defines the constructor and destructor where PakArchive is a complete type, as unique_ptr needs
 * to delete one.
 */
#include "job/ConversionResources.h"

#include "input/PakArchive.h"

namespace brushlight {

ConversionResources::ConversionResources() = default;
ConversionResources::~ConversionResources() = default;

} // namespace brushlight
