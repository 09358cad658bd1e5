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
