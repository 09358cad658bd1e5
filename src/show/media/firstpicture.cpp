/*
 * Packs 32-bit pixels into a full-size brightness plane and two half-size colour planes, and
 * unpacks them for drawing. Both directions derive the plane widths from the picture's size alone,
 * so the planes carry no row padding and must keep matching that size. The placement function is
 * independent of the pixel format and works on sizes only.
 */
#include "show/media/firstpicture.h"

#include <algorithm>

namespace vorka {

namespace {

// Full-range BT.601 both ways, in 16.16 fixed point: a picture survives the
// round trip to within rounding, and the colours are the video's own.
inline uchar clampByte(int v) { return uchar(std::clamp(v, 0, 255)); }

} // namespace

// The stride is in bytes and may exceed four times the width; padding at the end of source rows is
// skipped, not stored.
FirstPicture FirstPicture::fromBgrx(const uchar *pixels, QSize size, qsizetype stride)
{
    FirstPicture p;
    p.size = size;
    const int w = size.width(), h = size.height();
    const QSize c = p.chromaSize();
    p.y.resize(qsizetype(w) * h);
    p.cb.resize(qsizetype(c.width()) * c.height());
    p.cr.resize(p.cb.size());
    auto *y = reinterpret_cast<uchar *>(p.y.data());
    auto *cb = reinterpret_cast<uchar *>(p.cb.data());
    auto *cr = reinterpret_cast<uchar *>(p.cr.data());

    for (int row = 0; row < h; ++row) {
        const uchar *in = pixels + row * stride;
        uchar *out = y + qsizetype(row) * w;
        // The weights add up to 65536, so white gives exactly 255 and no clamp is needed; 32768
        // rounds to nearest.
        for (int x = 0; x < w; ++x, in += 4)
            out[x] = uchar((19595 * in[2] + 38470 * in[1] + 7471 * in[0] + 32768) >> 16);
    }
    // Each colour sample is the mean of the pixels it covers.
    for (int cy = 0; cy < c.height(); ++cy) {
        // At an odd edge the last sample covers a single row or column: with h = 5, cy = 2 leaves
        // min(2, 1) = 1.
        const int rows = std::min(2, h - 2 * cy);
        for (int cx = 0; cx < c.width(); ++cx) {
            const int cols = std::min(2, w - 2 * cx);
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < rows; ++dy) {
                const uchar *px = pixels + (2 * cy + dy) * stride + 8 * qsizetype(cx);
                for (int dx = 0; dx < cols; ++dx, px += 4) {
                    b += px[0];
                    g += px[1];
                    r += px[2];
                }
            }
            const int n = rows * cols;
            r /= n;
            g /= n;
            b /= n;
            const qsizetype i = qsizetype(cy) * c.width() + cx;
            // Each set of weights sums to zero, so any grey lands on 128. Pure blue reaches 128 +
            // 128 = 256, hence the clamp.
            cb[i] = clampByte(((-11059 * r - 21709 * g + 32768 * b + 32768) >> 16) + 128);
            cr[i] = clampByte(((32768 * r - 27439 * g - 5329 * b + 32768) >> 16) + 128);
        }
    }
    return p;
}

QImage FirstPicture::toImage() const
{
    QImage image(size, QImage::Format_RGB32);
    // An empty size or a failed allocation gives a null image, which the caller receives as it is.
    if (image.isNull())
        return image;
    const int w = size.width();
    const int cw = chromaSize().width();
    const auto *py = reinterpret_cast<const uchar *>(y.constData());
    const auto *pcb = reinterpret_cast<const uchar *>(cb.constData());
    const auto *pcr = reinterpret_cast<const uchar *>(cr.constData());
    for (int row = 0; row < size.height(); ++row) {
        auto *out = reinterpret_cast<quint32 *>(image.scanLine(row));
        const uchar *ly = py + qsizetype(row) * w;
        const uchar *lcb = pcb + qsizetype(row / 2) * cw;
        const uchar *lcr = pcr + qsizetype(row / 2) * cw;
        for (int x = 0; x < w; x += 2) {
            // One colour sample for two pixels across.
            const int u = lcb[x / 2] - 128, v = lcr[x / 2] - 128;
            // A solid blue block is stored as Y 29, Cb 255, Cr 107; here u = 127 and v = -21 give
            // dr = -29, dg = 29, db = 225, so it returns as 0, 0, 254.
            const int dr = (91881 * v + 32768) >> 16;
            const int dg = (22554 * u + 46802 * v + 32768) >> 16;
            const int db = (116130 * u + 32768) >> 16;
            // The bound keeps the last pair of an odd width from writing past the row.
            for (int k = x; k < std::min(x + 2, w); ++k) {
                const int luma = ly[k];
                out[k] = 0xFF000000u | uint(clampByte(luma + dr)) << 16 | uint(clampByte(luma - dg)) << 8
                         | clampByte(luma + db);
            }
        }
    }
    return image;
}

QRect fittedRect(QSize picture, QSize area)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    // Smaller pictures are enlarged too. 1920x1080 in 1280x1024 becomes 1280x720, placed at 0,
    // 152.
    const QSize fitted = picture.scaled(area, Qt::KeepAspectRatio);
    return {(area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2, fitted.width(),
            fitted.height()};
}

} // namespace vorka
