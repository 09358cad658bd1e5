#pragma once

#include "download/serversettings.h"

#include <QString>

namespace vorka {

// Every text the host reads about a download: why a file failed, what lay
// beneath it, and the notices the download log shows on the way. They are
// kept together so the wording stays one voice, and a change to it is made
// (and reviewed) in one place. The server's own replies are quoted whole.
namespace failuretexts {

// The failure text when the server cannot be reached or refuses the login.
QString connectFailureMessage(const ContentServerSettings &server);

// The log's notice when the server's connection back did not come (or PORT
// was refused) and the file is fetched again in passive mode.
QString passiveFallbackNotice();
// Its counterpart when passive mode failed first and active mode serves.
QString activeFallbackNotice();
// The log's notice when the server accepted TLS in auto mode: the files are
// fetched in passive mode, where this libcurl can protect them (see the
// fetch), and the server is remembered for passive mode.
QString encryptedPassiveNotice();
// The log's notice with Modo=activo and a server that accepted TLS: the
// control connection stays protected, the data connections cannot be.
QString activeInClearNotice();

// "el servidor respondió: «...»", the reply trimmed.
QString serverSaid(const QString &reply);

QString cancelled();
QString invalidName(const QString &name);
QString noClient();
QString outOfMemory();
// curlText: curl's own words for a code (curl_easy_strerror and the like).
QString ftpError(const QString &curlText);
QString certificateChanged(const QString &serverKey);
// The final reply to RETR did not say the transfer was over.
QString notConfirmed(const QString &reply);
QString incomplete(qint64 received, qint64 expected);
QString nothingSentNoSize();
QString silentFor(int seconds);
QString tooSlow(int bytesPerSecond, int seconds);
QString activeDataNotEncryptable();
// peer: the address the data connection came from, or unknownAddress().
QString foreignDataConnection(const QString &peer, const QString &serverAddress);
QString unknownAddress();
QString folderRefused(const QString &directory, const QString &reply);
QString fileRefused(const QString &reply);
// Any other refused command: the server's reply, as a sentence.
QString commandRefused(const QString &reply);
QString noDataConnectionWithin(int milliseconds);
QString noReplyWithin(int seconds);

// What lay beneath connectFailureMessage.
// The settings name no server, or no usable port.
QString noServerInVariable(const QString &variable);
QString settingsFileMissing(const QString &settingsFile);
QString noServerInFile(const QString &settingsFile);
QString noServer();
// source: where the host came from, empty when it was given directly.
QString badPort(const QString &host, const QString &source);
QString loginRefused(const QString &reply);
QString connectionRefused(const QString &reply);
QString hostNotFound(const QString &host);
QString nothingListening(int port);
QString certificateUnverified();
QString certificateNotTheAccepted();
QString tlsNoLongerOffered();
QString tlsFailed();
QString loginNotCompleted(int seconds);
QString noGreeting(int seconds);

// The second mode's failure after the first one's, as the detail.
QString otherModeDetail(TransferMode other, const QString &message);

// The downloads' library (libcurl) cannot be used.
QString libraryMissing(const QString &tried);
QString libraryIncompatible(const QString &file);
QString libraryNotStarted(const QString &file);

QString cannotSave(const QString &path, const QString &why);
QString cannotWrite(const QString &path, const QString &why);
QString cannotReplace(const QString &path, const QString &why);

// The host answered no to a certificate that could not be verified.
QString certificateRefused(const QString &serverKey);
QString certificateRefusedDetail();

// The batches' own: the log line that tells the host why the fetch of name
// failed, what stands for a failure nobody foresaw, and the line on
// standard error when the host cancelled.
QString failureLine(const QString &name, const QString &message, const QString &detail);
QString unexpected();
QString cancelledAt(const QString &name);

} // namespace failuretexts

// The names the fetch's users have always had.
using failuretexts::activeInClearNotice;
using failuretexts::connectFailureMessage;
using failuretexts::encryptedPassiveNotice;
using failuretexts::passiveFallbackNotice;

} // namespace vorka
