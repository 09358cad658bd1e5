// The download panel and the two download batches, wired to the window.
#include "ui/tform1.h"

#include "ui/controls.h"
#include "ui/downloadwiring.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

namespace vorka {

void TForm1::setUpDownloads(const FetchTimeouts &timeouts)
{
    m_downloadView = std::make_unique<WindowDownloadView>(*this);
    m_fetcher = std::make_unique<ConfiguredFetcher>(m_paths, timeouts);
    m_batches = std::make_unique<DownloadBatches>(m_paths, *m_downloadView, *m_fetcher);
}

DownloadBatches &TForm1::downloads()
{
    return *m_batches;
}

void TForm1::Timer4Timer()
{
    Timer4->stop();
    m_batches->offerBaseDownload([this] {
        return m_dialogs->question(this, downloadtexts::questionCaption, downloadtexts::questionText);
    });
}

void TForm1::SpeedButton7Click()
{
    m_batches->runFullDownload();
}

void TForm1::DescargarRetosClick()
{
    m_dialogs->message(this, applicationTitle(), downloadtexts::fullDownloadNotice, false);
    SpeedButton7->click();
}

} // namespace vorka
