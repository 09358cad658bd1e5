#include "ui/downloadpanel.h"

#include "ui/controls.h"
#include "ui/looks.h"
#include "ui/tform1.h"
#include "ui/windowinput.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace vorka {

namespace {

// The left column ends at 42 at the least, with 4 pixels between it and the
// bar; the bar, the log and the file line end 39 pixels short of the panel's
// right edge, at every width. The log reaches down to 106.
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

DownloadPanel::DownloadPanel(TForm1 &form, BatchInputHold &hold)
    : f(form),
      m_hold(hold)
{
    f.Panel3 = makePanel(&f, "Panel3", QRect(7, 202, 516, 109), true);
    f.LabelArchivo = named(new QLabel(f.Panel3), "LabelArchivo", QRect(46, 2, 431, 14));
    f.LabelArchivo->setTextFormat(Qt::PlainText);
    f.Label3 = named(new QLabel(QStringLiteral("0%"), f.Panel3), "Label3", QRect(2, 5, 40, 13));
    f.Label3->setAlignment(Qt::AlignRight | Qt::AlignTop);
    f.Label3->setTextFormat(Qt::PlainText); // progress texts may carry the server's file names
    f.Barra = named(new QProgressBar(f.Panel3), "Barra", QRect(46, 4, 431, 13));
    f.Barra->setTextVisible(false);
    f.Barra->setRange(0, 100);
    f.Barra->setValue(0);
    f.Memo4 = named(new QPlainTextEdit(f.Panel3), "Memo4", QRect(46, 17, 431, 89));
    f.Memo4->setReadOnly(true);
    f.ButtonCancelar =
        named(new QPushButton(QStringLiteral("Cancelar"), f.Panel3), "ButtonCancelar", QRect(2, 83, 40, 23));
    // The keys must stay with the window once the batch is over.
    f.ButtonCancelar->setFocusPolicy(Qt::NoFocus);
    f.ButtonCancelar->setAutoDefault(false);
    f.Panel3->hide();

    // The panel is a window of its own over the video; where nothing of it
    // paints, what lies beneath (the control panel's list) would show
    // through. It fills itself with the window's colour, as it looks anyway.
    looks::setColors(f.Panel3, looks::windowBackground, {}, true);
    // The bar's empty part in the log's light colour, never the window's
    // black, so that even 0 % shows where the bar lies.
    looks::setFieldColors(f.Barra, looks::scrollBar);
    looks::setFieldColors(f.Memo4, looks::scrollBar, Qt::black);
    f.LabelArchivo->setFont(looks::tahoma(11));
    looks::setColors(f.LabelArchivo, {}, looks::silver, false);
    f.Label3->setFont(looks::tahoma(11));
    looks::setColors(f.Label3, {}, looks::silver, false);
    // A push button's face and black text, as the control panel's buttons,
    // over the window's dark colours that it would otherwise take.
    looks::setColors(f.ButtonCancelar, looks::buttonFace, Qt::black, false);
}

DownloadPanel::~DownloadPanel() { setBusyCursor(false); }

void DownloadPanel::layOut()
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

void DownloadPanel::hideCover() { f.Panel2->hide(); }

void DownloadPanel::showCover()
{
    f.Panel2->show();
    f.Panel2->repaint();
}

void DownloadPanel::showDownloadPanel()
{
    f.ButtonCancelar->show();
    layOut();
    m_hold.start();
    f.Panel3->show();
    f.Panel3->raise();
    f.Panel3->repaint();
}

void DownloadPanel::hideDownloadPanel()
{
    f.Panel3->hide();
    m_hold.release();
}

void DownloadPanel::clearLog() { f.Memo4->clear(); }

void DownloadPanel::appendLog(const QString &line)
{
    f.Memo4->appendPlainText(line);
    // The newest line is the one to read, a failure's reason above all.
    f.Memo4->verticalScrollBar()->setValue(f.Memo4->verticalScrollBar()->maximum());
}

void DownloadPanel::setBusyCursor(bool busy)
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
void DownloadPanel::setBarMaximum(int maximum) { f.Barra->setRange(0, std::max(1, maximum)); }

void DownloadPanel::setBarPosition(int position) { f.Barra->setValue(std::min(position, f.Barra->maximum())); }

void DownloadPanel::setLabel(const QString &text)
{
    f.Label3->setText(text);
    layOut();
}

void DownloadPanel::setCurrentFile(const QString &text) { f.LabelArchivo->setText(text); }

void DownloadPanel::rebuildPlaylist() { f.CargaPruebas(); }

void DownloadPanel::keepPanelWithReason()
{
    // Nothing is left to cancel, and the keys are the window's again: the
    // reason stays to be read while the host goes on preparing.
    f.ButtonCancelar->hide();
    m_hold.release();
    f.Panel3->raise();
    f.Panel3->repaint();
}

} // namespace vorka
