#pragma once

#include "download/batches.h"
#include "download/ftpfetch.h"
#include "ui/windowinput.h"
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

namespace vorka {

// Places LabelArchivo, Label3, Barra, Memo4 and the Cancelar button in Panel3,
// for its present width. The label keeps its right edge where "0%" to "100%"
// always fit; a longer text (a byte count) and the button widen that left
// column, and the file line, the bar and the log start after it and reach
// across the panel, so no text is ever cut and all stays inside the panel.
void layOutDownloadPanel(TForm1 &form);

// Shows what the batches report on Panel2, Panel3, Barra, Label3 and Memo4.
class WindowDownloadView : public DownloadView
{
public:
    // While the panel is up, the host's input waits in `hold`.
    WindowDownloadView(TForm1 &form, BatchInputHold &hold)
        : f(form),
          m_hold(hold)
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

private:
    TForm1 &f;
    BatchInputHold &m_hold;
    bool m_busy = false;
};

// Reads the content server settings for every file, so a corrected
// Config/Servidor.ini is used by the next download without a restart.
class ConfiguredFetcher : public FileFetcher
{
public:
    ConfiguredFetcher(ContentPaths paths, FetchTimeouts timeouts, FtpFileFetcher::HostQuestion askToTrust)
        : m_paths(std::move(paths)),
          m_timeouts(timeouts),
          m_askToTrust(std::move(askToTrust))
    {}

    void fetch(const QString &serverDirectory, const QString &name, FetchObserver &observer) override
    {
        FtpFileFetcher fetcher(ContentServerSettings::load(m_paths.serverSettings()), m_paths.contentFolder(),
                               m_timeouts);
        // The window's input hold decides what reaches the window meanwhile.
        fetcher.setWaitFlags(QEventLoop::AllEvents);
        fetcher.setTrustQuestion(m_askToTrust);
        m_current = &fetcher;
        try {
            fetcher.fetch(serverDirectory, name, observer);
        } catch (...) {
            m_current = nullptr;
            throw;
        }
        m_current = nullptr;
    }
    void cancel() override
    {
        if (m_current)
            m_current->cancel();
    }

private:
    ContentPaths m_paths;
    FetchTimeouts m_timeouts;
    FtpFileFetcher::HostQuestion m_askToTrust;
    FtpFileFetcher *m_current = nullptr;
};

} // namespace vorka
