#include "cli/TerminalText.h"

namespace brushlight {

std::string terminalText(std::string_view text)
{
    std::string safe(text);
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F)
            c = '?';
    }
    return safe;
}

} // namespace brushlight
