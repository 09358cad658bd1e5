#pragma once

#include "download/curlapi.h"
#include "download/fetchrequest.h"
#include "download/ftpdialogue.h"
#include "download/partfile.h"
#include "download/slowtransfer.h"
#include "download/tlssetup.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <functional>
#include <optional>

namespace vorka {

// The URL of a file in a server directory, as curl is to read it.
QByteArray buildUrl(const ContentServerSettings &server, const QString &directory, const QString &file);
// What the server is asked for is the last component of the name; the local
// path keeps the whole name.
QString remoteName(const QString &name);

// One file in one data connection mode, with one libcurl easy handle: owns
// the handle and the partial file, and reads the control connection through
// curl's debug callback to learn what curl does not say (whether the login
// completed, the SIZE answer, the size stated in the reply to RETR, the final
// RETR reply).
class Transfer
{
public:
    // mode: Active or Passive; acceptMs: the wait for an active data connection.
    Transfer(const FetchRequest &request, const TlsPlan &tls, TransferMode mode, int acceptMs,
             const std::function<void(qint64)> &onSize, const std::function<void(qint64)> &onProgress,
             const std::atomic_bool *cancel);
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    FetchResult run();

    bool hasDataConnectionFailed() const { return m_dataConnectionFailed; }
    TlsStop tlsStop() const { return m_tlsStop; }
    // The server accepted TLS on a connection in active mode. libcurl 7.87
    // and 7.88 (Debian 12's, and the Windows build's) never secure a data
    // connection they accept, and the transfer hangs (curl issue 10666,
    // mended in 8.0): such a connection is given up as soon as the login is
    // through, before any data connection is asked for.
    bool isActiveOverTls() const { return m_activeOverTls; }
    // The certificate the server presented on this connection, if curl read one.
    const std::optional<ServerCertificate> &presented() const { return m_presented; }

private:
    CURLcode configure(const QByteArray &url, const QByteArray &user, const QByteArray &password);
    CURLcode perform();
    FetchResult judge(CURLcode rc);
    bool isCancelRequested() const { return m_cancel && m_cancel->load(); }
    void report(qint64 count);
    void reportProgress();
    bool isTooSlow();
    bool dataConnectionFailed(CURLcode rc) const;
    FetchResult failTransfer(CURLcode rc);
    QString connectFailureDetail(CURLcode rc) const;
    FetchResult putInPlace();
    FetchResult fail(const QString &message, const QString &detail = QString());
    QString masked(QString text) const;
    FetchResult finish();
    bool openPart();
    bool certificateStillTrusted();

    static size_t onWrite(char *data, size_t size, size_t count, void *self);
    static int onXferInfo(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int onSocket(void *self, curl_socket_t socket, curlsocktype purpose);
    static int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *self);
    void onCommand(const QByteArray &line);
    void onReply(const QByteArray &line);

    const FetchRequest &m_request;
    const TlsPlan m_tls;
    TlsStop m_tlsStop = TlsStop::None;
    bool m_activeOverTls = false;
    std::optional<ServerCertificate> m_presented;
    const bool m_passive;
    const int m_acceptMs;
    bool m_dataConnectionFailed = false;
    const std::function<void(qint64)> &m_onSize;
    const std::function<void(qint64)> &m_onProgress;
    const std::atomic_bool *m_cancel;
    const QString m_target;
    const QString m_part;
    QFile m_partFile;
    BackgroundFlush m_flush{m_part};
    CURL *m_curl = nullptr;
    const CurlApi *m_api = nullptr;
    curl_slist *m_quote = nullptr;
    FetchResult m_result;
    qint64 m_received = 0;
    qint64 m_reported = 0;      // the count last reported
    qint64 m_nextBlock = 0;     // the next 32 KiB block to report
    QElapsedTimer m_lastReport; // since the last report; invalid before the first
    QElapsedTimer m_clock;      // since the fetch began
    SlowTransferRule m_slow;
    QString m_slowFailure; // why the data connection was given up
    FtpDialogue m_dialogue;
    bool m_cancelled = false;
    QElapsedTimer m_quitSent;
    QString m_localError;
    QString m_serverAddress;
    QString m_foreignPeer;
};

} // namespace vorka
