#include "download/certificates.h"

#include "app/error.h"
#include "app/textfile.h"
#include "download/modememory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <mutex>

namespace vorka {

namespace {

// One DER element: where its content starts and how long it is.
struct Element
{
    quint8 tag = 0;
    qsizetype start = 0;   // of the element, tag included
    qsizetype content = 0; // of its content
    qsizetype length = 0;  // of its content
    qsizetype end() const { return content + length; }
};

// The element at pos, within limit; nullopt when the bytes are no DER there.
std::optional<Element> elementAt(const QByteArray &der, qsizetype pos, qsizetype limit)
{
    if (pos + 2 > limit)
        return std::nullopt;
    Element e;
    e.tag = quint8(der[pos]);
    e.start = pos;
    qsizetype at = pos + 1;
    const quint8 first = quint8(der[at++]);
    if (first < 0x80) {
        e.length = first;
    } else {
        const int bytes = first & 0x7f;
        // Four length bytes reach far past any certificate.
        if (bytes == 0 || bytes > 4 || at + bytes > limit)
            return std::nullopt;
        for (int i = 0; i < bytes; ++i)
            e.length = (e.length << 8) | quint8(der[at++]);
    }
    e.content = at;
    if (e.length < 0 || e.end() > limit)
        return std::nullopt;
    return e;
}

constexpr quint8 kSequence = 0x30;
constexpr quint8 kInteger = 0x02;
constexpr quint8 kExplicitVersion = 0xa0;

// What this run was told, by file and server: it holds also where Config/
// cannot be written, so the rest of a batch does not ask again.
std::mutex g_mutex;
QHash<QString, TrustedCertificate> g_trusted;

QString entryOf(const QString &path, const QString &key) { return path + QLatin1Char('\n') + key; }

QStringList readLines(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    try {
        return textfile::splitLines(textfile::read(path));
    } catch (const Error &) {
        return {};
    }
}

} // namespace

QString sha256Fingerprint(const QByteArray &der)
{
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(':').toUpper());
}

QByteArray subjectPublicKeyInfo(const QByteArray &der)
{
    // Certificate ::= SEQUENCE { tbsCertificate, signatureAlgorithm, signature }
    // TBSCertificate ::= SEQUENCE { [0] version OPTIONAL, serialNumber,
    //   signature, issuer, validity, subject, subjectPublicKeyInfo, ... }
    const auto certificate = elementAt(der, 0, der.size());
    if (!certificate || certificate->tag != kSequence)
        return {};
    const auto tbs = elementAt(der, certificate->content, certificate->end());
    if (!tbs || tbs->tag != kSequence)
        return {};
    auto field = elementAt(der, tbs->content, tbs->end());
    if (field && field->tag == kExplicitVersion)
        field = elementAt(der, field->end(), tbs->end());
    if (!field || field->tag != kInteger)
        return {};
    // signature, issuer, validity, subject, then the key.
    for (int i = 0; i < 5 && field; ++i)
        field = elementAt(der, field->end(), tbs->end());
    if (!field || field->tag != kSequence)
        return {};
    return der.mid(field->start, field->end() - field->start);
}

QString ServerCertificate::fingerprint() const { return sha256Fingerprint(der); }

QString ServerCertificate::publicKeyPin() const
{
    const QByteArray key = subjectPublicKeyInfo(der);
    if (key.isEmpty())
        return {};
    return QStringLiteral("sha256//")
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toBase64());
}

std::optional<ServerCertificate> ServerCertificate::fromPem(const QByteArray &pem, QString subject, QString issuer)
{
    static const QRegularExpression block(
        QStringLiteral("-----BEGIN CERTIFICATE-----([A-Za-z0-9+/=\\s]+)-----END CERTIFICATE-----"));
    const QRegularExpressionMatch m = block.match(QString::fromLatin1(pem));
    if (!m.hasMatch())
        return std::nullopt;
    QByteArray base64 = m.captured(1).toLatin1();
    base64.replace('\r', "").replace('\n', "").replace(' ', "").replace('\t', "");
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return ServerCertificate{std::move(subject), std::move(issuer), decoded.decoded};
}

