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
