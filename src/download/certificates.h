#pragma once

#include "download/serversettings.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorka {

// The certificate a content server presented for TLS, as the host is shown it.
struct ServerCertificate
{
    QString subject; // for which name: the server's own distinguished name
    QString issuer;  // who issued it
    QByteArray der;  // the certificate itself

    // "AB:CD:…", 32 bytes in hexadecimal: what desktop clients show.
    QString fingerprint() const;
    // The SHA-256 of its public key in libcurl's pinning form,
    // "sha256//<base64>"; empty when the certificate cannot be read.
    QString publicKeyPin() const;

    // From a PEM block ("-----BEGIN CERTIFICATE-----…"); nullopt when it holds none.
    static std::optional<ServerCertificate> fromPem(const QByteArray &pem, QString subject, QString issuer);
};

// The SHA-256 of DER bytes as "AB:CD:…".
QString sha256Fingerprint(const QByteArray &der);
// The SubjectPublicKeyInfo of a DER certificate, whole (tag and length
// included), as TLS pinning hashes it; empty when der is no certificate.
QByteArray subjectPublicKeyInfo(const QByteArray &der);

// A certificate the host said to trust for one server.
struct TrustedCertificate
{
    QString fingerprint;  // the certificate's, as the host was shown it
    QString publicKeyPin; // its key's, what the connection is held to
};

// The line of Config/Certificados.txt for a server: "host:port FINGERPRINT sha256//PIN".
QString trustLine(const QString &serverKey, const TrustedCertificate &trusted);
// The certificate a line keeps for serverKey; nullopt for another server's
// line, or one it cannot read.
std::optional<TrustedCertificate> parseTrustLine(const QString &line, const QString &serverKey);

// The certificates the host said to trust, one a server, in
// Config/Certificados.txt beside the settings file. The only reader and
// writer of that file, used on the UI thread only: the fetch asks through
// it and never reads the file itself. A file that cannot be written keeps
// the answer until the program ends.
class TrustedCertificates
{
public:
    explicit TrustedCertificates(const ContentServerSettings &server);

    static QString fileName() { return QStringLiteral("Certificados.txt"); }

    const QString &serverKey() const { return m_key; }
    // The certificate trusted for this server, if any.
    std::optional<TrustedCertificate> recall() const;
    // Whether certificate is the one trusted for this server.
    bool trusts(const ServerCertificate &certificate) const;
    // Trusts certificate for this server, in place of any before it.
    void remember(const ServerCertificate &certificate) const;

private:
    QString m_path; // empty: remembered for this run only
    QString m_key;
};

// The host's question about a certificate that could not be verified (the
// reason a batch ends with when the answer is no is one of failuretexts).
namespace certificatetexts {
inline const QString questionCaption = QStringLiteral("VORKA: Certificado del servidor");
// changed: the server had another certificate that the host trusted.
QString question(const QString &serverKey, const ServerCertificate &certificate, bool changed);
} // namespace certificatetexts

} // namespace vorka
