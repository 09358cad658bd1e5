#include "download/transfer.h"

#include "app/error.h"
#include "download/failuretexts.h"
#include "download/modememory.h"
#include "platform/durablefile.h"
#include "platform/netpeer.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <system_error>

namespace vorka {

namespace {

constexpr qint64 kProgressBlock = 32768;
// Between two blocks the bytes received are reported at most this often: a
// slow server's first bytes show at once, a fast one costs few more reports.
constexpr qint64 kProgressIntervalMs = 100;
constexpr long kReceiveBuffer = 100 * 1024;
// How long the answer to QUIT is worth waiting for.
constexpr qint64 kQuitReplyMs = 10;

bool isTransferOver(int finalReply) { return finalReply == 226 || finalReply == 225 || finalReply == 250; }

bool hasLineBreak(const QString &s) { return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')); }

} // namespace

QString remoteName(const QString &name)
{
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

QByteArray buildUrl(const ContentServerSettings &server, const QString &directory, const QString &file)
{
    QByteArray url = "ftp://";
    const QString host = server.hostName();
    if (host.contains(QLatin1Char(':')))
        url += '[' + host.toUtf8() + ']';
    else
        url += QUrl::toPercentEncoding(host, ".-");
    url += ':' + QByteArray::number(server.port());
    // With the single-CWD method curl changes to everything before the last
    // slash of the decoded path. The directory goes in whole, its slashes
    // encoded, so the server is sent exactly the directory it was given
    // ("/pruebas/", absolute, trailing slash and all), not curl's reading of it.
    url += '/' + QUrl::toPercentEncoding(directory) + '/';
    url += QUrl::toPercentEncoding(file);
    return url;
}

Transfer::Transfer(const FetchRequest &request, const TlsPlan &tls, TransferMode mode, int acceptMs,
                   const std::function<void(qint64)> &onSize, const std::function<void(qint64)> &onProgress,
                   const std::atomic_bool *cancel)
    : m_request(request),
      m_tls(tls),
      m_passive(mode == TransferMode::Passive),
      m_acceptMs(acceptMs),
      m_onSize(onSize),
      m_onProgress(onProgress),
      m_cancel(cancel),
      m_target(QDir(request.contentFolder).filePath(request.name)),
      m_part(partialDownloadPath(request.contentFolder, request.name)),
      m_partFile(m_part),
      m_nextBlock(kProgressBlock),
      m_slow(request.timeouts.slowSeconds, request.timeouts.slowBytesPerSecond)
{
    m_clock.start();
}

Transfer::~Transfer()
{
    if (m_curl)
        m_api->easy_cleanup(m_curl);
    if (m_quote)
        m_api->slist_free_all(m_quote);
}

FetchResult Transfer::run()
{
    const QString remote = remoteName(m_request.name);
    if (remote.isEmpty() || hasLineBreak(m_request.name) || hasLineBreak(m_request.serverDirectory))
        return fail(failuretexts::invalidName(m_request.name));
    const QString settingsProblem = m_request.server.problem();
    if (!settingsProblem.isEmpty())
        return fail(connectFailureMessage(m_request.server), settingsProblem);

    try {
        m_api = &curlApi();
    } catch (const Error &e) {
        return fail(e.message());
    }
    m_curl = m_api->easy_init();
    if (!m_curl)
        return fail(failuretexts::noClient());
    const QByteArray url = buildUrl(m_request.server, m_request.serverDirectory, remote);
    const QByteArray user = m_request.server.ContentServerUser.toUtf8();
    const QByteArray password = m_request.server.ContentServerPassword.toUtf8();
    // The leading "*" makes a refused SIZE harmless; curl's own SIZE is
    // switched off by CURLOPT_IGNORE_CONTENT_LENGTH because a 550 to it
    // would abort the fetch.
    m_quote = m_api->slist_append(nullptr, QByteArray("*SIZE " + remote.toUtf8()).constData());
    if (!m_quote)
        return fail(failuretexts::outOfMemory());

    const FetchTimeouts &t = m_request.timeouts;
    CURLcode rc = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK)
            rc = m_api->easy_setopt(m_curl, option, value);
    };
    set(CURLOPT_URL, url.constData());
    set(CURLOPT_PROTOCOLS_STR, "ftp");
    set(CURLOPT_USERNAME, user.constData());
    set(CURLOPT_PASSWORD, password.constData());
    set(CURLOPT_NOSIGNAL, 1L);
    // Closing the connection with the handle sends QUIT through it, so
    // the transcript shows it; one handle per file reuses nothing anyway.
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    if (m_passive) {
        set(CURLOPT_FTPPORT, static_cast<const char *>(nullptr));
        // EPSV first: the only passive command over IPv6, and it names no
        // address that NAT could have rewritten; PASV when it is refused.
        set(CURLOPT_FTP_USE_EPSV, 1L);
    } else {
        set(CURLOPT_FTPPORT, "-");
        // PORT over IPv4, as the content server expects; over IPv6,
        // where PORT cannot carry the address, curl sends EPRT whatever
        // this says.
        set(CURLOPT_FTP_USE_EPRT, 0L);
    }
    m_result.passive = m_passive;
    m_result.mode = m_passive ? TransferMode::Passive : TransferMode::Active;
    // Covers the TCP connection, the greeting and the login; without it
    // an address that never answers would hold the host for minutes.
    set(CURLOPT_CONNECTTIMEOUT, long(t.connectSeconds));
    set(CURLOPT_ACCEPTTIMEOUT_MS, long(m_acceptMs));
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT, long(t.replySeconds));
    set(CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    set(CURLOPT_PREQUOTE, m_quote);
    // The same receive buffer as curl's own client: fewer, larger reads
    // and writes; the progress is still reported at every 32 KiB block.
    set(CURLOPT_BUFFERSIZE, kReceiveBuffer);
    set(CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_SOCKOPTFUNCTION, &Transfer::onSocket);
    set(CURLOPT_SOCKOPTDATA, this);
    set(CURLOPT_DEBUGFUNCTION, &Transfer::onDebug);
    set(CURLOPT_DEBUGDATA, this);
    set(CURLOPT_VERBOSE, 1L);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::onXferInfo);
    set(CURLOPT_XFERINFODATA, this);
    switch (m_tls.kind) {
    case TlsPlan::Kind::Plain:
        set(CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
        break;
    case TlsPlan::Kind::System:
        set(CURLOPT_USE_SSL, long(m_tls.dataInClear ? CURLUSESSL_CONTROL : CURLUSESSL_TRY));
        protectWithTls(set, true);
        break;
    case TlsPlan::Kind::Pinned: {
        // A server that offered TLS before must again: a connection
        // stripped of it would carry the password in clear.
        set(CURLOPT_USE_SSL, long(m_tls.dataInClear ? CURLUSESSL_CONTROL : CURLUSESSL_ALL));
        // The host trusted this very certificate, its name and issuer as
        // they are: the key decides, in the handshake (of the data
        // connection too), before a byte is sent.
        protectWithTls(set, false);
        const QByteArray pin = m_tls.trusted.publicKeyPin.toLatin1();
        set(CURLOPT_PINNEDPUBLICKEY, pin.constData());
        break;
    }
    }
    if (rc != CURLE_OK)
        return fail(failuretexts::ftpError(QString::fromUtf8(m_api->easy_strerror(rc))));

    rc = perform();
    // curl 7.88 takes only 226 and 250 as the end of a transfer; 225 (data
    // connection closed, transfer over) is as good, and the checks below
    // still catch a transfer that ended short.
    if (rc == CURLE_PARTIAL_FILE && m_dialogue.retrFinal() == 225)
        rc = CURLE_OK;

    // What arrived since the last report is reported as soon as the data
    // ended, before the outcome.
    if (m_received > m_reported && !m_cancelled)
        report(m_received);
    m_result.received = m_received;

    if (m_cancelled)
        return fail(failuretexts::cancelled());
    if (rc == CURLE_PEER_FAILED_VERIFICATION)
        m_tlsStop = TlsStop::Unverified;
    else if (rc == CURLE_SSL_PINNEDPUBKEYNOTMATCH)
        m_tlsStop = TlsStop::PinMismatch;
    if (m_tlsStop == TlsStop::None && !certificateStillTrusted())
        m_tlsStop = TlsStop::CertificateChanged;
    if (m_tlsStop == TlsStop::CertificateChanged)
        return fail(failuretexts::certificateChanged(ModeMemory::key(m_request.server)));
    if (rc != CURLE_OK)
        return failTransfer(rc);
    if (!isTransferOver(m_dialogue.retrFinal()))
        return fail(failuretexts::notConfirmed(m_dialogue.retrFinalLine()));
    // curl no longer checks the length (see above), so a data connection
    // closed early and answered 226 is caught here. Without any stated
    // size an empty transfer is taken for a cut one: no game file is empty.
    const qint64 expected = m_dialogue.announcedSize() >= 0 ? m_dialogue.announcedSize() : m_dialogue.statedSize();
    if (expected >= 0 && m_received < expected)
        return fail(failuretexts::incomplete(m_received, expected));
    if (expected < 0 && m_received == 0)
        return fail(failuretexts::nothingSentNoSize());
    return putInPlace();
}

// curl's multi interface driven by hand, so that a cancel is seen within
// one short wait whatever step the fetch is in. The waits curl makes by
// itself (the final reply, QUIT) look at onXferInfo once a second.
// Each turn of the loop is also the clock of the data connection: it
// reports bytes still unreported and judges the speed, so a stall ends as
// surely as a trickle. curl awaits the final reply inside one call, after
// the data connection closed, so a file whose bytes are all in is never
// judged while its server is slow to confirm it.
CURLcode Transfer::perform()
{
    CURLM *multi = m_api->multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_OK;
    if (m_api->multi_add_handle(multi, m_curl) != CURLM_OK) {
        m_api->multi_cleanup(multi);
        return CURLE_OUT_OF_MEMORY;
    }
    for (;;) {
        int running = 0;
        CURLMcode mc = m_api->multi_perform(multi, &running);
        if (mc == CURLM_OK && running == 0) {
            int left = 0;
            while (CURLMsg *msg = m_api->multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE)
                    result = msg->data.result;
            }
            break;
        }
        if (mc == CURLM_OK && isCancelRequested()) {
            m_cancelled = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (mc == CURLM_OK && m_activeOverTls && m_dialogue.loggedIn()) {
            // Verified and logged in; the data connection would hang.
            result = CURLE_FTP_ACCEPT_FAILED;
            break;
        }
        if (mc == CURLM_OK) {
            reportProgress();
            if (isTooSlow()) {
                result = CURLE_OPERATION_TIMEDOUT;
                break;
            }
        }
        if (mc == CURLM_OK)
            mc = m_api->multi_poll(multi, nullptr, 0, kCancelPollMs, nullptr);
        if (mc != CURLM_OK) {
            m_localError = failuretexts::ftpError(QString::fromUtf8(m_api->multi_strerror(mc)));
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    // An unfinished transfer ends here, its connection closed without QUIT.
    m_api->multi_remove_handle(multi, m_curl);
    m_api->multi_cleanup(multi);
    return result;
}

void Transfer::report(qint64 count)
{
    m_reported = count;
    m_lastReport.start();
    m_onProgress(count);
}

// Every 32 KiB block as it completes, and in between the bytes received
// so far: the first ones at once, then at most every kProgressIntervalMs.
void Transfer::reportProgress()
{
    while (m_received >= m_nextBlock) {
        report(m_nextBlock);
        m_nextBlock += kProgressBlock;
    }
    if (m_received > m_reported && (!m_lastReport.isValid() || m_lastReport.elapsed() >= kProgressIntervalMs))
        report(m_received);
}

// Judged over the data connection only, and only while bytes may still
// come: the login, the wait for the server to connect and the final
// reply have limits of their own.
bool Transfer::isTooSlow()
{
    if (!m_slow.started() || m_dialogue.retrFinal() != 0)
        return false;
    const qint64 expected = m_dialogue.announcedSize() >= 0 ? m_dialogue.announcedSize() : m_dialogue.statedSize();
    if (expected >= 0 && m_received >= expected)
        return false;
    switch (m_slow.judge(m_clock.elapsed(), m_received)) {
    case SlowTransferRule::Verdict::Enough:
        return false;
    case SlowTransferRule::Verdict::Silent:
        m_slowFailure = failuretexts::silentFor(m_slow.seconds());
        return true;
    case SlowTransferRule::Verdict::TooSlow:
        m_slowFailure = failuretexts::tooSlow(m_slow.bytesPerSecond(), m_slow.seconds());
        return true;
    }
    return false;
}

// Whether this mode's data connection could not be made, as opposed to
// the server, the file, the login or the speed failing: only then can
// the other mode do better.
bool Transfer::dataConnectionFailed(CURLcode rc) const
{
    if (m_activeOverTls && m_dialogue.loggedIn() && !m_cancelled)
        return true;
    if (!m_dialogue.loggedIn() || m_cancelled || !m_localError.isEmpty() || !m_slowFailure.isEmpty()
        || !m_foreignPeer.isEmpty() || m_received > 0)
        return false;
    if (m_dialogue.lastFailureStep() == FtpDialogue::Step::DataCommand && !m_dialogue.lastFailureReply().isEmpty())
        return true; // PORT, EPRT, EPSV or PASV refused
    if (m_dialogue.lastFailureStep() == FtpDialogue::Step::Retr
        && m_dialogue.lastFailureReply().startsWith(QLatin1String("425")))
        return true; // the server could not open or accept it
    switch (rc) {
    case CURLE_FTP_ACCEPT_TIMEOUT: // the connection back never came
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_COULDNT_CONNECT: // to the passive port
        return true;
    default:
        return false;
    }
}

FetchResult Transfer::failTransfer(CURLcode rc)
{
    m_dataConnectionFailed = dataConnectionFailed(rc);
    const FetchTimeouts &t = m_request.timeouts;
    if (!m_dialogue.loggedIn())
        return fail(connectFailureMessage(m_request.server), connectFailureDetail(rc));
    if (!m_localError.isEmpty())
        return fail(m_localError);
    if (m_activeOverTls && m_dialogue.loggedIn())
        return fail(failuretexts::activeDataNotEncryptable());
    if (!m_slowFailure.isEmpty())
        return fail(m_slowFailure);
    if (!m_foreignPeer.isEmpty())
        return fail(failuretexts::foreignDataConnection(m_foreignPeer, m_serverAddress));
    if (m_dialogue.retrFinal() > 0 && m_dialogue.retrFinal() < 400 && !isTransferOver(m_dialogue.retrFinal()))
        return fail(failuretexts::notConfirmed(m_dialogue.retrFinalLine()));
    if (!m_dialogue.lastFailureReply().isEmpty()) {
        switch (m_dialogue.lastFailureStep()) {
        case FtpDialogue::Step::Cwd:
            return fail(failuretexts::folderRefused(m_request.serverDirectory, m_dialogue.lastFailureReply()));
        case FtpDialogue::Step::Retr:
            return fail(failuretexts::fileRefused(m_dialogue.lastFailureReply()));
        default:
            return fail(failuretexts::commandRefused(m_dialogue.lastFailureReply()));
        }
    }
    if (rc == CURLE_FTP_ACCEPT_TIMEOUT)
        return fail(failuretexts::noDataConnectionWithin(m_acceptMs));
    // The program judges the data connection itself (above), so curl's
    // own time-out is always a reply that did not come.
    if (rc == CURLE_OPERATION_TIMEDOUT)
        return fail(failuretexts::noReplyWithin(t.replySeconds));
    return fail(failuretexts::ftpError(QString::fromUtf8(m_api->easy_strerror(rc))));
}

// Why the server could not be reached or refused the login.
QString Transfer::connectFailureDetail(CURLcode rc) const
{
    if (!m_dialogue.loginFailureReply().isEmpty())
        return failuretexts::loginRefused(m_dialogue.loginFailureReply());
    if (!m_dialogue.lastFailureReply().isEmpty())
        return failuretexts::connectionRefused(m_dialogue.lastFailureReply());
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return failuretexts::hostNotFound(m_request.server.hostName());
    case CURLE_COULDNT_CONNECT:
        return failuretexts::nothingListening(m_request.server.port());
    case CURLE_PEER_FAILED_VERIFICATION:
        return failuretexts::certificateUnverified();
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return failuretexts::certificateNotTheAccepted();
    case CURLE_USE_SSL_FAILED:
        return failuretexts::tlsNoLongerOffered();
    case CURLE_SSL_CONNECT_ERROR:
        return failuretexts::tlsFailed();
    case CURLE_OPERATION_TIMEDOUT:
        return m_dialogue.greeted() ? failuretexts::loginNotCompleted(m_request.timeouts.connectSeconds)
                                    : failuretexts::noGreeting(m_request.timeouts.connectSeconds);
    default:
        return QString::fromUtf8(m_api->easy_strerror(rc));
    }
}

FetchResult Transfer::putInPlace()
{
    if (!openPart())
        return fail(m_localError);
    m_flush.stop();
    // The data reaches the disk before the name does: after a power cut
    // the name stands either for the previous copy or for the whole file.
    if (!platform::flushToDisk(m_partFile))
        return fail(failuretexts::cannotSave(m_part, m_partFile.errorString()));
    m_partFile.close();
    if (m_partFile.error() != QFileDevice::NoError)
        return fail(failuretexts::cannotWrite(m_part, m_partFile.errorString()));
    if (const std::error_code ec = replaceWithPart(m_part, m_target))
        return fail(failuretexts::cannotReplace(m_target, QString::fromStdString(ec.message())));
    // The file is in place whatever this says; a failure only means the
    // new name might not outlast a power cut, and the previous copy is
    // gone already, so there is nothing left to keep.
    platform::flushFolderToDisk(QFileInfo(m_target).path());
    m_result.ok = true;
    return finish();
}

FetchResult Transfer::fail(const QString &message, const QString &detail)
{
    m_flush.stop();
    if (m_partFile.isOpen())
        m_partFile.close();
    QFile::remove(m_part);
    m_result.ok = false;
    m_result.cancelled = m_cancelled;
    m_result.message = masked(message);
    m_result.detail = masked(detail);
    return finish();
}

QString Transfer::masked(QString text) const
{
    const QString &password = m_request.server.ContentServerPassword;
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("****"));
    return text;
}

FetchResult Transfer::finish()
{
    if (m_curl) {
        m_api->easy_cleanup(m_curl);
        m_curl = nullptr;
    }
    m_result.transcript = m_dialogue.transcript();
    m_result.announcedSize = m_dialogue.announcedSize();
    m_result.statedSize = m_dialogue.statedSize();
    return m_result;
}

bool Transfer::openPart()
{
    if (m_partFile.isOpen())
        return true;
    if (m_partFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    m_localError = failuretexts::cannotWrite(m_part, m_partFile.errorString());
    return false;
}

size_t Transfer::onWrite(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    const qint64 n = qint64(size * count);
    // Not a byte of a certificate the host was not shown.
    if (!t->m_partFile.isOpen() && !t->certificateStillTrusted()) {
        t->m_tlsStop = TlsStop::CertificateChanged;
        return 0;
    }
    // The local file is created only once data arrives, so a failure to
    // connect or log in never touches the content folder.
    if (!t->openPart())
        return 0;
    if (t->m_partFile.write(data, n) != n) {
        t->m_localError = failuretexts::cannotWrite(t->m_part, t->m_partFile.errorString());
        return 0;
    }
    t->m_received += n;
    t->m_flush.written(t->m_received);
    // curl hands the data over in pieces of its own sizes; the reports
    // keep to the 32 KiB blocks and to the clock.
    t->reportProgress();
    return size_t(n);
}

int Transfer::onXferInfo(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(self);
    if (t->isCancelRequested()) {
        t->m_cancelled = true;
        return 1;
    }
    // The file is complete once the final reply is in; the answer to QUIT
    // is worth no more than a moment. Stopping this wait ends the
    // connection and leaves the transfer's outcome as it was.
    if (t->m_dialogue.awaiting() == FtpDialogue::Step::Quit && t->m_quitSent.isValid()
        && t->m_quitSent.elapsed() >= kQuitReplyMs)
        return 1;
    return 0;
}

// Sees every socket curl makes; the one it accepted for the data
// connection must come from the host the control connection went to, or
// anyone able to reach the listening port could supply the file.
int Transfer::onSocket(void *self, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose != CURLSOCKTYPE_ACCEPT)
        return CURL_SOCKOPT_OK;
    auto *t = static_cast<Transfer *>(self);
    char *ip = nullptr;
    if (t->m_api->easy_getinfo(t->m_curl, CURLINFO_PRIMARY_IP, &ip) != CURLE_OK || !ip)
        ip = nullptr;
    t->m_serverAddress = ip ? QString::fromLatin1(ip) : QString();
    const QString peer = platform::socketPeerAddress(qintptr(socket));
    if (platform::sameHostAddress(peer, t->m_serverAddress)) {
        // The speed is the data connection's: its clock starts with it.
        t->m_slow.start(t->m_clock.elapsed(), t->m_received);
        return CURL_SOCKOPT_OK;
    }
    t->m_foreignPeer = peer.isEmpty() ? failuretexts::unknownAddress() : peer;
    return CURL_SOCKOPT_ERROR;
}

int Transfer::onDebug(CURL *, curl_infotype type, char *data, size_t size, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    const QList<QByteArray> lines = QByteArray(data, qsizetype(size)).split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (type == CURLINFO_HEADER_OUT)
            t->onCommand(line);
        else
            t->onReply(line);
    }
    return 0;
}

