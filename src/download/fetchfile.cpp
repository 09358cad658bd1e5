#include "download/fetchfile.h"

#include "download/failuretexts.h"
#include "download/modememory.h"
#include "download/tlssetup.h"
#include "download/transfer.h"

#include <algorithm>
#include <utility>

namespace vorka {

namespace {

// What a fetch in one way of protecting it left for the TLS decisions.
struct TlsOutcome
{
    TlsStop stop = TlsStop::None;
    std::optional<ServerCertificate> presented;
};

// The fetch in the data connection modes the settings allow (see fetchFile).
FetchResult fetchInModes(const FetchRequest &request, const TlsPlan &tls, const std::function<void(qint64)> &onSize,
                         const std::function<void(qint64)> &onProgress, const std::atomic_bool *cancel,
                         const std::function<void(const QString &)> &onNotice, TlsOutcome &outcome)
{
    const TransferMode setting = request.server.transferMode;
    const FetchTimeouts &t = request.timeouts;
    const auto run = [&](Transfer &transfer) {
        FetchResult result = transfer.run();
        outcome = {transfer.tlsStop(), transfer.presented()};
        return result;
    };
    if (setting != TransferMode::Auto) {
        FetchResult result;
        {
            Transfer transfer(request, tls, setting, t.dataConnectionMs, onSize, onProgress, cancel);
            result = run(transfer);
            if (!transfer.isActiveOverTls() || result.cancelled)
                return result;
        }
        // Modo=activo with a server that offers TLS: the password and the
        // commands stay protected, the files come in clear.
        if (onNotice)
            onNotice(failuretexts::activeInClearNotice());
        TlsPlan clearData = tls;
        clearData.dataInClear = true;
        const QStringList transcript = result.transcript;
        Transfer transfer(request, clearData, setting, t.dataConnectionMs, onSize, onProgress, cancel);
        result = run(transfer);
        result.fallbackNotice = failuretexts::activeInClearNotice();
        result.transcript = transcript + result.transcript;
        return result;
    }
    const ModeMemory memory(request.server);
    const TransferMode first =
        request.lastWorked ? *request.lastWorked : memory.recall().value_or(TransferMode::Active);
    const TransferMode second = first == TransferMode::Active ? TransferMode::Passive : TransferMode::Active;
    FetchResult result;
    QStringList transcript;
    bool overTls = false;
    {
        Transfer transfer(request, tls, first, std::min(t.dataConnectionMs, t.activeProbeMs), onSize, onProgress,
                          cancel);
        result = run(transfer);
        if (result.ok || !transfer.hasDataConnectionFailed())
            return result;
        transcript = result.transcript;
        overTls = transfer.isActiveOverTls();
    }
    // Nothing of the first attempt's file is left (it never had data); the
    // second one starts from a clean slate.
    const QString notice = overTls                           ? failuretexts::encryptedPassiveNotice()
                           : second == TransferMode::Passive ? failuretexts::passiveFallbackNotice()
                                                             : failuretexts::activeFallbackNotice();
    if (onNotice)
        onNotice(notice);
    const FetchResult firstResult = result;
    Transfer transfer(request, tls, second, t.dataConnectionMs, onSize, onProgress, cancel);
    result = run(transfer);
    result.fallbackNotice = notice;
    result.transcript = transcript + result.transcript;
    if (result.ok)
        memory.remember(second);
    else if (transfer.hasDataConnectionFailed()) {
        // No data connection either way: the first reason is the one the
        // host's network is known for; the other mode's follows it.
        const QString other = result.message;
        result.message = firstResult.message;
        result.detail = failuretexts::otherModeDetail(second, other);
    }
    return result;
}

} // namespace

FetchResult fetchFile(const FetchRequest &request, const std::function<void(qint64)> &onSize,
                      const std::function<void(qint64)> &onProgress, const std::atomic_bool *cancel,
                      const std::function<void(const QString &)> &onNotice, const TrustQuestion &askTrust)
{
    // The observer hears of one size a file; a second attempt asks again.
    bool sizeSent = false;
    const std::function<void(qint64)> sizeOnce = [&](qint64 size) {
        if (!std::exchange(sizeSent, true))
            onSize(size);
    };
    TlsPlan tls;
    if (!request.server.encryption)
        tls.kind = TlsPlan::Kind::Plain;
    else if (request.trusted)
        tls = {TlsPlan::Kind::Pinned, *request.trusted};
    bool systemTried = tls.kind == TlsPlan::Kind::System;
    QStringList transcript;
    FetchResult result;
    // Each round ends in a file or in a failure, but for a certificate the
    // host may yet trust; a server that changes its key under every answer
    // is given up on after a few.
    for (int round = 0; round < 4; ++round) {
        TlsOutcome outcome;
        result = fetchInModes(request, tls, sizeOnce, onProgress, cancel, onNotice, outcome);
        result.transcript = transcript + result.transcript;
        if (outcome.stop == TlsStop::None || result.cancelled)
            return result;
        transcript = result.transcript;
        if (outcome.stop == TlsStop::PinMismatch && !systemTried) {
            // Another key than the one trusted: perhaps a certificate the
            // system itself vouches for now.
            tls = {};
            systemTried = true;
            continue;
        }
        std::optional<ServerCertificate> presented = outcome.presented;
        if (!presented)
            presented =
                readUnverifiedCertificate(request, buildUrl(request.server, QStringLiteral("/"), QString()), cancel);
        if (cancel && *cancel) {
            result.cancelled = true;
            result.message = failuretexts::cancelled();
            result.detail.clear();
            return result;
        }
        // Without the certificate there is nothing to show the host: the
        // failure stands as it is.
        if (!presented || presented->publicKeyPin().isEmpty())
            return result;
        const bool yes = askTrust && askTrust(*presented);
        if (cancel && *cancel) {
            result.cancelled = true;
            result.message = failuretexts::cancelled();
            result.detail.clear();
            return result;
        }
        if (!yes) {
            result.message = failuretexts::certificateRefused(ModeMemory::key(request.server));
            result.detail = failuretexts::certificateRefusedDetail();
            return result;
        }
        tls = {TlsPlan::Kind::Pinned, {presented->fingerprint(), presented->publicKeyPin()}};
    }
    return result;
}

} // namespace vorka
