#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace vorka {

// A picture as shown: the decoded image, and the picture's own size, which
// decides how it is fitted (the image may have been decoded smaller).
struct Picture
{
    QImage image;
    QSize size;
};

// Decodes the file with the decoder of `format` alone ("png", "jpeg"...); a
// null image when it cannot. Only that format's plugin is loaded, if it needs
// one: left to find the decoder itself, Qt loads every picture plugin
// installed, a dozen libraries, which at start-up delays the first paint.
QImage readImage(const QString &path, const QByteArray &format);

// Loads a picture with the decoder its file name's extension names (jpg/jpeg,
// png, bmp, tif/tiff, ico), decoded no larger than `largest` needs (keeping its
// proportions), so a huge photo costs no more memory than the screen shows. An
// unknown extension or undecodable content throws vorka::Error with a Spanish
// text naming the file, so a wrong file never replaces the picture on show.
Picture loadPicture(const QString &path, QSize largest);

// The largest picture any screen can show: a cover never needs more.
QSize largestScreenSize();

} // namespace vorka
