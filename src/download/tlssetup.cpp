#include "download/tlssetup.h"

#include "app/error.h"

namespace vorka {

std::optional<ServerCertificate> presentedCertificate(const CurlApi &api, CURL *curl)
{
    curl_certinfo *info = nullptr;
    if (api.easy_getinfo(curl, CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1
        || !info->certinfo)
        return std::nullopt;
    QString subject, issuer;
    QByteArray pem;
    for (const curl_slist *field = info->certinfo[0]; field; field = field->next) {
        const QByteArray text(field->data);
        const qsizetype colon = text.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = text.left(colon);
        if (name == "Subject")
            subject = QString::fromUtf8(text.mid(colon + 1)).trimmed();
        else if (name == "Issuer")
            issuer = QString::fromUtf8(text.mid(colon + 1)).trimmed();
        else if (name == "Cert")
            pem = text.mid(colon + 1);
    }
    return ServerCertificate::fromPem(pem, subject, issuer);
}

std::optional<ServerCertificate> readUnverifiedCertificate(const FetchRequest &request, const QByteArray &url,
                                                           const std::atomic_bool *cancel)
{
    const CurlApi *api = nullptr;
    try {
        api = &curlApi();
    } catch (const Error &) {
        return std::nullopt;
    }
    CURL *curl = api->easy_init();
    if (!curl)
        return std::nullopt;
    CURLcode rc = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK)
            rc = api->easy_setopt(curl, option, value);
    };
    set(CURLOPT_URL, url.constData());
    set(CURLOPT_PROTOCOLS_STR, "ftp");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_NOBODY, 1L);
    set(CURLOPT_CONNECTTIMEOUT, long(request.timeouts.connectSeconds));
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT, long(request.timeouts.replySeconds));
    set(CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    protectWithTls(set, false);
    std::optional<ServerCertificate> certificate;
    CURLM *multi = rc == CURLE_OK ? api->multi_init() : nullptr;
    if (multi && api->multi_add_handle(multi, curl) == CURLM_OK) {
        for (;;) {
            int running = 0;
            if (api->multi_perform(multi, &running) != CURLM_OK)
                break;
            certificate = presentedCertificate(*api, curl);
            if (certificate || running == 0 || (cancel && *cancel))
                break;
            if (api->multi_poll(multi, nullptr, 0, kCancelPollMs, nullptr) != CURLM_OK)
                break;
        }
        api->multi_remove_handle(multi, curl);
    }
    if (multi)
        api->multi_cleanup(multi);
    api->easy_cleanup(curl);
    return certificate;
}

} // namespace vorka
