#include "ui/tform1.h"

#include "app/error.h"
#include "app/venue.h"
#include "app/firstshow.h"
#include "platform/threads.h"
#include "ui/downloadpanel.h"
#include "ui/downloadwiring.h"
#include "platform/desktop.h"
#include "show/mpvsoundplayer.h"
#include "show/showvideo.h"
#include "show/showcontrol.h"
#include "show/soundcues.h"
#include "show/soundoutput.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/coverpreload.h"
#include "ui/idlepointer.h"
#include "ui/keyrouting.h"
#include "ui/layoutrules.h"
#include "ui/looks.h"
#include "ui/showscreens.h"
#include "ui/showwiring.h"
#include "ui/windowinput.h"
#include "ui/picture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

vorka::TForm1 *Form1 = nullptr;

// Resources compiled into a static library must be registered by hand.
static void initResources() { Q_INIT_RESOURCE(vorka); }

namespace vorka {

TForm1::TForm1(FormSetup setup, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_paths(setup.paths),
      m_dialogs(setup.dialogs),
      m_titlesEditor(m_paths.titlesFile())
{
    Form1 = this;
    initResources();
    // Decoded and looked up while the window is built; the first paint shows them.
    m_coverPreload = std::make_unique<CoverPreload>(FirstShow(m_paths).coverPath(), largestScreenSize());
    m_fontLookup = std::make_unique<CreationThread>(QStringLiteral("vorka-font"), looks::prepareFont, [] {});
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<QtDialogs>();
        m_dialogs = m_ownDialogs.get();
    }
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("VORKA"));
    // A click on the strip, a window button, the cover or a panel's free area
    // must leave the focus where it is: on Button1 Enter and Space mean next.
    // Only the controls that take typed characters take the focus by a click.
    setFocusPolicy(Qt::NoFocus);
    resize(layout::kDesignSize);

    // Only the video area and the panels over it need windows of their own;
    // the toolkit would give one to every control beside them too, each made,
    // exposed and flushed apart before the first picture is whole.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    // Children are created bottom to top: later ones cover earlier ones.
    ListBox2 = named(new QListWidget(this), "ListBox2", QRect(64, 379, 346, 97));
    ListBox2->hide();
    buildTitleStrip();
    ListBox1 = named(new QListWidget(this), "ListBox1", QRect(30, 80, 425, 86));
    Button1 = named(new QPushButton(QStringLiteral("Button1"), this), "Button1", QRect(169, 192, 75, 25));
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    // The video is drawn by a thread of its own into a native window here, so
    // this area and every panel that lies over it are native windows too,
    // stacked in the order they are made.
    WindowsMediaPlayer1 = new QWidget(this);
    WindowsMediaPlayer1->setObjectName(QStringLiteral("WindowsMediaPlayer1"));
    WindowsMediaPlayer1->setAttribute(Qt::WA_NativeWindow);
    // Not opaque: its background is painted although the video surface
    // covers it, as that paint first touches the window's buffer there after
    // a resize. Without it, the first picture drawn over the video after the
    // reveal took about 30 ms on the key instead of 3.
    m_video = new ShowVideoPlayer(this);
    // The pointer hides over the video, not over the strip or a panel.
    WindowsMediaPlayer1->setMouseTracking(true);
    m_idlePointer = new IdlePointer(this);
    buildCoverAndLogo();
    // The rest of the children come in completeWindow().

