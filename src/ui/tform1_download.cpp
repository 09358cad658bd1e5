// The download panel and the two download batches, wired to the window.
#include "ui/tform1.h"

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/downloadwiring.h"
#include "ui/keyrouting.h"
#include "ui/looks.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace vorka {

namespace {

// Panel3's layout: the left column ends at 42 at the least, the bar and the
// log end at 477, and there are 4 pixels between column and bar.
constexpr int kColumnLeft = 2;
constexpr int kColumnMinRight = 42;
constexpr int kBarMinLeft = 46;
constexpr int kBarRight = 477;
constexpr int kLogTop = 17;
constexpr int kLogHeight = 89;

// How long a failure's reason stays up when the host presses nothing.
constexpr int kReasonShownMs = 3000;

} // namespace

void layOutDownloadPanel(TForm1 &f)
{
    const QFontMetrics buttonText = f.ButtonCancelar->fontMetrics();
    const int buttonWidth = buttonText.horizontalAdvance(f.ButtonCancelar->text()) + 2 * buttonText.averageCharWidth();
    const int right = std::max({kColumnMinRight, kColumnLeft + f.Label3->sizeHint().width(), kColumnLeft + buttonWidth});
    const int barLeft = std::max(kBarMinLeft, right + 4);
    const QRect label(kColumnLeft, 5, right - kColumnLeft, 13);
    if (f.Label3->geometry() != label)
        f.Label3->setGeometry(label);
    if (f.Barra->x() != barLeft) {
        f.Barra->setGeometry(barLeft, 4, kBarRight - barLeft, 13);
        f.Memo4->setGeometry(barLeft, kLogTop, kBarRight - barLeft, kLogHeight);
    }
    const int buttonHeight = buttonText.height() + 8;
    f.ButtonCancelar->setGeometry(kColumnLeft, kLogTop + kLogHeight - buttonHeight, right - kColumnLeft, buttonHeight);
}

DownloadInputHold::DownloadInputHold(TForm1 &form, std::function<void()> cancel)
    : f(form), m_cancel(std::move(cancel))
{
}

DownloadInputHold::~DownloadInputHold()
{
    if (m_active)
        qApp->removeEventFilter(this);
}

void DownloadInputHold::start()
{
    if (m_active)
        return;
    m_active = true;
    m_passingMouse = false;
    // Installed last, so it sees every event before the window's key routing.
    qApp->installEventFilter(this);
}

void DownloadInputHold::release()
{
    if (!m_active)
        return;
    m_active = false;
    qApp->removeEventFilter(this);
    // After the end of the batch, before anything the host does later.
    m_held.release();
}

void DownloadInputHold::waitForAcknowledgement(int ms)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(ms);
    m_acknowledged = false;
    m_acknowledgement = &loop;
    // Returns at once when the application is ending.
    loop.exec();
    m_acknowledgement = nullptr;
}

bool DownloadInputHold::onCancelButton(QObject *watched, const QMouseEvent *event) const
{
    const QPushButton *b = f.ButtonCancelar;
    // The click arrives at the native window that holds the button: the
    // download panel's own, as it lies over the video.
    const QWidget *native = b->nativeParentWidget();
    return b->isVisible() && b->isEnabled() && native && watched == native->windowHandle()
           && b->rect().contains(b->mapFromGlobal(event->globalPosition().toPoint()));
}

bool DownloadInputHold::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_active || !watched->isWindowType() || !keys::isUserInput(event->type()))
        return false;
    const QEvent::Type type = event->type();

    if (m_acknowledgement) {
        if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress) && !m_acknowledged) {
            m_acknowledged = true;
            m_acknowledgement->quit();
        }
        // Nothing reaches the window while the reason is up; what was held
        // before stays held.
        return true;
    }

    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && f.Panel3->isVisible()) {
            if (type == QEvent::KeyPress && m_cancel)
                m_cancel();
            return true;
        }
        m_held.hold(watched, event);
        return true;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        if (onCancelButton(watched, static_cast<QMouseEvent *>(event))) {
            m_passingMouse = true;
            return false;
        }
    } else if (m_passingMouse && (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
        if (type == QEvent::MouseButtonRelease)
            m_passingMouse = false;
        return false;
    }
    m_held.hold(watched, event);
    return true;
}

void WindowDownloadView::showDownloadPanel()
{
    f.ButtonCancelar->show();
    layOutDownloadPanel(f);
    m_hold.start();
    f.Panel3->show();
    f.Panel3->repaint();
}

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

void WindowDownloadView::keepShownForReading()
{
    // Nothing is left to cancel.
    f.ButtonCancelar->hide();
    m_hold.waitForAcknowledgement(kReasonShownMs);
}

void TForm1::setUpDownloads(const FetchTimeouts &timeouts)
{
    m_downloadView = std::make_unique<WindowDownloadView>(*this, [this] { m_batches->cancel(); });
    m_fetcher = std::make_unique<ConfiguredFetcher>(m_paths, timeouts);
    m_batches = std::make_unique<DownloadBatches>(m_paths, *m_downloadView, *m_fetcher);
    connect(ButtonCancelar, &QPushButton::clicked, this, [this] { m_batches->cancel(); });
    // A push button's face and black text, as the control panel's buttons,
    // over the window's dark colours that it would otherwise take.
    looks::setColors(ButtonCancelar, looks::buttonFace, Qt::black, false);
}

DownloadBatches &TForm1::downloads()
{
    return *m_batches;
}

void TForm1::Timer4Timer()
{
    Timer4->stop();
    // Should the first paint come later than the question, the panels it may open are built now.
    completeWindow();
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
