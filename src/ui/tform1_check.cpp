// The pre-show check on the control panel: "Comprobar" swaps the file list for
// the check's result until the panel is closed or the button is pressed again.
#include "ui/tform1.h"

#include "show/media/firstpictures.h"
#include "show/showcheckrunner.h"
#include "show/showvideo.h"
#include "ui/checkreport.h"
#include "ui/controls.h"
#include "ui/looks.h"

#include <QLabel>
#include <QListWidget>

namespace vorka {

namespace {

const QColor kProblemText{150, 0, 0};
// The summary reads at a glance from across the room: a tinted field, dark text.
const QColor kReadyField{214, 240, 214};
const QColor kProblemField{250, 220, 220};

} // namespace

void TForm1::buildCheck()
{
    SpeedButtonComprobar =
        addCommand(Panel5, QStringLiteral("Comprobar"), QRect(124, 1, 80, 17), &TForm1::ComprobarClick,
                   QStringLiteral("Comprobar que los videos, los sonidos y los títulos "
                                  "están listos para el show"));
    SpeedButtonComprobar->setObjectName(QStringLiteral("SpeedButtonComprobar"));
    SpeedButtonComprobar->setAutoRaise(false);
    looks::setColors(SpeedButtonComprobar, looks::buttonFace, Qt::black, false);

    ListBoxComprobar = new QListWidget(Panel5);
    ListBoxComprobar->setObjectName(QStringLiteral("ListBoxComprobar"));
    // The file list's place, but for a line beneath.
    ListBoxComprobar->setGeometry(FileListBox1->geometry().adjusted(0, 0, 0, -19));
    ListBoxComprobar->setSelectionMode(QAbstractItemView::NoSelection);
    // A problem ends with what to do about it: it must be read whole, not
    // scrolled to.
    ListBoxComprobar->setWordWrap(true);
    ListBoxComprobar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBoxComprobar->setResizeMode(QListView::Adjust);
    looks::setColors(ListBoxComprobar, Qt::white, Qt::black, true);
    ListBoxComprobar->hide();

    // Whether every key will show its clip at once: the first pictures are
    // made after the start (and a 4K clip takes seconds).
    LabelImagenes = new QLabel(Panel5);
    LabelImagenes->setObjectName(QStringLiteral("LabelImagenes"));
    const QRect list = ListBoxComprobar->geometry();
    LabelImagenes->setGeometry(list.x() + 2, list.bottom() + 3, list.width() - 2, 15);
    LabelImagenes->setTextFormat(Qt::PlainText);
    LabelImagenes->setFont(looks::tahoma(11));
    looks::setColors(LabelImagenes, {}, looks::silver, false);
    LabelImagenes->hide();
    connect(m_video, &ShowVideoPlayer::firstPicturesChanged, this, &TForm1::showPicturesProgress);
    connect(m_video, &ShowVideoPlayer::ready, this, &TForm1::showPicturesProgress);
    connect(m_video, &ShowVideoPlayer::failed, LabelImagenes, &QLabel::clear);
    showPicturesProgress();

    m_checkRunner = new ShowCheckRunner({}, this);
    connect(m_checkRunner, &ShowCheckRunner::progress, this, &TForm1::showCheckProgress);
    connect(m_checkRunner, &ShowCheckRunner::finished, this, &TForm1::showCheckResults);
    // After Label58Click has hidden the panel: the list is back at the next opening.
    connect(Label58, &ClickLabel::clicked, this, &TForm1::closeCheckView);
}

void TForm1::ComprobarClick()
{
    if (!ListBoxComprobar->isHidden()) {
        closeCheckView();
        return;
    }
    runCheck();
}

void TForm1::runCheck()
{
    const QList<check::MediaFile> files = check::mediaFiles(m_paths);
    showCheckProgress(0, int(files.size()));
    PanelSala->hide();
    ListBoxComprobar->show();
    ListBoxComprobar->raise();
    LabelImagenes->show();
    FileListBox1->hide();
    m_checkRunner->start(files);
}

void TForm1::showCheckProgress(int checked, int total)
{
    ListBoxComprobar->clear();
    ListBoxComprobar->addItem(QStringLiteral("Comprobando… %1 de %2 archivos").arg(checked).arg(total));
}

void TForm1::showCheckResults(const QList<check::FileResult> &results)
{
    const check::Report report{results, checkBannerTitles(m_paths.titlesFile()), venueItems()};
    const QStringList lines = report.lines();
    const int problems = report.problems();
    ListBoxComprobar->clear();
    for (int i = 0; i < lines.size(); ++i) {
        auto *item = new QListWidgetItem(lines.at(i), ListBoxComprobar);
        if (i == 0)
            item->setBackground(problems > 0 ? kProblemField : kReadyField);
        // The summary and the problems under it.
        if (problems > 0 && i <= problems)
            item->setForeground(kProblemText);
    }
}

void TForm1::closeCheckView()
{
    m_checkRunner->cancel();
    if (ListBoxComprobar->isHidden())
        return;
    FileListBox1->show();
    ListBoxComprobar->hide();
    LabelImagenes->hide();
}

void TForm1::showPicturesProgress()
{
    QString line;
    if (ShowVideoPlayer::instantCuesEnabled()) {
        if (const FirstPictureCache *pictures = m_video->firstPictures()) {
            const FirstPictureCache::Progress p = pictures->progress();
            line = check::picturesLine(p.made, p.files, pictures->isBusy());
        } else {
            line = check::picturesLine(0, 0, !m_video->isReady());
        }
    }
    LabelImagenes->setText(line);
}

void TForm1::contentFolderChanged()
{
    // What a batch fetched is listed at once, and a check on screen says
    // what the folder holds now, not what was missing before.
    FileListBox1->reload();
    if (!ListBoxComprobar->isHidden())
        runCheck();
}

} // namespace vorka
