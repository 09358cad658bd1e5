#include "download/failuretexts.h"

#include <QRegularExpression>

namespace vorka::failuretexts {

namespace {

// "1 KB/s" as the host's system writes it (1024 bytes to the KB), or bytes
// when the limit is no whole number of KB.
QString speedText(int bytesPerSecond)
{
    if (bytesPerSecond >= 1024 && bytesPerSecond % 1024 == 0)
        return QStringLiteral("%1 KB/s").arg(bytesPerSecond / 1024);
    return QStringLiteral("%1 bytes/s").arg(bytesPerSecond);
}

QString capitalised(const QString &s) { return s.left(1).toUpper() + s.mid(1); }

} // namespace

QString connectFailureMessage(const ContentServerSettings &server)
{
    return QStringLiteral("No se ha podido conectar con el servidor ") + server.ContentServerHost;
}

QString passiveFallbackNotice()
{
    return QStringLiteral("Sin conexión de datos en modo activo: se usa el modo pasivo");
}

QString activeFallbackNotice() { return QStringLiteral("Sin conexión de datos en modo pasivo: se usa el modo activo"); }

QString encryptedPassiveNotice() { return QStringLiteral("Conexión cifrada (TLS): los datos llegan en modo pasivo"); }

QString activeInClearNotice()
{
    return QStringLiteral("Modo activo: los archivos llegan sin cifrar; el usuario y la contraseña van cifrados");
}

QString serverSaid(const QString &reply) { return QStringLiteral("el servidor respondió: «%1»").arg(reply.trimmed()); }

QString cancelled() { return QStringLiteral("Descarga cancelada"); }

QString invalidName(const QString &name) { return QStringLiteral("Nombre de archivo no válido: «%1»").arg(name); }

QString noClient() { return QStringLiteral("No se pudo crear el cliente FTP"); }

QString outOfMemory() { return QStringLiteral("Sin memoria"); }

QString ftpError(const QString &curlText) { return QStringLiteral("Error de FTP: ") + curlText; }

QString certificateChanged(const QString &serverKey)
{
    return QStringLiteral("El certificado del servidor %1 ha cambiado").arg(serverKey);
}

QString notConfirmed(const QString &reply)
{
    return QStringLiteral("La transferencia no se confirmó; ") + serverSaid(reply);
}

QString incomplete(qint64 received, qint64 expected)
{
    return QStringLiteral("La transferencia quedó incompleta: llegaron %1 de %2 bytes").arg(received).arg(expected);
}

QString nothingSentNoSize() { return QStringLiteral("El servidor no envió ningún byte ni dijo el tamaño del archivo"); }

QString silentFor(int seconds) { return QStringLiteral("No llegaron datos durante %1 s").arg(seconds); }

QString tooSlow(int bytesPerSecond, int seconds)
{
    return QStringLiteral("El servidor envía demasiado despacio: menos de %1 durante %2 s")
        .arg(speedText(bytesPerSecond))
        .arg(seconds);
}

QString activeDataNotEncryptable() { return QStringLiteral("La conexión de datos en modo activo no se puede cifrar"); }

QString foreignDataConnection(const QString &peer, const QString &serverAddress)
{
    return QStringLiteral("Se rechazó una conexión de datos desde %1, que no es el servidor (%2)")
        .arg(peer, serverAddress);
}

QString unknownAddress() { return QStringLiteral("una dirección desconocida"); }

QString folderRefused(const QString &directory, const QString &reply)
{
    return QStringLiteral("No se pudo abrir la carpeta %1; ").arg(directory) + serverSaid(reply);
}

QString fileRefused(const QString &reply)
{
    return QStringLiteral("No se pudo obtener el archivo; ") + serverSaid(reply);
}

QString commandRefused(const QString &reply) { return capitalised(serverSaid(reply)); }

QString noDataConnectionWithin(int milliseconds)
{
    // The host's system writes a decimal comma.
    return QStringLiteral("El servidor no abrió la conexión de datos en %1 s")
        .arg(QString::number(milliseconds / 1000.0).replace(QLatin1Char('.'), QLatin1Char(',')));
}

QString noReplyWithin(int seconds) { return QStringLiteral("El servidor no respondió en %1 s").arg(seconds); }

QString loginRefused(const QString &reply)
{
    return QStringLiteral("no se aceptó el usuario o la contraseña; ") + serverSaid(reply);
}

QString connectionRefused(const QString &reply)
{
    return QStringLiteral("el servidor no admite la conexión; ") + serverSaid(reply);
}

QString hostNotFound(const QString &host) { return QStringLiteral("no se encuentra el servidor «%1»").arg(host); }

QString nothingListening(int port)
{
    return QStringLiteral("nada atiende en el puerto %1 o la red no llega al servidor").arg(port);
}

QString noServerInVariable(const QString &variable) { return QStringLiteral("%1 no indica el servidor").arg(variable); }

QString settingsFileMissing(const QString &settingsFile)
{
    return QStringLiteral("falta el archivo de configuración %1").arg(settingsFile);
}

QString noServerInFile(const QString &settingsFile)
{
    return QStringLiteral("%1 no indica el servidor (Host en la sección [ContentServer])").arg(settingsFile);
}

QString noServer() { return QStringLiteral("no se ha indicado el servidor"); }

QString badPort(const QString &host, const QString &source)
{
    const QString where = source.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(source);
    return QStringLiteral("el puerto de «%1» no es válido%2").arg(host, where);
}

QString certificateUnverified() { return QStringLiteral("su certificado no se pudo verificar"); }

QString certificateNotTheAccepted() { return QStringLiteral("su certificado no es el que se aceptó"); }

QString tlsNoLongerOffered() { return QStringLiteral("ya no ofrece conexión cifrada (TLS), y antes la ofrecía"); }

QString tlsFailed() { return QStringLiteral("no se pudo establecer la conexión cifrada (TLS)"); }

QString loginNotCompleted(int seconds)
{
    return QStringLiteral("el servidor no completó el inicio de sesión en %1 s").arg(seconds);
}

QString noGreeting(int seconds) { return QStringLiteral("el servidor no respondió en %1 s").arg(seconds); }

QString otherModeDetail(TransferMode other, const QString &message)
{
    return QStringLiteral("en modo %1, %2")
        .arg(other == TransferMode::Passive ? QStringLiteral("pasivo") : QStringLiteral("activo"),
             message.left(1).toLower() + message.mid(1));
}

QString libraryMissing(const QString &tried)
{
    return QStringLiteral("No se encuentra la biblioteca de descargas (libcurl): %1").arg(tried);
}

QString libraryIncompatible(const QString &file)
{
    return QStringLiteral("La biblioteca de descargas (%1) no es compatible").arg(file);
}

QString libraryNotStarted(const QString &file)
{
    return QStringLiteral("La biblioteca de descargas (%1) no se pudo iniciar").arg(file);
}

QString cannotSave(const QString &path, const QString &why)
{
    return QStringLiteral("No se pudo guardar %1 en el disco: %2").arg(path, why);
}

QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("No se pudo escribir %1: %2").arg(path, why);
}

