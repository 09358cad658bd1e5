#pragma once

#include "download/certificates.h"
#include "download/serversettings.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace vorka {

// Time limits of one fetch. The defaults are the product's; tests shorten them.
// Together they bound every step: no file holds the host for more than about
// a minute without a byte arriving, whatever the server does.
struct FetchTimeouts
{
    int connectSeconds = 60;      // to reach the server, greeting and login included
    int dataConnectionMs = 10000; // for the server to open the data connection
    // The same wait when passive mode is there to fall back on (Modo=auto):
    // a server whose connection back has not come by then is not coming, and
    // the host should not wait the full time before passive mode starts.
    int activeProbeMs = 4000;
    int replySeconds = 60; // for each reply on the control connection
    // A data connection whose bytes average less than slowBytesPerSecond
    // over any slowSeconds ends the file, however they are spread: a server
    // that trickles, or sends now and then a burst, would otherwise hold the
    // host for many minutes, and a stalled one for good. It is judged from
    // the moment the server's data connection is accepted.
    int slowSeconds = 30;
    int slowBytesPerSecond = 1024;
};

struct FetchRequest
{
    ContentServerSettings server;
    QString serverDirectory; // absolute, e.g. "/pruebas/"
    QString name;            // e.g. "mpg-intro01.mp4"
    QString contentFolder;   // where the file goes
    FetchTimeouts timeouts;
    // In auto mode, the mode that worked for the file before this one: it
    // goes before what Config/ remembers, so a batch that fell back keeps
    // to passive mode even where nothing can be remembered.
    std::optional<TransferMode> lastWorked = std::nullopt;
    // The certificate the host trusted for this server, read on the UI
    // thread as the fetch starts: the connection is then held to its key.
    std::optional<TrustedCertificate> trusted = std::nullopt;
};

struct FetchResult
{
    bool ok = false;
    QString message;           // why it failed; empty on success
    QString detail;            // what lay beneath the message, in Spanish; may be empty
    bool cancelled = false;    // stopped on request
    qint64 announcedSize = -1; // from SIZE, -1 when none
    qint64 statedSize = -1;    // from "(N bytes)" in the reply to RETR, -1 when none
    qint64 received = 0;
    QStringList transcript; // the control connection, the password masked
    bool passive = false;   // the file came (or was tried last) through passive mode
    // The mode the fetch ended in, Active or Passive (Auto: it never got as
    // far as choosing one).
    TransferMode mode = TransferMode::Auto;
    // The notice for the download log when the first mode's data connection
    // failed and the other one was used; empty when the first mode served.
    QString fallbackNotice;
    // The control connection was protected with TLS (AUTH TLS accepted).
    bool encrypted = false;
    // How many queued calls carried the progress counts to the thread that
    // waited for the fetch (FtpFetch; 0 from fetchFile itself). The
    // benchmark reads it.
    int progressCalls = 0;
};

// Asks the host, from the fetch's thread, whether to trust a certificate
// that could not be verified; blocks until answered. True for yes.
using TrustQuestion = std::function<bool(const ServerCertificate &)>;

// The environment variable that names a file of CA certificates to verify
// the server with instead of the system's store. Only the tests set it, to
// trust a CA of their own; a host has no use for it.
inline constexpr const char *kCaFileVariable = "VORKA_TLS_CA_FILE";

// How often, at most, a fetch looks for a cancel while it waits on curl or
// on the host's answer.
inline constexpr int kCancelPollMs = 100;

} // namespace vorka
