/*
 * Converts between the core's byte strings and Qt's text, with separate routes for map text and
 * for file names.
 */
#include "ui/ShownText.h"

#include "base/MapText.h"

#include <QFile>

namespace brushlight {

QString mapText(std::string_view text)
{
    return QString::fromStdString(decodeMapText(text));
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
