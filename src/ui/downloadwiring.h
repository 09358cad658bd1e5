#pragma once

#include "download/batches.h"
#include "download/ftpfetch.h"
#include "ui/tform1.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

namespace vorka {

// Shows what the batches report on Panel2, Panel3, Barra, Label3 and Memo4.
class WindowDownloadView : public DownloadView
{
public:
    explicit WindowDownloadView(TForm1 &form) : f(form) {}
    ~WindowDownloadView() override { setBusyCursor(false); }

    void hideCover() override { f.Panel2->hide(); }
    void showCover() override
    {
        f.Panel2->show();
        f.Panel2->repaint();
    }
    void showDownloadPanel() override
    {
        f.Panel3->show();
        f.Panel3->repaint();
    }
    void hideDownloadPanel() override { f.Panel3->hide(); }
    void clearLog() override { f.Memo4->clear(); }
    void appendLog(const QString &line) override { f.Memo4->appendPlainText(line); }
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
    void setLabel(const QString &text) override { f.Label3->setText(text); }
    void rebuildPlaylist() override { f.CargaPruebas(); }

private:
    TForm1 &f;
    bool m_busy = false;
};

// Reads the content server settings for every file, so a corrected
// Config/Servidor.ini is used by the next download without a restart.
class ConfiguredFetcher : public FileFetcher
{
public:
    ConfiguredFetcher(ContentPaths paths, FetchTimeouts timeouts) : m_paths(std::move(paths)), m_timeouts(timeouts) {}

    void fetch(const QString &serverDirectory, const QString &name, FetchObserver &observer) override
    {
        FtpFileFetcher fetcher(ContentServerSettings::load(m_paths.serverSettings()), m_paths.contentFolder(), m_timeouts);
        fetcher.fetch(serverDirectory, name, observer);
    }

private:
    ContentPaths m_paths;
    FetchTimeouts m_timeouts;
};

} // namespace vorka
