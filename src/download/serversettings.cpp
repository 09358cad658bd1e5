#include "download/serversettings.h"

#include "download/failuretexts.h"

#include <QFile>
#include <QStringList>

namespace vorka {

namespace {

constexpr int kDefaultFtpPort = 21;

struct HostAndPort
{
    QString host;
    int port = 0;
};

int parsePort(QStringView text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port > 0 && port <= 65535 ? port : 0;
}

HostAndPort split(const QString &setting)
{
    const QString s = setting.trimmed();
    if (s.startsWith(QLatin1Char('['))) {
        const qsizetype close = s.indexOf(QLatin1Char(']'));
        if (close < 0)
            return {s, 0};
        const QString host = s.mid(1, close - 1);
        const QStringView rest = QStringView(s).mid(close + 1);
        if (rest.isEmpty())
            return {host, kDefaultFtpPort};
        if (!rest.startsWith(QLatin1Char(':')))
            return {host, 0};
        return {host, parsePort(rest.mid(1))};
    }
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {s, kDefaultFtpPort};
    // More than one colon without brackets is a bare IPv6 address.
    if (s.indexOf(QLatin1Char(':'), colon + 1) >= 0)
        return {s, kDefaultFtpPort};
    return {s.left(colon), parsePort(QStringView(s).mid(colon + 1))};
}

// A value it does not know leaves the mode that works in most places.
TransferMode parseMode(QString value)
{
    // "Modo=pasivo ; comment" reads as pasivo.
    value = value.section(QLatin1Char(';'), 0, 0).trimmed();
    if (value.compare(QLatin1String("activo"), Qt::CaseInsensitive) == 0)
        return TransferMode::Active;
    if (value.compare(QLatin1String("pasivo"), Qt::CaseInsensitive) == 0)
        return TransferMode::Passive;
    return TransferMode::Auto;
}

// Only a plain "no" turns encryption off: a value it does not know keeps
// the protection, which costs nothing where the server offers none.
bool parseEncryption(QString value)
{
    value = value.section(QLatin1Char(';'), 0, 0).trimmed();
    return value.compare(QLatin1String("no"), Qt::CaseInsensitive) != 0;
}

// A small reader rather than QSettings: QSettings turns a value with a comma
// into a list and interprets backslashes, which would corrupt a password.
void readIni(const QString &path, ContentServerSettings &settings)
{
    settings.settingsFile = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    settings.settingsFileFound = true;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    bool inSection = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection =
                line.mid(1, line.size() - 2).trimmed().compare(QLatin1String("ContentServer"), Qt::CaseInsensitive)
                == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (key.compare(QLatin1String("Host"), Qt::CaseInsensitive) == 0) {
            settings.ContentServerHost = value;
            settings.hostSource = path;
        } else if (key.compare(QLatin1String("User"), Qt::CaseInsensitive) == 0)
            settings.ContentServerUser = value;
        else if (key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
            settings.ContentServerPassword = value;
        else if (key.compare(QLatin1String("Modo"), Qt::CaseInsensitive) == 0)
            settings.transferMode = parseMode(value);
        else if (key.compare(QLatin1String("Cifrado"), Qt::CaseInsensitive) == 0)
            settings.encryption = parseEncryption(value);
    }
}

bool overrideFromEnvironment(const char *name, QString &value)
{
    if (!qEnvironmentVariableIsSet(name))
        return false;
    value = qEnvironmentVariable(name);
    return true;
}

} // namespace

QString ContentServerSettings::hostName() const { return split(ContentServerHost).host; }

int ContentServerSettings::port() const
{
    const HostAndPort hp = split(ContentServerHost);
    return hp.host.isEmpty() ? 0 : hp.port;
}

QString ContentServerSettings::problem() const
{
    if (hostName().isEmpty()) {
        if (hostSource.startsWith(QLatin1String("VORKA_")))
            return failuretexts::noServerInVariable(hostSource);
        if (!settingsFile.isEmpty() && !settingsFileFound)
            return failuretexts::settingsFileMissing(settingsFile);
        if (!settingsFile.isEmpty())
            return failuretexts::noServerInFile(settingsFile);
        return failuretexts::noServer();
    }
    if (port() == 0)
        return failuretexts::badPort(ContentServerHost, hostSource);
    return QString();
}

ContentServerSettings ContentServerSettings::load(const QString &iniPath)
{
    ContentServerSettings settings;
    readIni(iniPath, settings);
    if (overrideFromEnvironment("VORKA_CONTENT_HOST", settings.ContentServerHost))
        settings.hostSource = QStringLiteral("VORKA_CONTENT_HOST");
    overrideFromEnvironment("VORKA_CONTENT_USER", settings.ContentServerUser);
    overrideFromEnvironment("VORKA_CONTENT_PASSWORD", settings.ContentServerPassword);
    return settings;
}

} // namespace vorka
