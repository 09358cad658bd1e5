#pragma once

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

namespace vorka {

// A panel of the window, flat or with a raised bevel.
QFrame *makePanel(QWidget *parent, const char *name, QRect geometry, bool raisedBevel);

// A control given its name and its place, as the window's controls are made.
template <typename W>
W *named(W *widget, const char *name, QRect geometry)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// A flat command button whose caption carries its key after '&'. The window
// routes keys to it itself (first match in stacking order), so Qt's own
// mnemonic shortcut is switched off: otherwise Alt+key would click twice.
class SpeedButton : public QToolButton
{
    Q_OBJECT
public:
    explicit SpeedButton(const QString &caption, QWidget *parent);
    void setCaption(const QString &caption);
    const QString &caption() const { return m_caption; }
    // The character after '&', lower-cased; a null QChar when there is none.
    QChar accelerator() const;

private:
    QString m_caption;
};

// The character after a single '&' in a caption ("&&" is a literal ampersand).
QChar acceleratorOf(const QString &caption);

// A label that reports clicks (the control panel's " X ").
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// File names in one folder that match "*mpg-pru*", letter case ignored, sorted
// by name. Pointing it at a folder that does not exist is an error.
class FileListBox : public QListWidget
{
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    void setDirectory(const QString &folder); // throws vorka::Error
    // Lists the folder again: files come and go (a download, a copy by hand).
    void reload();
    const QString &directory() const { return m_directory; }
    QStringList fileNames() const;

private:
    QString m_directory;
};

} // namespace vorka

namespace vorka {

// Shows a picture centred, shrunk to fit but never enlarged.
class PictureBox : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setImage(const QImage &image) { setImage(image, image.size()); }
    // An image decoded smaller than the picture it stands for: the picture's
    // own size decides where it goes, as if it had been decoded whole.
    void setImage(const QImage &image, QSize pictureSize);
    const QImage &image() const { return m_image; }
    QSize pictureSize() const { return m_size; }
    QRect pictureRect() const; // where the picture is drawn, in this control

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QSize m_size;
};

} // namespace vorka
