#include "download/curlapi.h"

#include "app/error.h"
#include "download/failuretexts.h"
#include "platform/libraries.h"

#include <QLibrary>

#include <memory>
#include <mutex>

namespace vorka {

namespace {

std::unique_ptr<CurlApi> load()
{
    QLibrary library;
    const QString tried = platform::loadFirst(library, platform::curlLibraryNames());
    if (!library.isLoaded())
        throw Error(failuretexts::libraryMissing(tried));

    auto api = std::make_unique<CurlApi>();
    bool ok = true;
#define VORKA_CURL_RESOLVE(member) ok = platform::resolveFunction(library, "curl_" #member, api->member) && ok;
    VORKA_CURL_RESOLVE(global_init)
    VORKA_CURL_RESOLVE(easy_init)
    VORKA_CURL_RESOLVE(easy_setopt)
    VORKA_CURL_RESOLVE(easy_getinfo)
    VORKA_CURL_RESOLVE(easy_cleanup)
    VORKA_CURL_RESOLVE(easy_strerror)
    VORKA_CURL_RESOLVE(slist_append)
    VORKA_CURL_RESOLVE(slist_free_all)
    VORKA_CURL_RESOLVE(multi_init)
    VORKA_CURL_RESOLVE(multi_add_handle)
    VORKA_CURL_RESOLVE(multi_remove_handle)
    VORKA_CURL_RESOLVE(multi_cleanup)
    VORKA_CURL_RESOLVE(multi_perform)
    VORKA_CURL_RESOLVE(multi_poll)
    VORKA_CURL_RESOLVE(multi_info_read)
    VORKA_CURL_RESOLVE(multi_strerror)
#undef VORKA_CURL_RESOLVE
    if (!ok)
        throw Error(failuretexts::libraryIncompatible(library.fileName()));
    // Once, before any handle exists: it is not safe to race with handles on
    // other threads.
    if (api->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw Error(failuretexts::libraryNotStarted(library.fileName()));
    // The library stays loaded for the rest of the run.
    return api;
}

} // namespace

const CurlApi &curlApi()
{
    static std::mutex mutex;
    static std::unique_ptr<CurlApi> api;
    const std::lock_guard lock(mutex);
    if (!api)
        api = load();
    return *api;
}

} // namespace vorka
