#include "download/ftpfetch.h"

#include "app/error.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace vorka {

namespace {

constexpr qint64 kProgressBlock = 32768;
const QString kPartPrefix = QStringLiteral(".");
const QString kPartSuffix = QStringLiteral(".part");

void ensureCurlReady()
{
    // curl_global_init is not safe to race with handles on other threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the server is asked for is the last component of the name; the local
// path keeps the whole name.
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
    // "%2F" makes the single CWD absolute; without it curl would change
    // directory relative to the login folder.
    url += "/%2F";
    const QStringList segments = directory.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QByteArrayList encoded;
    for (const QString &segment : segments)
        encoded << QUrl::toPercentEncoding(segment);
    url += encoded.join('/');
    if (!encoded.isEmpty())
        url += '/';
    url += QUrl::toPercentEncoding(file);
    return url;
}

bool isTransferOver(int finalReply)
{
    return finalReply == 226 || finalReply == 225 || finalReply == 250;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdU16String());
}

// One fetch: owns the easy handle and the partial file, and reads the control
// connection through curl's debug callback to learn what curl does not say
// (whether the login completed, the SIZE answer, the final RETR reply).
class Transfer
{
public:
    Transfer(const FetchRequest &request, const std::function<void(qint64)> &onSize,
             const std::function<void(qint64)> &onProgress, const std::atomic_bool *cancel)
        : m_request(request), m_onSize(onSize), m_onProgress(onProgress), m_cancel(cancel),
          m_target(QDir(request.contentFolder).filePath(request.name)),
          m_part(partialDownloadPath(request.contentFolder, request.name)), m_partFile(m_part)
    {
    }

    ~Transfer()
    {
        if (m_curl)
            curl_easy_cleanup(m_curl);
        if (m_quote)
            curl_slist_free_all(m_quote);
    }

    FetchResult run()
    {
        m_result.announcedSize = -1;
        const QString remote = remoteName(m_request.name);
        if (remote.isEmpty() || hasLineBreak(m_request.name) || hasLineBreak(m_request.serverDirectory))
            return fail(QStringLiteral("Invalid file name \"%1\"").arg(m_request.name));
        if (m_request.server.hostName().isEmpty() || m_request.server.port() == 0)
            return fail(connectFailureMessage(m_request.server));

        ensureCurlReady();
        m_curl = curl_easy_init();
        if (!m_curl)
            return fail(QStringLiteral("Cannot create an FTP client"));
        const QByteArray url = buildUrl(m_request.server, m_request.serverDirectory, remote);
        const QByteArray user = m_request.server.ContentServerUser.toUtf8();
        const QByteArray password = m_request.server.ContentServerPassword.toUtf8();
        // The leading "*" makes a refused SIZE harmless; curl's own SIZE is
        // switched off by CURLOPT_IGNORE_CONTENT_LENGTH because a 550 to it
        // would abort the fetch.
        m_quote = curl_slist_append(nullptr, QByteArray("*SIZE " + remote.toUtf8()).constData());
        if (!m_quote)
            return fail(QStringLiteral("Out of memory"));

        const FetchTimeouts &t = m_request.timeouts;
        CURLcode rc = CURLE_OK;
        const auto set = [&](CURLoption option, auto value) {
            if (rc == CURLE_OK)
                rc = curl_easy_setopt(m_curl, option, value);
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
        set(CURLOPT_FTPPORT, "-");
        set(CURLOPT_FTP_USE_EPRT, 0L);
        set(CURLOPT_ACCEPTTIMEOUT_MS, long(t.dataConnectionMs));
        set(CURLOPT_SERVER_RESPONSE_TIMEOUT, long(t.replySeconds));
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, long(t.stallSeconds));
        set(CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        set(CURLOPT_PREQUOTE, m_quote);
        set(CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_DEBUGFUNCTION, &Transfer::onDebug);
        set(CURLOPT_DEBUGDATA, this);
        set(CURLOPT_VERBOSE, 1L);
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, &Transfer::onXferInfo);
        set(CURLOPT_XFERINFODATA, this);
        if (rc != CURLE_OK)
            return fail(QString::fromUtf8(curl_easy_strerror(rc)));

        rc = curl_easy_perform(m_curl);
        // curl 7.88 takes only 226 and 250 as the end of a transfer; 225 (data
        // connection closed, transfer over) is as good, and the checks below
        // still catch a transfer that ended short.
        if (rc == CURLE_PARTIAL_FILE && m_retrFinal == 225)
            rc = CURLE_OK;

        // The shorter last block is reported as soon as the data ended,
        // before the outcome, as a block read from the connection would be.
        if (m_received > m_reported) {
            m_reported = m_received;
            m_onProgress(m_received);
        }
        m_result.received = m_received;

        if (rc != CURLE_OK) {
            if (!m_loggedIn)
                return fail(connectFailureMessage(m_request.server));
            if (!m_localError.isEmpty())
                return fail(m_localError);
            if (m_retrFinal > 0 && m_retrFinal < 400 && !isTransferOver(m_retrFinal))
                return fail(QStringLiteral("The server did not confirm the transfer: ") + m_retrFinalLine);
            if (!m_lastFailureReply.isEmpty())
                return fail(m_lastFailureReply);
            return fail(QString::fromUtf8(curl_easy_strerror(rc)));
        }
        if (!isTransferOver(m_retrFinal))
            return fail(QStringLiteral("The server did not confirm the transfer: ") + m_retrFinalLine);
        // curl no longer checks the length (see above), so a data connection
        // closed early and answered 226 is caught here.
        if (m_result.announcedSize >= 0 && m_received < m_result.announcedSize)
            return fail(QStringLiteral("Transfer ended short: %1 of %2 bytes received")
                            .arg(m_received)
                            .arg(m_result.announcedSize));
        if (!openPart())
            return fail(m_localError);
        m_partFile.close(); // flushes; a write that failed only now shows in error()
        if (m_partFile.error() != QFileDevice::NoError)
            return fail(QStringLiteral("Cannot write %1: %2").arg(m_part, m_partFile.errorString()));
        std::error_code ec;
        std::filesystem::rename(fsPath(m_part), fsPath(m_target), ec);
        if (ec)
            return fail(QStringLiteral("Cannot replace %1: %2").arg(m_target, QString::fromStdString(ec.message())));
        m_result.ok = true;
        return finish();
    }

private:
    FetchResult fail(const QString &message)
    {
        if (m_partFile.isOpen())
            m_partFile.close();
        QFile::remove(m_part);
        m_result.ok = false;
        QString text = message;
        const QString &password = m_request.server.ContentServerPassword;
        if (!password.isEmpty())
            text.replace(password, QStringLiteral("****"));
        m_result.message = text;
        return finish();
    }

