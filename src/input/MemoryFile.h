#pragma once
// MemoryFile: an InputFile over bytes held in memory (fixtures, fuzzing, data
// already read from elsewhere).

#include "input/InputFile.h"

#include <string>

namespace brushlight {

class MemoryFile final : public InputFile {
public:
    MemoryFile(std::string name, std::string bytes);

    std::int32_t read(void* buffer, std::int32_t count) override;
    std::int32_t seek(std::int32_t offset, int origin) override;
    std::int32_t size() override;

private:
    std::string bytes_;
    std::int32_t position_ = 0;
};

} // namespace brushlight
