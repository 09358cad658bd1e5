#pragma once

#include "download/batches.h"
#include "download/ftpfetch.h"
#include "ui/heldinput.h"
#include "ui/tform1.h"

#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <functional>
#include <memory>
#include <utility>

class QEventLoop;
class QMouseEvent;

namespace vorka {

// Places LabelArchivo, Label3, Barra, Memo4 and the Cancelar button in Panel3,
// for its present width. The label keeps its right edge where "0%" to "100%"
// always fit; a longer text (a byte count) and the button widen that left
// column, and the file line, the bar and the log start after it and reach
// across the panel, so no text is ever cut and all stays inside the panel.
void layOutDownloadPanel(TForm1 &form);

// While the download panel is up, the host's keys and clicks wait, and once
// it is gone they take effect, in the order they were made. Only the ways to
// stop the batch get through at once: Esc, and a click on "Cancelar". Input
// is held where the window system hands it to the program, at the window,
// before any widget or key routing has seen it: the window's application
// filter asks here first.
class DownloadInputHold
{
public:
    DownloadInputHold(TForm1 &form, std::function<void()> cancel);

    void start();
    // Stops holding and hands the held input back to the event loop.
    void release();
    // True when the event is held here or used to cancel: nothing else may
    // see it.
    bool take(QObject *watched, QEvent *event);

private:
    bool onCancelButton(QObject *watched, const QMouseEvent *event) const;

    TForm1 &f;
    std::function<void()> m_cancel;
    bool m_active = false;
    bool m_passingMouse = false; // a press on Cancelar went through; so do its moves and release
    HeldInput m_held;
};

// Shows what the batches report on Panel2, Panel3, Barra, Label3 and Memo4.
class WindowDownloadView : public DownloadView
{
public:
    WindowDownloadView(TForm1 &form, std::function<void()> cancel)
        : f(form),
          m_hold(form, std::move(cancel))
    {}
    ~WindowDownloadView() override { setBusyCursor(false); }

    void hideCover() override { f.Panel2->hide(); }
    void showCover() override
    {
        f.Panel2->show();
        f.Panel2->repaint();
    }
    void showDownloadPanel() override;
    void hideDownloadPanel() override;
    void clearLog() override { f.Memo4->clear(); }
    void appendLog(const QString &line) override;
    void setBusyCursor(bool busy) override
    {
        if (busy == m_busy)
            return;
        m_busy = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    // A bar with no range would show Qt's "busy" animation; an unknown size
    // leaves it empty instead, while the label counts bytes.
    void setBarMaximum(int maximum) override { f.Barra->setRange(0, std::max(1, maximum)); }
    void setBarPosition(int position) override { f.Barra->setValue(std::min(position, f.Barra->maximum())); }
    void setLabel(const QString &text) override;
    void rebuildPlaylist() override { f.CargaPruebas(); }
    void setCurrentFile(const QString &text) override;
    void keepPanelWithReason() override;
    DownloadInputHold &inputHold() { return m_hold; }

private:
    TForm1 &f;
    DownloadInputHold m_hold;
    bool m_busy = false;
};

// Reads the content server settings for every file, so a corrected
// Config/Servidor.ini is used by the next download without a restart.
class ConfiguredFetcher : public FileFetcher
{
public:
    ConfiguredFetcher(ContentPaths paths, FetchTimeouts timeouts, FtpFileFetcher::HostQuestion askToTrust)
        : m_paths(std::move(paths)),
          m_fetcher(ContentServerSettings{}, m_paths.contentFolder(), timeouts)
    {
        // The window's input hold decides what reaches the window meanwhile.
        m_fetcher.setWaitFlags(QEventLoop::AllEvents);
        m_fetcher.setTrustQuestion(std::move(askToTrust));
    }

    void fetch(const QString &serverDirectory, const QString &name, FetchObserver &observer) override
    {
        m_fetcher.setServer(ContentServerSettings::load(m_paths.serverSettings()));
        m_fetcher.fetch(serverDirectory, name, observer);
    }
    void cancel() override { m_fetcher.cancel(); }
    void batchOver() override { m_fetcher.batchOver(); }

private:
    ContentPaths m_paths;
    // One for every file, so the files of a batch share its fetch thread.
    FtpFileFetcher m_fetcher;
};

} // namespace vorka