    FetchResult finish()
    {
        // The handle's clean-up sends QUIT, which the transcript should show.
        if (m_curl) {
            curl_easy_cleanup(m_curl);
            m_curl = nullptr;
        }
        return m_result;
    }

    bool openPart()
    {
        if (m_partFile.isOpen())
            return true;
        if (m_partFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return true;
        m_localError = QStringLiteral("Cannot write %1: %2").arg(m_part, m_partFile.errorString());
        return false;
    }

    static size_t onWrite(char *data, size_t size, size_t count, void *self)
    {
        auto *t = static_cast<Transfer *>(self);
        const qint64 n = qint64(size * count);
        // The local file is created only once data arrives, so a failure to
        // connect or log in never touches the content folder.
        if (!t->openPart())
            return 0;
        if (t->m_partFile.write(data, n) != n) {
            t->m_localError = QStringLiteral("Cannot write %1: %2").arg(t->m_part, t->m_partFile.errorString());
            return 0;
        }
        t->m_received += n;
        // curl hands over at most 16 KiB at a time; progress is reported per
        // 32 KiB block.
        while (t->m_received - t->m_reported >= kProgressBlock) {
            t->m_reported += kProgressBlock;
            t->m_onProgress(t->m_reported);
        }
        return size_t(n);
    }

    static int onXferInfo(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto *t = static_cast<Transfer *>(self);
        return t->m_cancel && t->m_cancel->load() ? 1 : 0;
    }

    static int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *self)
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

    enum class Awaiting { Nothing, Size, Retr, Quit };

    void onCommand(const QByteArray &line)
    {
        const qsizetype space = line.indexOf(' ');
        const QByteArray verb = (space < 0 ? line : line.left(space)).toUpper();
        if (verb == "PASS")
            m_result.transcript << QStringLiteral("> PASS ****");
        else
            m_result.transcript << QStringLiteral("> ") + QString::fromUtf8(line);
        if (verb == "SIZE")
            m_awaiting = Awaiting::Size;
        else if (verb == "RETR")
            m_awaiting = Awaiting::Retr;
        else if (verb == "QUIT")
            m_awaiting = Awaiting::Quit;
        else
            m_awaiting = Awaiting::Nothing;
    }

