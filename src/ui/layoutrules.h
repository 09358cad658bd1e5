#pragma once

#include <QRect>
#include <QSize>

namespace vorka::layout {

// Where the window's parts go for a client area of the given size. The design
// size is 527 x 421; the strip stays 17 high, the cover and the video fill the
// rest, the download panel keeps its distance from the bottom and the logo keeps
// its centre at the same proportional place.
struct MainLayout
{
    QRect strip, video, cover, coverImage, downloadPanel, logo;
    int minimiseLeft, maximiseLeft, closeLeft;
};

inline constexpr QSize kDesignSize{527, 421};
inline constexpr int kStripHeight = 17;
// The title banner keeps this place and size at every window size.
inline constexpr QRect kBanner{1, 28, 430, 38};

MainLayout mainLayout(QSize client);

// The cover picture inside its control: shrunk to fit keeping its proportions
// (never enlarged), centred, with sizes truncated to whole pixels.
QRect coverPictureRect(QSize picture, QSize control);

} // namespace vorka::layout