void Transfer::onCommand(const QByteArray &line)
{
    m_dialogue.command(line);
    if (m_dialogue.awaiting() == FtpDialogue::Step::Quit)
        m_quitSent.start();
}

void Transfer::onReply(const QByteArray &line)
{
    const FtpDialogue::Heard heard = m_dialogue.reply(line);
    if (heard.tlsAccepted) {
        m_result.encrypted = true;
        m_activeOverTls = !m_passive && !m_tls.dataInClear;
    }
    if (heard.sizeAnswered)
        m_onSize(m_dialogue.announcedSize());
    // A passive data connection is open before RETR goes out: its clock
    // starts with the server's go-ahead.
    if (heard.retrGoAhead && m_passive && !m_slow.started())
        m_slow.start(m_clock.elapsed(), m_received);
}

// On a connection held to a trusted key, whether the certificate is
// still the one the host was shown: a new certificate for the same key
// is asked about again. True where there is nothing to compare.
bool Transfer::certificateStillTrusted()
{
    if (m_tls.kind != TlsPlan::Kind::Pinned || !m_curl)
        return true;
    if (!m_presented)
        m_presented = presentedCertificate(*m_api, m_curl);
    return !m_presented || m_presented->fingerprint() == m_tls.trusted.fingerprint;
}

} // namespace vorka