    void onReply(const QByteArray &line)
    {
        m_result.transcript << QStringLiteral("< ") + QString::fromUtf8(line);
        // Only the last line of a reply ("ddd text") completes it.
        if (line.size() < 3 || !std::isdigit(uchar(line[0])) || !std::isdigit(uchar(line[1]))
            || !std::isdigit(uchar(line[2])) || (line.size() > 3 && line[3] != ' '))
            return;
        const int code = line.left(3).toInt();
        const bool wasSize = m_awaiting == Awaiting::Size;
        // The reply that explains a failure is the last one, apart from the
        // tolerated SIZE and the QUIT sent after the failure.
        if (!wasSize && m_awaiting != Awaiting::Quit)
            m_lastFailureReply = code >= 400 ? QString::fromUtf8(line) : QString();
        if (code == 230)
            m_loggedIn = true;
        if (wasSize) {
            m_awaiting = Awaiting::Nothing;
            bool ok = false;
            const qint64 size = code == 213 ? line.mid(4).trimmed().toLongLong(&ok) : -1;
            m_result.announcedSize = ok && size >= 0 ? size : -1;
            m_onSize(m_result.announcedSize);
        } else if (m_awaiting == Awaiting::Retr && code >= 200) {
            m_retrFinal = code;
            m_retrFinalLine = QString::fromUtf8(line);
            m_awaiting = Awaiting::Nothing;
        }
    }

    const FetchRequest &m_request;
    const std::function<void(qint64)> &m_onSize;
    const std::function<void(qint64)> &m_onProgress;
    const std::atomic_bool *m_cancel;
    const QString m_target;
    const QString m_part;
    QFile m_partFile;
    CURL *m_curl = nullptr;
    curl_slist *m_quote = nullptr;
    FetchResult m_result;
    qint64 m_received = 0;
    qint64 m_reported = 0;
    bool m_loggedIn = false;
    Awaiting m_awaiting = Awaiting::Nothing;
    int m_retrFinal = 0;
    QString m_retrFinalLine;
    QString m_lastFailureReply;
    QString m_localError;
};

} // namespace

QString partialDownloadPath(const QString &contentFolder, const QString &name)
{
    const QFileInfo target(QDir(contentFolder).filePath(name));
    return QDir(target.path()).filePath(kPartPrefix + target.fileName() + kPartSuffix);
}

int removePartialDownloads(const QString &contentFolder)
{
    QDir dir(contentFolder);
    const QStringList parts = dir.entryList({kPartPrefix + QLatin1Char('*') + kPartSuffix},
                                            QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString &part : parts) {
        if (dir.remove(part))
            ++removed;
    }
    return removed;
}

QString connectFailureMessage(const ContentServerSettings &server)
{
    return QStringLiteral("No se ha podido conectar con el servidor ") + server.ContentServerHost;
}

FetchResult fetchFile(const FetchRequest &request, const std::function<void(qint64)> &onSize,
                      const std::function<void(qint64)> &onProgress, const std::atomic_bool *cancel)
{
    Transfer transfer(request, onSize, onProgress, cancel);
    return transfer.run();
}

FtpFetch::FtpFetch(QObject *parent) : QObject(parent) {}

FtpFetch::~FtpFetch()
{
    m_cancel = true;
    joinThread();
}

void FtpFetch::joinThread()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

void FtpFetch::start(const FetchRequest &request)
{
    joinThread();
    ensureCurlReady();
    m_cancel = false;
    // Every report travels as a queued call to this object, so they arrive on
    // its thread in the order they were made, the outcome last.
    m_thread = QThread::create([this, request] {
        const auto onSize = [this](qint64 size) {
            QMetaObject::invokeMethod(this, [this, size] { emit sizeKnown(size); }, Qt::QueuedConnection);
        };
        const auto onProgress = [this](qint64 count) {
            QMetaObject::invokeMethod(this, [this, count] { emit progress(count); }, Qt::QueuedConnection);
        };
        const FetchResult result = fetchFile(request, onSize, onProgress, &m_cancel);
        QMetaObject::invokeMethod(this, [this, result] {
            joinThread();
            emit finished(result);
        }, Qt::QueuedConnection);
    });
    m_thread->start();
}

FtpFileFetcher::FtpFileFetcher(ContentServerSettings server, QString contentFolder, FetchTimeouts timeouts)
    : m_server(std::move(server)), m_contentFolder(std::move(contentFolder)), m_timeouts(timeouts)
{
}

void FtpFileFetcher::fetch(const QString &serverDirectory, const QString &name, FetchObserver &observer)
{
    FtpFetch job;
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &FtpFetch::sizeKnown, &loop, [&observer](qint64 size) { observer.sizeKnown(size); });
    QObject::connect(&job, &FtpFetch::progress, &loop, [&observer](qint64 count) { observer.FTPWork(count); });
    QObject::connect(&job, &FtpFetch::finished, &loop, [&](const FetchResult &result) {
        m_last = result;
        done = true;
        loop.quit();
    });
    job.start({m_server, serverDirectory, name, m_contentFolder, m_timeouts});
    // Painting and progress go on; keys and clicks wait until the batch ends.
    while (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!m_last.ok)
        throw Error(m_last.message);
}

} // namespace vorka
