// The two download batches, wired to the window and its download panel.
#include "ui/tform1.h"

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/downloadpanel.h"
#include "ui/downloadwiring.h"
#include "ui/windowinput.h"
#include "show/showcontrol.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace vorka {

void TForm1::setUpDownloads(const FetchTimeouts &timeouts)
{
    m_fetcher = std::make_unique<ConfiguredFetcher>(
        m_paths, timeouts, [this](const QString &server, const ServerCertificate &certificate, bool changed) {
            // The host reads and answers with the usual pointer; the
            // hourglass comes back for the rest of the batch. No is the
            // default: Enter alone never trusts a certificate.
            m_downloadPanel->setBusyCursor(false);
            const bool yes = m_dialogs->question(this, certificatetexts::questionCaption,
                                                 certificatetexts::question(server, certificate, changed), false);
            m_downloadPanel->setBusyCursor(true);
            return yes;
        });
    m_batches = std::make_unique<DownloadBatches>(m_paths, *m_downloadPanel, *m_fetcher);
    connect(ButtonCancelar, &QPushButton::clicked, this, [this] { m_batches->cancel(); });
    // A reason left on the panel belongs to the setting up, like the cover:
    // it never goes on the TV with the show.
    connect(m_show, &ShowControl::revealed, this, [this] {
        if (!m_batches->isRunning())
            Panel3->hide();
    });
}

DownloadBatches &TForm1::downloads() { return *m_batches; }

void TForm1::Timer4Timer()
{
    Timer4->stop();
    // Should the first paint come later than the question, the panels it may open are built now.
    completeWindow();
    m_batches->offerBaseDownload(
        [this] { return m_dialogs->question(this, downloadtexts::questionCaption, downloadtexts::questionText); });
    contentFolderChanged();
}

void TForm1::SpeedButton7Click()
{
    m_batches->runFullDownload();
    // Also after a failed or cancelled batch: the files before it arrived.
    contentFolderChanged();
}

void TForm1::DescargarRetosClick()
{
    m_dialogs->message(this, applicationTitle(), downloadtexts::fullDownloadNotice, false);
    SpeedButton7->click();
}

} // namespace vorka