    MediaPlayer1 = new MpvSoundPlayer(this);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));

    for (QWidget *overlay :
         {static_cast<QWidget *>(Panel2), static_cast<QWidget *>(Panel4), static_cast<QWidget *>(Panel17)})
        overlay->setAttribute(Qt::WA_NativeWindow);

    m_show = new ShowControl(m_playlist, m_titles, m_banner, *m_video, this);
    m_cues = new SoundCues(m_banner, *MediaPlayer1, this);
    m_screens = new ShowScreens(
        this, [this] { return presenterState(); }, this);
    m_screens->setChosen(venue::readChoice(m_paths.screenSetting()));
    m_screens->setPresenterViewWanted(venue::readPresenterView(m_paths.presenterSetting()));
    m_sound = new SoundOutputs(m_video, MediaPlayer1, this);
    m_sound->choose(venue::readChoice(m_paths.soundSetting()));
    setBoxScreen([this] { return m_screens ? m_screens->hostScreen() : nullptr; });
    m_fetchTimeouts = setup.fetchTimeouts;

    m_showWiring = new ShowWiring(*this);

    applyLooks();
    // The version ends at the logo's right edge, measured in its own font.
    Label22->adjustSize();
    Label22->move(73 - Label22->width(), 24);
    layoutForSize(size());

    // The first-run check counts from the window's creation.
    Timer4 = new QTimer(this);
    Timer4->setObjectName(QStringLiteral("Timer4"));
    Timer4->setSingleShot(true);
    Timer4->setInterval(500);
    connect(Timer4, &QTimer::timeout, this, &TForm1::Timer4Timer);
    Timer4->start();

    m_input = std::make_unique<WindowInput>(*this, [this] {
        if (m_batches)
            m_batches->cancel();
    });
    // A control hidden while it holds the focus (a panel closed, the titles
    // editor saved, the check's results put away, a download's panel over
    // them) would hand the focus on to its neighbour, often the covered
    // playlist: keys would then type into a hidden list or move the show
    // silently. The focus goes back to the anchor, where keys are commands.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (old && old != Button1 && old->window() == this && !old->isVisible() && now != Button1
            && (!now || now->window() == this))
            Button1->setFocus(Qt::OtherFocusReason);
    });
}

void TForm1::completeWindow()
{
    if (m_complete)
        return;
    m_complete = true;
    // Made after everything shown at start, so stacked above it, as before.
    Memo1 = named(new QPlainTextEdit(this), "Memo1", QRect(83, 376, 281, 89));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->hide();
    buildControlPanel();
    m_downloadPanel = std::make_unique<DownloadPanel>(*this, m_input->batchHold());
    for (QWidget *overlay : {static_cast<QWidget *>(Panel5), static_cast<QWidget *>(Panel3)})
        overlay->setAttribute(Qt::WA_NativeWindow);
    setUpDownloads(m_fetchTimeouts);
    applyPanelLooks();
    layoutForSize(size());
    Panel3->move(Panel3->x(), 202);
    FormCreate();

    if (m_formShowPending) {
        m_formShowPending = false;
        FormShow();
    }
    m_input->releaseEarlyInput();
}

TForm1::~TForm1()
{
    setBoxScreen({});
    m_input.reset();
    if (Form1 == this)
        Form1 = nullptr;
}

SpeedButton *TForm1::addCommand(QWidget *parent, const QString &caption, QRect geometry, void (TForm1::*handler)(),
                                const QString &tip)
{
    auto *button = new SpeedButton(caption, parent);
    button->setGeometry(geometry);
    if (!tip.isEmpty()) {
        button->setToolTip(tip);
        button->setToolTipDuration(looks::kTooltipDuration);
    }
    connect(button, &QToolButton::clicked, this, handler);
    m_commandButtons.push_back(button);
    return button;
}

