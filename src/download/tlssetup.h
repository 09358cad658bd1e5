#pragma once

#include "download/certificates.h"
#include "download/curlapi.h"
#include "download/fetchrequest.h"

#include <curl/curl.h>

#include <QByteArray>

#include <atomic>
#include <optional>

// How a fetch protects its connections with TLS, shared by the transfer of a
// file and the connection that only reads a certificate.

namespace vorka {

// How a connection is protected.
struct TlsPlan
{
    enum class Kind {
        Plain,  // Cifrado=no: plain FTP on purpose
        System, // TLS when offered, the certificate verified by the system's store
        Pinned, // TLS required, held to the key of the certificate the host trusted
    };
    Kind kind = Kind::System;
    TrustedCertificate trusted = {}; // for Pinned
    // The control connection protected, the data connections not: see
    // Transfer::isActiveOverTls().
    bool dataInClear = false;
};

// Why a protected connection ended before anything was fetched, when the
// host may have a say in it.
enum class TlsStop {
    None,
    Unverified,         // the system's store does not vouch for the certificate
    PinMismatch,        // the server's key is not the trusted certificate's
    CertificateChanged, // the key is, the certificate is not
};

// The server's own certificate (the first of its chain) as curl read it;
// nullopt before the handshake, or where the TLS library gives none.
std::optional<ServerCertificate> presentedCertificate(const CurlApi &api, CURL *curl);

// Settings common to every protected connection.
// verify: against the system's store; otherwise the caller decides.
template <typename Set>
void protectWithTls(Set &set, bool verify)
{
    // AUTH TLS first (curl's own choice would be AUTH SSL), and the control
    // connection stays protected to the end (no CCC).
    set(CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    set(CURLOPT_FTP_SSL_CCC, long(CURLFTPSSL_CCC_NONE));
    set(CURLOPT_CERTINFO, 1L);
    // Windows' TLS checks revocation lists too, and a venue's network that
    // cannot reach them would fail every download: a list that cannot be
    // fetched is let go, a certificate it revokes is not.
    set(CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (verify) {
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        const QByteArray caFile = qgetenv(kCaFileVariable);
        if (!caFile.isEmpty())
            set(CURLOPT_CAINFO, caFile.constData());
    } else {
        set(CURLOPT_SSL_VERIFYPEER, 0L);
        set(CURLOPT_SSL_VERIFYHOST, 0L);
    }
}

// Reads the certificate of a server the system does not vouch for, at url
// (the server's root), so the host can be shown it. The connection logs in
// as curl's anonymous user, if at all, and ends as soon as the certificate
// is read: the host's password never goes over a connection nobody has
// verified. Nothing is decided by what it reads; the fetch after a yes is
// held to the key the host saw.
std::optional<ServerCertificate> readUnverifiedCertificate(const FetchRequest &request, const QByteArray &url,
                                                           const std::atomic_bool *cancel);

} // namespace vorka
