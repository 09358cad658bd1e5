#pragma once

#include "app/error.h"

#include <QString>

namespace vorka {

// Receives what a fetch reports, in order, on the UI thread: at most one size,
// then the running byte counts, all before the fetch returns.
class FetchObserver
{
public:
    virtual ~FetchObserver() = default;
    // The size the server announced for the file, or -1 when it gave none.
    virtual void sizeKnown(qint64 sizeOrMinus1) = 0;
    // The bytes received so far for the current file, growing: from the
    // first bytes on, at every 32768-byte block and with the clock between
    // blocks, and the last one is the number received.
    virtual void FTPWork(qint64 count) = 0;
    // A line for the download log about the data connection (the fall back
    // to passive mode), as it happens, before the file's own line.
    virtual void notice(const QString &line) { Q_UNUSED(line); }
    // The file just fetched came through a passive data connection.
    virtual void fetchedInPassiveMode() {}
};

// Why a fetch did not put its file in place. message() is the client's own
// error (for a server that cannot be reached or refuses the login, exactly
// "No se ha podido conectar con el servidor " and the host setting); detail()
// says in Spanish what lay beneath it, when there is more to say.
class FetchError : public Error
{
public:
    FetchError(QString message, QString detail, bool cancelled)
        : Error(std::move(message)),
          m_detail(std::move(detail)),
          m_cancelled(cancelled)
    {}
    const QString &detail() const noexcept { return m_detail; }
    // The fetch was stopped on request (the host, or the application ending).
    bool cancelled() const noexcept { return m_cancelled; }

private:
    QString m_detail;
    bool m_cancelled;
};

// Fetches one file of a server directory into the content folder. Blocks the
// caller until the file is in place; throws vorka::Error (usually a
// FetchError) when it is not, and then the previous local copy, if any, is
// whole.
class FileFetcher
{
public:
    virtual ~FileFetcher() = default;
    virtual void fetch(const QString &serverDirectory, const QString &name, FetchObserver &observer) = 0;
    // Asks the fetch in hand, if any, to stop as soon as it can; it then
    // throws a FetchError that says it was cancelled. Called from within the
    // fetch's own wait (a click or a key the wait let through).
    virtual void cancel() {}
    // The batch that asked for the files is over, however it ended: what a
    // fetcher keeps for the files of one batch (a thread) can go.
    virtual void batchOver() {}
};

} // namespace vorka
