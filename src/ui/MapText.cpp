#include "ui/MapText.h"

#include <QFile>

namespace brushlight {

QString mapText(std::string_view text)
{
    // The game draws bytes 128 and up as the same letters in another colour;
    // control characters become "?".
    QString shown;
    shown.reserve(static_cast<qsizetype>(text.size()));
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c & 0x7F);
        shown += (byte < 0x20 && byte != '\n') || byte == 0x7F ? QChar(u'?') : QChar(byte);
    }
    return shown;
}

QString pathText(std::string_view path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string pathBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace brushlight
