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

QMessageBox::StandardButton runBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                   const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    // Errors name files and folders, whose names may hold anything: text, never markup.
    box.setTextFormat(Qt::PlainText);
    if (auto *b = box.button(QMessageBox::Yes))
        b->setText(QStringLiteral("Sí"));
    if (auto *b = box.button(QMessageBox::No))
        b->setText(QStringLiteral("No"));
    if (auto *b = box.button(QMessageBox::Ok))
        b->setText(QStringLiteral("Aceptar"));
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

void QtDialogs::error(QWidget *parent, const QString &text)
{
    runBox(parent, QMessageBox::Critical, applicationTitle(), standardErrorText(text), QMessageBox::Ok);
}

void QtDialogs::message(QWidget *parent, const QString &caption, const QString &text, bool icon)
{
    runBox(parent, icon ? QMessageBox::Information : QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
}

bool QtDialogs::question(QWidget *parent, const QString &caption, const QString &text)
{
    return runBox(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

QString QtDialogs::openFile(QWidget *parent, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), folder, filter);
}

} // namespace vorka
