// The download panel and the two download batches, wired to the window.
#include "ui/tform1.h"

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/downloadwiring.h"
#include "ui/looks.h"
#include "ui/windowinput.h"
#include "show/showcontrol.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>

namespace vorka {

namespace {

// Panel3's layout: a line naming the file in transfer, then the bar with
// Label3 left of it, then the log down to 106. The left column ends at 42 at
// the least, with 4 pixels between it and the bar; the bar, the log and the
// file line end 39 pixels short of the panel's right edge, at every width.
constexpr int kColumnLeft = 2;
constexpr int kColumnMinRight = 42;
constexpr int kBarMinLeft = 46;
constexpr int kRightMargin = 39;
constexpr int kNameTop = 2;
constexpr int kNameHeight = 14;
constexpr int kBarTop = 17;
constexpr int kBarHeight = 13;
constexpr int kLogTop = kBarTop + kBarHeight;
constexpr int kLogBottom = 106;

} // namespace

void TForm1::buildDownloadPanel()
{
    Panel3 = makePanel(this, "Panel3", QRect(7, 202, 516, 109), true);
    LabelArchivo = named(new QLabel(Panel3), "LabelArchivo", QRect(46, 2, 431, 14));
    LabelArchivo->setTextFormat(Qt::PlainText);
    Label3 = named(new QLabel(QStringLiteral("0%"), Panel3), "Label3", QRect(2, 5, 40, 13));
    Label3->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label3->setTextFormat(Qt::PlainText); // progress texts may carry the server's file names
    Barra = named(new QProgressBar(Panel3), "Barra", QRect(46, 4, 431, 13));
    Barra->setTextVisible(false);
    Barra->setRange(0, 100);
    Barra->setValue(0);
    Memo4 = named(new QPlainTextEdit(Panel3), "Memo4", QRect(46, 17, 431, 89));
    Memo4->setReadOnly(true);
    ButtonCancelar = named(new QPushButton(QStringLiteral("Cancelar"), Panel3), "ButtonCancelar", QRect(2, 83, 40, 23));
    // The keys must stay with the window once the batch is over.
    ButtonCancelar->setFocusPolicy(Qt::NoFocus);
    ButtonCancelar->setAutoDefault(false);
    Panel3->hide();
}

void layOutDownloadPanel(TForm1 &f)
{
    const QFontMetrics buttonText = f.ButtonCancelar->fontMetrics();
    const int buttonWidth = buttonText.horizontalAdvance(f.ButtonCancelar->text()) + 2 * buttonText.averageCharWidth();
    const int right =
        std::max({kColumnMinRight, kColumnLeft + f.Label3->sizeHint().width(), kColumnLeft + buttonWidth});
    const int left = std::max(kBarMinLeft, right + 4);
    const int width = std::max(1, f.Panel3->width() - kRightMargin - left);
    const auto place = [](QWidget *w, const QRect &r) {
        if (w->geometry() != r)
            w->setGeometry(r);
    };
    place(f.Label3, QRect(kColumnLeft, kBarTop + 1, right - kColumnLeft, kBarHeight));
    place(f.LabelArchivo, QRect(left, kNameTop, width, kNameHeight));
    place(f.Barra, QRect(left, kBarTop, width, kBarHeight));
    place(f.Memo4, QRect(left, kLogTop, width, kLogBottom - kLogTop));
    const int buttonHeight = buttonText.height() + 8;
    place(f.ButtonCancelar, QRect(kColumnLeft, kLogBottom - buttonHeight, right - kColumnLeft, buttonHeight));
}

void WindowDownloadView::showDownloadPanel()
{
    f.ButtonCancelar->show();
    layOutDownloadPanel(f);
    m_hold.start();
    f.Panel3->show();
    f.Panel3->raise();
    f.Panel3->repaint();
}

void WindowDownloadView::appendLog(const QString &line)
{
    f.Memo4->appendPlainText(line);
    // The newest line is the one to read, a failure's reason above all.
    f.Memo4->verticalScrollBar()->setValue(f.Memo4->verticalScrollBar()->maximum());
}

void WindowDownloadView::setCurrentFile(const QString &text) { f.LabelArchivo->setText(text); }

void WindowDownloadView::hideDownloadPanel()
{
    f.Panel3->hide();
    m_hold.release();
}

void WindowDownloadView::setLabel(const QString &text)
{
    f.Label3->setText(text);
    layOutDownloadPanel(f);
}

void WindowDownloadView::keepPanelWithReason()
{
    // Nothing is left to cancel, and the keys are the window's again: the
    // reason stays to be read while the host goes on preparing.
    f.ButtonCancelar->hide();
    m_hold.release();
    f.Panel3->raise();
    f.Panel3->repaint();
}

void TForm1::setUpDownloads(const FetchTimeouts &timeouts)
{
    m_downloadView = std::make_unique<WindowDownloadView>(*this, m_input->batchHold());
    m_fetcher = std::make_unique<ConfiguredFetcher>(
        m_paths, timeouts, [this](const QString &server, const ServerCertificate &certificate, bool changed) {
            // The host reads and answers with the usual pointer; the
            // hourglass comes back for the rest of the batch. No is the
            // default: Enter alone never trusts a certificate.
            m_downloadView->setBusyCursor(false);
            const bool yes = m_dialogs->question(this, certificatetexts::questionCaption,
                                                 certificatetexts::question(server, certificate, changed), false);
            m_downloadView->setBusyCursor(true);
            return yes;
        });
    m_batches = std::make_unique<DownloadBatches>(m_paths, *m_downloadView, *m_fetcher);
    connect(ButtonCancelar, &QPushButton::clicked, this, [this] { m_batches->cancel(); });
    // A reason left on the panel belongs to the setting up, like the cover:
    // it never goes on the TV with the show.
    connect(m_show, &ShowControl::revealed, this, [this] {
        if (!m_batches->isRunning())
            Panel3->hide();
    });
    // The panel is a window of its own over the video; where nothing of it
    // paints, what lies beneath (the control panel's list) would show
    // through. It fills itself with the window's colour, as it looks anyway.
    looks::setColors(Panel3, looks::windowBackground, {}, true);
    // The bar's empty part in the log's light colour, never the window's
    // black, so that even 0 % shows where the bar lies.
    looks::setFieldColors(Barra, looks::scrollBar);
    LabelArchivo->setFont(looks::tahoma(11));
    looks::setColors(LabelArchivo, {}, looks::silver, false);
    // A push button's face and black text, as the control panel's buttons,
    // over the window's dark colours that it would otherwise take.
    looks::setColors(ButtonCancelar, looks::buttonFace, Qt::black, false);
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
