#pragma once

#include "download/fetchrequest.h"

#include <atomic>
#include <functional>

namespace vorka {

// One fetch on the calling thread, with a new libcurl handle: login, TYPE I,
// CWD to the directory as given, SIZE (never fatal), PORT (EPRT over IPv6) or
// EPSV/PASV, RETR, QUIT. In auto mode it starts with the mode that last worked
// with this server (ModeMemory), active when none did; when that mode's data
// connection cannot be made (no connection back within activeProbeMs, PORT
// refused, 425, or the passive connection refused) it fetches the file again
// once in the other mode, and remembers the one that worked; onNotice then
// gets passiveFallbackNotice() (or its active counterpart) as the second
// attempt starts. Any other failure ends the fetch as it is.
// Unless the settings say Cifrado=no, the control and data connections are
// protected with TLS (AUTH TLS, PROT P) whenever the server offers it, the
// certificate verified against the system's store; a server that offers no
// TLS is used in plain FTP. With a trusted certificate in the request, the
// connection is held to that certificate's key and must be protected. A
// certificate neither verifies is read on a connection that sends no
// password and put to askTrust; on yes the file is fetched over a
// connection held to that certificate's key, on no (or without askTrust)
// the fetch fails with the reason. In active
// mode the data connection is taken only from the control connection's peer. The file
// is written to partialDownloadPath() and, only when it is complete (as long
// as SIZE or the reply to RETR said, and never empty when neither said),
// flushed to disk and renamed over the target. onSize is called once SIZE is
// answered; onProgress with the bytes received so far, growing: as soon as
// the first bytes arrive, at every 32768-byte block, in between at most every
// 100 ms, and for the last bytes once the data ended (a 0-byte file gives no
// progress report). cancel, when set, stops the fetch within about a second
// whatever step it is in.
FetchResult fetchFile(const FetchRequest &request, const std::function<void(qint64)> &onSize,
                      const std::function<void(qint64)> &onProgress, const std::atomic_bool *cancel = nullptr,
                      const std::function<void(const QString &)> &onNotice = {}, const TrustQuestion &askTrust = {});

} // namespace vorka
