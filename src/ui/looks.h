#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>

class QWidget;

namespace vorka::looks {

inline constexpr int kTooltipDuration = 8000;

// Colours of the show. The desktop's system colours are fixed here so the
// window looks the same on every machine and on a projector.
inline const QColor windowBackground{0, 0, 0};
inline const QColor stripText{164, 164, 164};
inline const QColor scrollBar{200, 200, 200};
inline const QColor bannerBackground{0, 14, 28};
inline const QColor medGray{160, 160, 164};
inline const QColor silver{192, 192, 192};
inline const QColor buttonFace{240, 240, 240};
inline const QColor aqua{0, 255, 255};
inline const QColor darkShadow{105, 105, 105};
inline const QColor inactiveBorder{244, 247, 252};
inline const QColor disabledText{160, 160, 160};

// Tahoma at the given character height in pixels; the font ships with Windows
// and, on Debian, with the fonts-wine package, which is loaded from its folder.
QFont tahoma(int pixelHeight, bool bold = false);
// Looks up the font tahoma() gives, once (adding fonts-wine's files where the
// system lacks it). Thread-safe: a worker may do it while the window is built.
void prepareFont();
// The title banner's caption: one line, cut off where it is wider than the banner.
QFont bannerFont();

// The program's icon at one of its drawn sizes: 16, 32, 48, 64, 128 or 256.
QPixmap programIconPixmap(int size);
QIcon programIcon();
QImage builtInCover();
QString publisherName();

void setColors(QWidget *w, const QColor &background, const QColor &text, bool fill);

// Text fields, text areas and lists look as such controls do by default (dark
// text on the light field colour, the selection highlighted), whatever colours
// the window around them has; background and text, when given, replace the
// field's own.
void setFieldColors(QWidget *w, const QColor &background = {}, const QColor &text = {});
void applyTooltipLooks();

} // namespace vorka::looks