QString cannotReplace(const QString &path, const QString &why)
{
    return QStringLiteral("No se pudo reemplazar %1: %2").arg(path, why);
}

QString certificateRefused(const QString &serverKey)
{
    return QStringLiteral("No se confió en el certificado del servidor %1").arg(serverKey);
}

QString certificateRefusedDetail()
{
    return QStringLiteral("este equipo no puede verificarlo y se respondió «No» a la pregunta");
}

QString failureLine(const QString &name, const QString &message, const QString &detail)
{
    QString why = message.trimmed();
    if (!detail.isEmpty())
        why += (why.isEmpty() ? QString() : QStringLiteral(": ")) + detail;
    // A sentence that already ends, also inside a closing quote or
    // parenthesis (a server's reply, quoted whole), gets no second full stop.
    static const QRegularExpression ended(QStringLiteral("[.!?][»\"')]*$"));
    if (!ended.match(why).hasMatch())
        why += QLatin1Char('.');
    QString line = QStringLiteral("Error al descargar %1. %2").arg(name, why);
    // One line, whatever a server reply or a path held.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString unexpected() { return QStringLiteral("Error inesperado"); }

QString cancelledAt(const QString &name) { return QStringLiteral("Descarga cancelada en %1.").arg(name); }

} // namespace vorka::failuretexts