void TForm1::buildTitleStrip()
{
    Panel1 = makePanel(this, "Panel1", QRect(0, 0, width(), layout::kStripHeight), false);
    Label1 = named(new QLabel(QStringLiteral("VORKA"), Panel1), "Label1", QRect(4, 0, 44, 17));
    // A label must not start a window drag: it keeps its own clicks.
    Label1->setAttribute(Qt::WA_NoMousePropagation);

    auto strip = [this](const char *name, const QString &caption, QRect g, void (TForm1::*h)(),
                        const QString &tip = {}) {
        auto *b = addCommand(Panel1, caption, g, h, tip);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    SpeedButton2 = strip("SpeedButton2", QStringLiteral("&a"), QRect(52, -3, 21, 21), &TForm1::SpeedButton2Click,
                         QStringLiteral("Anterior (Tecla A)"));
    SpeedButton1 = strip("SpeedButton1", QStringLiteral("&s"), QRect(75, -3, 21, 21), &TForm1::SpeedButton1Click,
                         QStringLiteral("Siguiente (Tecla S)"));
    SpeedButton5 = strip("SpeedButton5", QStringLiteral("&d"), QRect(102, -3, 21, 21), &TForm1::SpeedButton5Click,
                         QStringLiteral("Detener (Tecla D)"));
    SpeedButton6 = strip("SpeedButton6", QStringLiteral("&p"), QRect(125, -3, 21, 21), &TForm1::SpeedButton6Click,
                         QStringLiteral("Pausa (Tecla P)"));
    SpeedButton6->hide();
    SpeedButton25 = strip("SpeedButton25", QStringLiteral("&t"), QRect(186, -3, 23, 22), &TForm1::SpeedButton25Click,
                          QStringLiteral("Tablero de control (Tecla T)"));
    SpeedButton3 = strip("SpeedButton3", QStringLiteral("&e"), QRect(300, -3, 21, 21), &TForm1::SpeedButton3Click,
                         QStringLiteral("Exit, salir. (Tecla E)"));
    SpeedButton8 = strip("SpeedButton8", QStringLiteral("_"), QRect(470, -14, 23, 26), &TForm1::SpeedButton8Click,
                         QStringLiteral("Minimizar"));
    SpeedButton12 = strip("SpeedButton12", QStringLiteral("□\t"), QRect(488, -10, 23, 26), &TForm1::SpeedButton12Click,
                          QStringLiteral("Maximizar"));
    SpeedButton4 = strip("SpeedButton4", QStringLiteral("X"), QRect(505, -5, 23, 23), &TForm1::SpeedButton4Click,
                         QStringLiteral("Cerrar"));

    // The jump and cue buttons lie below the strip: never seen, there only for their keys.
    const std::array<std::pair<const char *, SpeedButton **>, 10> jumps = {{
        {"SpeedButton14", &SpeedButton14},
        {"SpeedButton15", &SpeedButton15},
        {"SpeedButton16", &SpeedButton16},
        {"SpeedButton17", &SpeedButton17},
        {"SpeedButton19", &SpeedButton19},
        {"SpeedButton20", &SpeedButton20},
        {"SpeedButton21", &SpeedButton21},
        {"SpeedButton22", &SpeedButton22},
        {"SpeedButton23", &SpeedButton23},
        {"SpeedButton24", &SpeedButton24},
    }};
    const std::array<int, 10> jumpX = {59, 72, 85, 98, 114, 138, 151, 165, 178, 191};
    for (int k = 1; k <= 10; ++k) {
        const QString caption = QStringLiteral("&%1").arg(k % 10);
        auto *b = new SpeedButton(caption, Panel1);
        b->setObjectName(QLatin1String(jumps[k - 1].first));
        b->setGeometry(jumpX[k - 1], 17, 15, 20);
        const int edita = 2 * k - 1;
        connect(b, &QToolButton::clicked, this, [this, edita] { playTest(edita); });
        m_commandButtons.push_back(b);
        *jumps[k - 1].second = b;
    }
    SpeedButton13 = strip("SpeedButton13", QStringLiteral("&z"), QRect(44, 41, 23, 22), &TForm1::SpeedButton13Click);
    SpeedButton9 = strip("SpeedButton9", QStringLiteral("&f"), QRect(73, 41, 23, 22), &TForm1::SpeedButton9Click);
    SpeedButton10 = strip("SpeedButton10", QStringLiteral("&g"), QRect(102, 41, 23, 22), &TForm1::SpeedButton10Click);
    SpeedButton11 = strip("SpeedButton11", QStringLiteral("&r"), QRect(131, 41, 23, 22), &TForm1::SpeedButton11Click);
    SpeedButton7 = strip("SpeedButton7", QStringLiteral("F"), QRect(341, 21, 23, 27), &TForm1::SpeedButton7Click);
}

void TForm1::buildCoverAndLogo()
{
    Panel2 = makePanel(this, "Panel2", QRect(1, 17, 527, 404), false);
    // The picture seldom fills the cover; around it the window's colour, never
    // the playlist and the focus anchor that lie beneath (a maximised window,
    // the reveal and a download all show the cover larger than its picture).
    looks::setColors(Panel2, looks::windowBackground, {}, true);
    Image1 = named(new PictureBox(Panel2), "Image1", QRect(5, 2, 521, 393));
    const Picture cover = m_coverPreload->first();
    Image1->setImage(cover.image, cover.size);

    Panel4 = named(new QLabel(this), "Panel4", layout::kBanner);
    Panel4->setAlignment(Qt::AlignCenter);
    // The titles come from a file the host or the content server wrote: shown
    // as the characters they are, never as markup (an <img> would even open
    // whatever file it names, on the UI thread, in the middle of the show).
    Panel4->setTextFormat(Qt::PlainText);
    Panel4->setAutoFillBackground(true);
    Panel4->hide();

    Panel17 = makePanel(this, "Panel17", QRect(449, 362, 80, 58), false);
    Image14 = named(new QLabel(Panel17), "Image14", QRect(5, 12, 34, 33));
    Image14->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image14->setPixmap(looks::programIconPixmap(32));
    Label22 =
        named(new QLabel(QStringLiteral("V") + QLatin1String(kVersion), Panel17), "Label22", QRect(45, 24, 28, 13));
    Label22->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label29 = named(new QLabel(looks::publisherName(), Panel17), "Label29", QRect(8, 43, 65, 13));
    Label29->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TForm1::layoutForSize(QSize client)
{
    const layout::MainLayout l = layout::mainLayout(client);
    Panel1->setGeometry(l.strip);
    SpeedButton8->move(l.minimiseLeft, SpeedButton8->y());
    SpeedButton12->move(l.maximiseLeft, SpeedButton12->y());
    SpeedButton4->move(l.closeLeft, SpeedButton4->y());
    WindowsMediaPlayer1->setGeometry(l.video);
    Panel2->setGeometry(l.cover);
    Image1->setGeometry(l.coverImage);
    if (Panel3) {
        Panel3->setGeometry(l.downloadPanel);
        m_downloadPanel->layOut();
    }
    Panel17->setGeometry(l.logo);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutForSize(size());
    if (m_showWiring)
        m_showWiring->videoResized();
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Its steps fill controls that may not exist yet.
        if (m_complete)
            FormShow();
        else
            m_formShowPending = true;
    }
    QWidget::showEvent(event);
}

bool TForm1::event(QEvent *event)
{
    // The players start once the window has been painted: the host sees the
    // cover at once, and a key pressed meanwhile is carried out when they are ready.
    if (event->type() == QEvent::Paint && !m_playersStarted) {
        m_playersStarted = true;
        QTimer::singleShot(0, this, [this] {
            // Loading the players, building the rest and sending the icon
            // (every size of it, a third of a megabyte) would compete with
            // drawing the first picture. The players come first: a box the
            // first showing may raise must not hold them up.
            platform::waitUntilDrawn();
            startPlayers();
            completeWindow();
            setWindowIcon(looks::programIcon());
        });
    }
    return QWidget::event(event);
}

void TForm1::startPlayers()
{
    connect(m_video, &ShowVideoPlayer::failed, this, [this](const QString &reason) {
        const QString text = QStringLiteral("No se puede reproducir el video: ") + reason;
        showError(text);
        emit playersFailed(text);
    });
    // The show is seen maximised (the reveal maximises the window): the
    // pictures made ahead are made for that size from the start, not made
    // again at the reveal (a 4K clip takes seconds).
    const QScreen *show = m_screens->showScreen();
    if (show && (!(windowState() & Qt::WindowMaximized) || show != screen())) {
        const QSize maximised = layout::mainLayout(show->availableGeometry().size()).video.size();
        m_video->setPictureArea(maximised * show->devicePixelRatio());
    }
    m_video->start(WindowsMediaPlayer1);
    MediaPlayer1->start();
    m_sound->start();
}

void TForm1::showError(const QString &text) { m_dialogs->error(this, text); }

// ---------------------------------------------------------------------------
// Start-up

void TForm1::FormCreate()
{
    m_paths.ensureContentFolder();
    // What a download killed half-way left behind; a copy still running
    // would have stopped this one at the single-instance guard, before the
    // window was built.
    removePartialDownloads(m_paths.contentFolder());
    Panel4->move(Panel4->x(), 28);
    Panel2->move(Panel2->x(), 17);
    looks::applyTooltipLooks();
    CargaPruebas();
}

void TForm1::CargaPruebas()
{
    m_playlist.rebuild(m_paths.playlist());
    const QStringList sounds = m_paths.sounds();
    ListBox2->clear();
    ListBox2->addItems(sounds);
    m_cues->setSounds(sounds);
}

void TForm1::FormShow()
{
    // The window's side of the first-show sequence: each step shows its value.
    struct Target : FirstShowTarget
    {
        TForm1 &f;
        explicit Target(TForm1 &form)
            : f(form)
        {}
        void focusAnchor() override { f.Button1->setFocus(); }
        void showCover(const QString &path) override { f.loadCover(path); }
        void setCoverPath(const QString &path) override { f.Edit18->setText(path); }
        void setListFolder(const QString &folder) override { f.Edit22->setText(folder); }
        void setTitleLines(const TitleLines &titles) override { f.setTitleLines(titles); }
        void pointFileList(const QString &folder) override { f.FileListBox1->setDirectory(folder); }
    } target(*this);
    try {
        FirstShow(m_paths).run(target);
    } catch (const Error &e) {
        showError(e.message());
    }
    m_coverPreload.reset();
}

void TForm1::loadCover(const QString &path)
{
    const Picture picture =
        m_coverPreload ? m_coverPreload->take(path, largestScreenSize()) : loadPicture(path, largestScreenSize());
    Image1->setImage(picture.image, picture.size);
}

void TForm1::setTitleLines(const TitleLines &titles)
{
    m_titles = titles;
    Memo1->setPlainText(m_titles.text());
}

void TForm1::setTitleLines(const QStringList &lines)
{
    TitleLines titles;
    titles.setLines(lines);
    setTitleLines(titles);
}

void TForm1::CargaTítulo()
{
    updateTitleBanner(
        m_titles, [this] { return m_video->url(); }, m_banner);
}

// ---------------------------------------------------------------------------
// Show commands

void TForm1::SpeedButton1Click() { m_show->next(); }
void TForm1::Button1Click() { m_show->next(); }
void TForm1::SpeedButton2Click() { m_show->previous(); }
void TForm1::playTest(int Edita) { m_show->playTest(Edita); }
void TForm1::SpeedButton5Click() { m_show->pauseResume(); }
void TForm1::SpeedButton6Click() {}
void TForm1::Timer3Timer() { m_show->Timer3Timer(); }
void TForm1::SpeedButton9Click() { m_cues->fail(); }
void TForm1::SpeedButton10Click() { m_cues->win(); }
void TForm1::SpeedButton13Click() { m_cues->reset(); }

void TForm1::SpeedButton11Click()
{
    try {
        m_show->replay();
    } catch (const Error &e) {
        showError(e.message());
    }
}

// ---------------------------------------------------------------------------
// Window commands

void TForm1::SpeedButton3Click() { SpeedButton4->click(); }

void TForm1::SpeedButton4Click()
{
    try {
        m_video->stop();
    } catch (const Error &e) {
        showError(e.message());
        return;
    }
    if (m_dialogs->question(this, QStringLiteral("Advertencia"), QStringLiteral("¿Desea salir del juego?")))
        close();
}

void TForm1::SpeedButton8Click() { setWindowState(windowState() | Qt::WindowMinimized); }

void TForm1::SpeedButton12Click() { platform::requestMaximized(this); }

void TForm1::SpeedButton25Click()
{
    placeControlPanel();
    Panel5->show();
    if (controlPanelHosted()) {
        m_panelHost->show();
        m_panelHost->raise();
        m_panelHost->activateWindow();
    }
}

void TForm1::Label58Click()
{
    // The focus anchor takes the focus back if it was inside (see focusChanged).
    Panel5->hide();
    if (controlPanelHosted()) {
        m_panelHost->hide();
        activateWindow();
        Button1->setFocus(Qt::OtherFocusReason);
    }
}

void TForm1::FormMouseDown()
{
    emit windowMoveStarted();
    if (QWindow *w = windowHandle())
        w->startSystemMove();
}

} // namespace vorka
