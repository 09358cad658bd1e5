#pragma once

#include "app/contentpaths.h"
#include "app/showcheck.h"
#include "app/playlist.h"
#include "app/titles.h"
#include "app/titleseditor.h"
#include "download/ftpfetch.h"
#include "ui/presenterview.h"

#include <QFrame>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vorka {

class CreationThread;
class Dialogs;
class DownloadBatches;
class FileFetcher;
class ShowWiring;
class ShowScreens;
class SoundOutputs;
class CoverPreload;
class FileListBox;
class IdlePointer;
class MpvSoundPlayer;
class ShowVideoPlayer;
class PictureBox;
class ShowCheckRunner;
class ShowControl;
class SoundCues;
class SpeedButton;
class ClickLabel;
class DownloadPanel;
class WindowInput;
// How the window is started: the production start uses the executable's
// folder and the real boxes; tests pass their own.
struct FormSetup
{
    ContentPaths paths = ContentPaths::forExecutable();
    Dialogs *dialogs = nullptr; // not owned; the real boxes when null
    FetchTimeouts fetchTimeouts;
};

// The presenter's one window. Its controls and handlers keep the names the
// show's documentation uses; the handlers only hand over to the logic objects.
class TForm1 : public QWidget
{
    Q_OBJECT
    // The window's own input and show wiring, kept apart for their size.
    friend class WindowInput;
    friend class ShowWiring;

public:
    explicit TForm1(FormSetup setup = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // True once every control exists. What is hidden at start (the titles
    // holder, the control panel and the download panel) is built right after
    // the window's first paint, so the cover is on screen sooner; input that
    // arrives before then waits and is carried out in order once it is.
    bool isComplete() const { return m_complete; }

    // Logic objects, for the wiring and for tests.
    Playlist &playlist() { return m_playlist; }
    TitleLines &titleLines() { return m_titles; }
    TitleBanner &banner() { return m_banner; }
    ShowControl &showControl() { return *m_show; }
    SoundCues &cues() { return *m_cues; }
    ShowVideoPlayer &videoPlayer() { return *m_video; }
    IdlePointer &idlePointer() { return *m_idlePointer; }
    MpvSoundPlayer &soundPlayer() { return *MediaPlayer1; }
    const ContentPaths &paths() const { return m_paths; }
    const std::vector<SpeedButton *> &commandButtons() const { return m_commandButtons; }
    DownloadBatches &downloads();
    ShowCheckRunner &checkRunner() { return *m_checkRunner; }
    ShowScreens &showScreens() { return *m_screens; }
    SoundOutputs &soundOutputs() { return *m_sound; }
    // The control panel's own window while it is on the host's screen; null otherwise.
    QWidget *controlPanelWindow() const { return controlPanelHosted() ? m_panelHost.get() : nullptr; }

    // Controls, named as the show's documentation names them.
    QFrame *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    SpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
                *SpeedButton5 = nullptr, *SpeedButton6 = nullptr, *SpeedButton7 = nullptr, *SpeedButton8 = nullptr,
                *SpeedButton9 = nullptr, *SpeedButton10 = nullptr, *SpeedButton11 = nullptr, *SpeedButton12 = nullptr,
                *SpeedButton13 = nullptr, *SpeedButton25 = nullptr;
    SpeedButton *SpeedButton14 = nullptr, *SpeedButton15 = nullptr, *SpeedButton16 = nullptr, *SpeedButton17 = nullptr,
                *SpeedButton19 = nullptr, *SpeedButton20 = nullptr, *SpeedButton21 = nullptr, *SpeedButton22 = nullptr,
                *SpeedButton23 = nullptr, *SpeedButton24 = nullptr;
    QListWidget *ListBox1 = nullptr, *ListBox2 = nullptr;
    QPushButton *Button1 = nullptr;
    QWidget *WindowsMediaPlayer1 = nullptr; // the video area; the players draw into it once started
    MpvSoundPlayer *MediaPlayer1 = nullptr;
    QFrame *Panel2 = nullptr;
    PictureBox *Image1 = nullptr;
    QLabel *Panel4 = nullptr;
    QFrame *Panel17 = nullptr;
    QLabel *Image14 = nullptr, *Label22 = nullptr, *Label29 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    // Control panel.
    QFrame *Panel5 = nullptr;
    QLabel *Label4 = nullptr, *Label59 = nullptr;
    ClickLabel *Label58 = nullptr;
    QLineEdit *Edit18 = nullptr, *Edit22 = nullptr;
    SpeedButton *SpeedButton32 = nullptr, *SpeedButton39 = nullptr, *SpeedButton29 = nullptr, *SpeedButton27 = nullptr,
                *SpeedButton28 = nullptr, *SpeedButtonDescargar = nullptr;
    FileListBox *FileListBox1 = nullptr;
    QFrame *Panel7 = nullptr;
    SpeedButton *SpeedButtonComprobar = nullptr; // the pre-show check
    QListWidget *ListBoxComprobar = nullptr;     // its result, in the file list's place
    QLabel *LabelImagenes = nullptr;             // under it: the first pictures, being made or ready
    QPlainTextEdit *Memo5 = nullptr;
    QLabel *AvisoTitulos = nullptr; // says when the titles file is too large to edit
    // The venue ("Sala"), in the file list's place: the show's screen, the
    // sound output and the presenter's view.
    SpeedButton *SpeedButtonSala = nullptr;
    QFrame *PanelSala = nullptr;
    QComboBox *ComboPantalla = nullptr, *ComboSonido = nullptr;
    QLabel *LabelPantalla = nullptr, *LabelSonido = nullptr; // what is in use, when not the choice
    SpeedButton *SpeedButtonProbarSonido = nullptr;
    QCheckBox *CheckPresentador = nullptr;
    // Download panel.
    QFrame *Panel3 = nullptr;
    QLabel *LabelArchivo = nullptr; // the file in transfer and its place in the batch
    QLabel *Label3 = nullptr;
    QProgressBar *Barra = nullptr;
    QPlainTextEdit *Memo4 = nullptr;
    QPushButton *ButtonCancelar = nullptr;
    QTimer *Timer4 = nullptr;

public slots:
    void FormCreate();
    void FormShow();
    void CargaPruebas();
    void playTest(int Edita);

    // Show commands.
    void SpeedButton1Click();
    void Button1Click();
    void SpeedButton2Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton11Click();
    void Timer3Timer();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void SpeedButton13Click();
    // Window commands.
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton8Click();
    void SpeedButton12Click();
    void SpeedButton25Click();
    void Label58Click();
    void FormMouseDown();
    // Control panel.
    void SpeedButton32Click();
    void SpeedButton39Click();
    void SpeedButton29Click();
    void SpeedButton27Click();
    void SpeedButton28Click();
    // Downloads.
    void Timer4Timer();
    void SpeedButton7Click();
    void DescargarRetosClick();
    // Pre-show check.
    void ComprobarClick();
    // Venue.
    void SalaClick();
    void ComboPantallaActivated(int index);
    void ComboSonidoActivated(int index);
    void ProbarSonidoClick();
    void CheckPresentadorToggled(bool on);

public:
    // Sets the banner for the media the video player now holds.
    void CargaTítulo();
    // Makes these the title lines in use (and their hidden holder's text).
    void setTitleLines(const QStringList &lines);
    void setTitleLines(const TitleLines &titles);

signals:
    // Emitted when a drag of the window starts from the strip's free area.
    void windowMoveStarted();
    // The players could not be started; the host has been told why. The
    // program cannot show the game and ends.
    void playersFailed(const QString &reason);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildTitleStrip();
    void buildCoverAndLogo();
    void buildControlPanel();
    void completeWindow();
    void applyLooks();
    void applyPanelLooks();
    void layoutForSize(QSize client);
    SpeedButton *addCommand(QWidget *parent, const QString &caption, QRect geometry, void (TForm1::*handler)(),
                            const QString &tip = {});
    void showError(const QString &text);
    void loadCover(const QString &path);
    void setUpDownloads(const FetchTimeouts &timeouts);
    void buildCheck();
    void showCheckProgress(int checked, int total);
    void showCheckResults(const QList<check::FileResult> &results);
    void closeCheckView();
    void runCheck();
    void contentFolderChanged();
    void showPicturesProgress();
    void startPlayers();
    void markTitlesCutOnBanner();
    bool isTypingInPanel() const;
    void buildVenuePanel();
    void listScreens();
    void listSoundOutputs();
    // Saves a venue choice; on failure says why and shows the one in force.
    bool storeVenueChoice(const QString &settingPath, const QString &value, void (TForm1::*relist)());
    PresenterView::State presenterState() const;
    QList<check::VenueItem> venueItems() const;
    QString soundDescription() const; // the chosen output as the player describes it
    // What a box opens over: the host's own view while the show has a screen
    // of its own, so that no box comes up in front of the guests.
    QWidget *boxParent();
    // The control panel goes to the host's screen while the show has one of
    // its own (in a window of its own there), and back into the window.
    void placeControlPanel();
    bool controlPanelHosted() const { return Panel5 && Panel5->parentWidget() != this; }

    ContentPaths m_paths;
    Dialogs *m_dialogs = nullptr;
    std::unique_ptr<Dialogs> m_ownDialogs;
    bool m_shownOnce = false;
    bool m_complete = false;
    bool m_formShowPending = false;
    FetchTimeouts m_fetchTimeouts;

    Playlist m_playlist;
    TitleLines m_titles;
    TitleBanner m_banner;
    TitlesEditorText m_titlesEditor;
    ShowVideoPlayer *m_video = nullptr;
    IdlePointer *m_idlePointer = nullptr;
    ShowWiring *m_showWiring = nullptr;
    std::unique_ptr<CoverPreload> m_coverPreload; // until the first showing has put up its cover
    std::unique_ptr<CreationThread> m_fontLookup;
    bool m_playersStarted = false;
    ShowControl *m_show = nullptr;
    SoundCues *m_cues = nullptr;
    std::unique_ptr<WindowInput> m_input; // every key and click, and whether they wait
    std::unique_ptr<DownloadPanel> m_downloadPanel;
    std::unique_ptr<FileFetcher> m_fetcher;
    std::unique_ptr<DownloadBatches> m_batches;
    ShowCheckRunner *m_checkRunner = nullptr;
    ShowScreens *m_screens = nullptr;
    std::unique_ptr<QWidget> m_panelHost; // the control panel's window on the host's screen
    QPoint m_panelHome;                   // where the panel stood in the show's window
    SoundOutputs *m_sound = nullptr;      // where the show's sound goes

    std::vector<SpeedButton *> m_commandButtons; // in stacking order: the order keys are offered
};

} // namespace vorka

// The one window of the running program.
extern vorka::TForm1 *Form1;
