#include "ui/controls.h"

#include "app/error.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>

namespace vorka {

QFrame *makePanel(QWidget *parent, const char *name, QRect geometry, bool raisedBevel)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setGeometry(geometry);
    if (raisedBevel) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Raised);
        panel->setLineWidth(1);
    }
    return panel;
}

QChar acceleratorOf(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption.at(i + 1).toLower();
    }
    return {};
}

SpeedButton::SpeedButton(const QString &caption, QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setCaption(caption);
}

void SpeedButton::setCaption(const QString &caption)
{
    m_caption = caption;
    QString shown = caption;
    // Show the caption without its marker; the marker's meaning is the window's business.
    const qsizetype amp = shown.indexOf(QLatin1Char('&'));
    if (amp >= 0 && acceleratorOf(caption) != QChar())
        shown.remove(amp, 1);
    setText(shown);
    setShortcut(QKeySequence());
}

QChar SpeedButton::accelerator() const { return acceleratorOf(m_caption); }

void ClickLabel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    emit clicked();
}

void FileListBox::setDirectory(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        throw Error(QStringLiteral("La carpeta \"%1\" no existe").arg(folder));
    if (folder == m_directory)
        return;
    m_directory = folder;
    reload();
}

void FileListBox::reload()
{
    const QString folder = m_directory;
    if (folder.isEmpty())
        return;
    // Ordinary files only: a hidden leftover (".mpg-prueba05.mp4.part") is no challenge.
    QStringList names = QDir(folder).entryList({QStringLiteral("*mpg-pru*")}, QDir::Files, QDir::NoSort);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(),
              [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    clear();
    addItems(names);
}

QStringList FileListBox::fileNames() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}

} // namespace vorka

#include "ui/layoutrules.h"

#include <QPainter>

namespace vorka {

void PictureBox::setImage(const QImage &image, QSize pictureSize)
{
    m_image = image;
    m_size = pictureSize;
    update();
}

QRect PictureBox::pictureRect() const { return layout::coverPictureRect(m_size, size()); }

void PictureBox::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureRect(), m_image);
}

} // namespace vorka
