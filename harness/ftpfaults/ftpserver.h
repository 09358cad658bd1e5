#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// tests/support/ftpserver.py (pyftpdlib, 127.0.0.1, misbehaviour read from a
// control file) with a root folder this harness owns, so a case can also take
// a file away from the server.
class HarnessFtpServer
{
public:
    HarnessFtpServer();
    ~HarnessFtpServer();

    bool start(QString *why);
    void stop();

    QString hostSetting() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    static QString user() { return QStringLiteral("demo"); }
    static QString password() { return QStringLiteral("Pa55-w0rd,secret"); }

    void putFile(const QString &directory, const QString &name, const QByteArray &data);
    void removeFile(const QString &directory, const QString &name);
    void setBehaviour(const QJsonObject &behaviour);

    // Bytes that differ from file to file, so a mix-up shows.
    static QByteArray pattern(qint64 size, int seed);

private:
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
