#pragma once

#include "app/contentpaths.h"
#include "download/fetcher.h"
#include "download/progress.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vorka {

// What the download batches show, implemented by the main window: the cover
// panel Panel2, the download panel Panel3 with Barra, Label3 and Memo4, and the
// application's cursor. Every call only shows; the batches hold the logic.
class DownloadView
{
public:
    virtual ~DownloadView() = default;
    virtual void hideCover() = 0;
    virtual void showCover() = 0;         // and repaint it at once
    virtual void showDownloadPanel() = 0; // and repaint it at once
    virtual void hideDownloadPanel() = 0;
    virtual void clearLog() = 0;
    virtual void appendLog(const QString &line) = 0;
    virtual void setBusyCursor(bool busy) = 0; // hourglass, or back to the default
    virtual void setBarMaximum(int maximum) = 0;
    virtual void setBarPosition(int position) = 0;
    virtual void setLabel(const QString &text) = 0;
    // Names the file in transfer and its place in the batch; empty: none.
    virtual void setCurrentFile(const QString &text) = 0;
    // CargaPruebas: rebuild the playlist (position -1) after a successful batch.
    virtual void rebuildPlaylist() = 0;
    // A failed batch has just written why into the log: the panel stays up,
    // over the cover, with nothing left to cancel, until the next batch
    // starts (or the show takes the screen); the window is the host's again.
    virtual void keepPanelWithReason() = 0;
};

// Texts the window shows around the batches.
namespace downloadtexts {
inline const QString questionCaption = QStringLiteral("VORKA: Descarga de Archivos");
inline const QString questionText = QStringLiteral("Se descargará de Internet los archivos del juego.\n"
                                                   "Se requiere Permitir acceso a redes Privadas.\n"
                                                   "¿Desea continuar?");
inline const QString fullDownloadCommand = QStringLiteral("Descargar Retos VORKA");
inline const QString fullDownloadNotice = QStringLiteral(
    "Se descargarán los archivos del juego.\n\n"
    "IMPORTANTE!! Seleccione Redes Privadas en la ventana de alerta y Permita el acceso.\n\n"
    "Si no se inicia la descarga de archivos, comuníquese con su proveedor para entrega por otro medio.");
} // namespace downloadtexts

// The two download batches: the base set from "/pruebas/" (offered while the
// marker file is missing) and the full set from "/premiumm/". Each runs on the
// caller's (UI) thread and returns when it is over. A failure ends the batch
// without a message box: one Spanish line in the log (and on standard error)
// says which file failed and why, and the panel stays up with it until the
// next batch. The host can cancel a batch; it then ends as a finished one does.
class DownloadBatches : private FetchObserver
{
public:
    DownloadBatches(ContentPaths paths, DownloadView &view, FileFetcher &fetcher);

    static const QString baseDirectory;      // "/pruebas/"
    static const QString fullDirectory;      // "/premiumm/"
    static QStringList baseSet();            // in fetching order, the marker last
    static QStringList fullSetMissingOnly(); // entries fetched only when missing
    // Timer4: true while the marker file is missing.
    bool baseDownloadNeeded() const;
    // Timer4Timer after it stopped itself: when the base download is needed,
    // asks askToDownload (the "VORKA: Descarga de Archivos" Yes/No question) and
    // on Yes runs the base download. Returns true when the base set was fetched.
    bool offerBaseDownload(const std::function<bool()> &askToDownload);
    // The base download itself: every base file, also those present.
    bool runBaseDownload();
    // SpeedButton7Click, after the window showed the full download notice:
    // every missing file of the full set, then always pruebas.txt.
    bool runFullDownload();
    bool isRunning() const { return m_running; }
    // The host's "Cancelar" (or Esc): the file in transfer is dropped, those
    // already fetched stay, and the batch ends at once. Nothing when idle.
    void cancel();

    // Fetches one file through the fetcher, then logs "<name>   Ok", followed
    // by " (modo pasivo)" when its data came through passive mode. Throws
    // vorka::Error when the file could not be fetched.
    void DownloadFile(const QString &serverDirectory, const QString &name);
    // A progress report of the fetch in hand: moves the bar and the label.
    // The fetch reports every count; this is the one place that decides
    // which of them reach the panel: those that change what it shows
    // (DownloadProgress), a hundred or so repaints for a file of any size.
    void FTPWork(qint64 count) override;

    const DownloadProgress &progress() const { return m_progress; }

    // The line that tells the host why the fetch of name failed.
    static QString failureLine(const QString &name, const QString &message, const QString &detail);
    // What the panel says about the file in transfer: its name and its place
    // among the files this batch fetches, e.g. "mpg-prueba03.mp4 (3 de 12)".
    static QString currentFileText(const QString &name, int number, int count);

    // The log line of a file fetched through passive mode.
    static QString passiveOkSuffix() { return QStringLiteral(" (modo pasivo)"); }

private:
    void sizeKnown(qint64 sizeOrMinus1) override;
    void notice(const QString &line) override;
    void fetchedInPassiveMode() override { m_passive = true; }
    struct Step
    {
        QString name;
        bool fetch; // false: present, only the bar goes back to 0
    };
    bool run(const QString &firstLogLine, const QString &serverDirectory, const QList<Step> &steps);
    void fetchUnlessCancelled(const QString &serverDirectory, const QString &name, int number, int count);
    void endFailed(const QString &line);
    void endCancelled();
    bool isMissing(const QString &name) const;
    void resetBar();

    ContentPaths m_paths;
    DownloadView &m_view;
    FileFetcher &m_fetcher;
    DownloadProgress m_progress;
    bool m_running = false;
    bool m_cancelRequested = false;
    QString m_current;      // the file being fetched, for the failure line
    bool m_passive = false; // the file in hand came through passive mode
};

} // namespace vorka
