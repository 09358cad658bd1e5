#pragma once

#include <QImage>
#include <QString>

namespace vorka {

// Loads a picture with the decoder its file name's extension names (jpg/jpeg,
// png, bmp, tif/tiff, ico). An unknown extension or undecodable content throws
// vorka::Error, so a wrong file never replaces the picture on show.
QImage loadPicture(const QString &path);

} // namespace vorka
