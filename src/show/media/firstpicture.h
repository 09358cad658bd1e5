#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>

namespace vorka {

// The first picture of a clip, decoded ahead so that a move can show it the
// moment its key is pressed. Kept at the size it will be shown at, and
// compact: 8-bit Y, Cb and Cr planes with the colour planes at half size, as
// the video itself stores them (a 1920x1080 picture takes 3 MiB, not 8).
struct FirstPicture
{
    QSize size;
    QByteArray y, cb, cr;

    QSize chromaSize() const { return {(size.width() + 1) / 2, (size.height() + 1) / 2}; }
    qsizetype bytes() const { return y.size() + cb.size() + cr.size(); }

    // From 32-bit pixels laid out blue, green, red, padding in memory.
    static FirstPicture fromBgrx(const uchar *pixels, QSize size, qsizetype stride);
    // Back to pixels, ready to be drawn.
    QImage toImage() const;
};

using FirstPicturePtr = std::shared_ptr<const FirstPicture>;

// Where a picture of `picture` size lands in an area of `area` size: scaled to
// fit whole, proportions kept, centred. The video player places its frames the
// same way, so the live picture takes over without a jump.
QRect fittedRect(QSize picture, QSize area);

} // namespace vorka
