#pragma once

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
    // The bytes received so far for the current file, once per 32768-byte
    // block and once more for a shorter last block.
    virtual void FTPWork(qint64 count) = 0;
};

// Fetches one file of a server directory into the content folder. Blocks the
// caller until the file is in place; throws vorka::Error when it is not, and
// then the previous local copy, if any, is whole.
class FileFetcher
{
public:
    virtual ~FileFetcher() = default;
    virtual void fetch(const QString &serverDirectory, const QString &name, FetchObserver &observer) = 0;
};

} // namespace vorka
