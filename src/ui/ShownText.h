#pragma once
// Map text (titles, messages, entity values) as the dialogs show it. Maps are
// written in the game's character set, not UTF-8; the result is always shown
// as plain text, never as markup.

#include <QString>

#include <string_view>

namespace brushlight {

QString mapText(std::string_view text);

// A file path or archive member name, in the local file name encoding.
QString pathText(std::string_view path);
// The reverse, for the core's std::string fields.
std::string pathBytes(const QString& path);

} // namespace brushlight
