#include "ui/showwiring.h"

#include "show/showcontrol.h"
#include "show/showvideo.h"
#include "ui/bannerfit.h"
#include "ui/controls.h"
#include "ui/coverhandover.h"
#include "ui/idlepointer.h"
#include "ui/showscreens.h"
#include "ui/tform1.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace vorka {

ShowWiring::ShowWiring(TForm1 &form)
    : QObject(&form),
      f(form)
{
    connect(f.m_idlePointer, &IdlePointer::hiddenChanged, this, [this](bool hidden) {
        if (hidden)
            f.WindowsMediaPlayer1->setCursor(Qt::BlankCursor);
        else
            f.WindowsMediaPlayer1->unsetCursor();
    });

    // The cover gives way once the video is drawn at the maximised size, so
    // the reveal never shows an empty video area.
    m_coverHandOver = new CoverHandOver(this);
    connect(m_coverHandOver, &CoverHandOver::coverMayGo, f.Panel2, &QWidget::hide);
    connect(f.m_video, &ShowVideoPlayer::frameRendered, this, [this] {
        // Only a frame drawn at the video area's present size will do.
        if (f.m_video->lastFrameSize() == f.WindowsMediaPlayer1->size() * f.WindowsMediaPlayer1->devicePixelRatio())
            m_coverHandOver->videoFrameShown();
    });
    connect(f.m_show, &ShowControl::revealed, this, &ShowWiring::reveal);

    connect(&f.m_banner, &TitleBanner::captionChanged, this, &ShowWiring::showBannerCaption);
    connect(&f.m_banner, &TitleBanner::shownChanged, f.Panel4, &QWidget::setVisible);
    connect(&f.m_playlist, &Playlist::entriesChanged, this, [this](const QStringList &entries) {
        f.ListBox1->clear();
        f.ListBox1->addItems(entries);
    });
    connect(&f.m_playlist, &Playlist::positionChanged, this, [this](int position) {
        f.ListBox1->setCurrentRow(position);
        if (position < 0)
            f.ListBox1->clearSelection();
    });
    // The list is the position's control too: a row the host selects in it
    // (with the arrow keys once it has the focus) is where the show goes on
    // from. Only the selection counts: the list makes its first row current,
    // unselected, as soon as it gets the focus, and that must not move the show.
    connect(f.ListBox1, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem *> selected = f.ListBox1->selectedItems();
        if (!selected.isEmpty())
            f.m_playlist.setPosition(f.ListBox1->row(selected.first()));
    });
}

void ShowWiring::videoResized() { m_coverHandOver->videoResized(); }

void ShowWiring::reveal()
{
    f.Panel17->hide();
    f.m_idlePointer->start();
    f.raise();
    f.activateWindow();
    // A host typing a title (or a path) while the show comes on keeps
    // typing: taking the focus to the anchor would turn the next letters
    // into commands ("a" moving the show back).
    if (!f.isTypingInPanel())
        f.Button1->setFocus();
    m_coverHandOver->start(f.m_video->hasPicture() && f.Panel2->isVisible());
    // From now on the pictures are for the size the window really has.
    f.m_video->setPictureArea({});
    // Onto the show's screen first: maximising fills the window's own.
    f.m_screens->showStarts();
    f.SpeedButton12->click();
}

void ShowWiring::showBannerCaption(const QString &caption)
{
    // A title that fits keeps the banner's font; only a wider one changes.
    const BannerFit::Shown shown = BannerFit().fit(caption);
    f.Panel4->setFont(shown.font);
    f.Panel4->setText(shown.text);
}

} // namespace vorka
