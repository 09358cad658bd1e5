#include "ui/dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace vorka {

QString standardErrorText(const QString &text)
{
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + QLatin1Char('.');
    return text;
}

QString applicationTitle()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

namespace {

// True for "Sí" and "Aceptar"; false for "No" and for a box closed without an answer.
bool runBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text, bool question)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    // Errors name files and folders, whose names may hold anything: text, never markup.
    box.setTextFormat(Qt::PlainText);
    // Buttons of our own with the Spanish captions: each standard button
    // would look its icon up in the desktop's icon theme first, which loads
    // every picture plugin installed before the box can show.
    QPushButton *yes = box.addButton(question ? QStringLiteral("Sí") : QStringLiteral("Aceptar"),
                                     question ? QMessageBox::YesRole : QMessageBox::AcceptRole);
    QPushButton *no = question ? box.addButton(QStringLiteral("No"), QMessageBox::NoRole) : yes;
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    if (!parent) {
        // A box with no window of ours under it (a second copy refused, a
        // start that failed) has nothing to come up with: it keeps in front,
        // or a window that comes up after it (the running copy's) would hide
        // it and the host would never answer it.
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace

void QtDialogs::error(QWidget *parent, const QString &text)
{
    runBox(parent, QMessageBox::Critical, applicationTitle(), standardErrorText(text), false);
}

void QtDialogs::message(QWidget *parent, const QString &caption, const QString &text, bool icon)
{
    runBox(parent, icon ? QMessageBox::Information : QMessageBox::NoIcon, caption, text, false);
}

bool QtDialogs::question(QWidget *parent, const QString &caption, const QString &text)
{
    return runBox(parent, QMessageBox::Question, caption, text, true);
}

QString QtDialogs::openFile(QWidget *parent, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), folder, filter);
}

} // namespace vorka
