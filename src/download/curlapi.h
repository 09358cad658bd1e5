#pragma once

#include <curl/curl.h>

namespace vorka {

// The libcurl functions the fetch uses, resolved on the first download rather
// than linked: libcurl brings some two dozen libraries (TLS, Kerberos, LDAP...)
// that neither the show nor a refused second copy needs at start. Nothing else
// calls libcurl directly. The names drop the "curl_" prefix because curl's
// headers turn some calls into type-checking macros.
struct CurlApi
{
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_strerror) multi_strerror = nullptr;
};

// Loads and initialises libcurl the first time it is asked for, from any
// thread, once. Throws vorka::Error with the reason when the library or one of
// its functions cannot be found; a later call tries again.
const CurlApi &curlApi();

} // namespace vorka
