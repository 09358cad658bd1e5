#pragma once

#include <QObject>

namespace vorka {

class CoverHandOver;
class TForm1;

// The show's logic wired to the window's controls: the running order and
// its position in the playlist box (a row the host selects there is where
// the show goes on), the banner's caption and visibility on Panel4, the
// pointer hidden over the still video, and the reveal: the cover and logo
// give way, the window comes forward onto the show's screen, maximised, and
// the cover leaves once the video is drawn at that size.
class ShowWiring : public QObject
{
public:
    // Wires what exists; the window's show control, players and screens
    // must be made first.
    explicit ShowWiring(TForm1 &form);

    // The video area changed size: the cover waits for a frame at the new one.
    void videoResized();

private:
    void reveal();
    void showBannerCaption(const QString &caption);

    TForm1 &f;
    CoverHandOver *m_coverHandOver = nullptr;
};

} // namespace vorka