QString trustLine(const QString &serverKey, const TrustedCertificate &trusted)
{
    return serverKey + QLatin1Char(' ') + trusted.fingerprint + QLatin1Char(' ') + trusted.publicKeyPin;
}

std::optional<TrustedCertificate> parseTrustLine(const QString &line, const QString &serverKey)
{
    const QStringList fields = line.simplified().split(QLatin1Char(' '));
    if (fields.size() != 3 || fields.at(0).compare(serverKey, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    static const QRegularExpression fingerprint(QStringLiteral("^([0-9A-F]{2}:){31}[0-9A-F]{2}$"));
    static const QRegularExpression pin(QStringLiteral("^sha256//[A-Za-z0-9+/]{43}=$"));
    const QString print = fields.at(1).toUpper();
    if (!fingerprint.match(print).hasMatch() || !pin.match(fields.at(2)).hasMatch())
        return std::nullopt;
    return TrustedCertificate{print, fields.at(2)};
}

TrustedCertificates::TrustedCertificates(const ContentServerSettings &server)
    : m_key(ModeMemory::key(server))
{
    if (!server.settingsFile.isEmpty())
        m_path = QFileInfo(server.settingsFile).dir().filePath(fileName());
}

std::optional<TrustedCertificate> TrustedCertificates::recall() const
{
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_trusted.constFind(entryOf(m_path, m_key));
        if (it != g_trusted.constEnd())
            return *it;
    }
    for (const QString &line : readLines(m_path)) {
        if (auto trusted = parseTrustLine(line, m_key))
            return trusted;
    }
    return std::nullopt;
}

bool TrustedCertificates::trusts(const ServerCertificate &certificate) const
{
    const auto trusted = recall();
    return trusted && trusted->fingerprint == certificate.fingerprint()
           && trusted->publicKeyPin == certificate.publicKeyPin();
}

void TrustedCertificates::remember(const ServerCertificate &certificate) const
{
    const TrustedCertificate trusted{certificate.fingerprint(), certificate.publicKeyPin()};
    if (trusted.publicKeyPin.isEmpty())
        return;
    {
        std::lock_guard lock(g_mutex);
        g_trusted.insert(entryOf(m_path, m_key), trusted);
    }
    if (m_path.isEmpty())
        return;
    QStringList lines;
    for (const QString &line : readLines(m_path)) {
        // Every other server's line stays; this server's is replaced.
        const QString first = line.simplified().section(QLatin1Char(' '), 0, 0);
        if (line.trimmed().isEmpty() || first.compare(m_key, Qt::CaseInsensitive) == 0)
            continue;
        lines << line;
    }
    lines << trustLine(m_key, trusted);
    try {
        textfile::write(m_path, lines.join(QStringLiteral("\r\n")));
    } catch (const Error &) {
        // A Config/ that cannot be written: trusted for this run only.
    }
}

namespace certificatetexts {

QString question(const QString &serverKey, const ServerCertificate &certificate, bool changed)
{
    const QString opening =
        changed ? QStringLiteral("El servidor de contenidos %1 presenta un certificado distinto del que usted aceptó, "
                                 "y este equipo no puede verificarlo.")
                : QStringLiteral(
                    "El servidor de contenidos %1 presenta un certificado que este equipo no puede verificar.");
    const QString unknown = QStringLiteral("(sin nombre)");
    return opening.arg(serverKey) + QStringLiteral("\n\n")
           + QStringLiteral("Emitido por: %1\nPara: %2\nHuella SHA-256:\n%3\n\n")
                 .arg(certificate.issuer.isEmpty() ? unknown : certificate.issuer,
                      certificate.subject.isEmpty() ? unknown : certificate.subject, certificate.fingerprint())
           + QStringLiteral("Si no esperaba esta pregunta, alguien podría estar suplantando al servidor: "
                            "compare la huella con la que le dio su proveedor.\n\n"
                            "¿Desea confiar en este certificado?");
}

} // namespace certificatetexts

} // namespace vorka
