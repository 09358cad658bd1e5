/*
 * Loads libmpv at run time and fills one table of its functions for the whole process. The
 * accessor at the end builds the table on first use, and the loader throws on a missing library, a
 * missing function or another major version, so no caller gets a half-filled table.
 */
#include "show/media/mpvapi.h"

#include "app/error.h"
#include "platform/libraries.h"

#include <QLibrary>

#include <memory>
#include <mutex>

namespace vorka {

namespace {

std::unique_ptr<MpvApi> load()
{
    // QLibrary unloads only on an explicit unload(), so the function pointers outlive this local
    // object.
    QLibrary library;
    const QString tried = platform::loadFirst(library, platform::mpvLibraryNames());
    if (!library.isLoaded())
        throw Error(QStringLiteral("No se encuentra la biblioteca del reproductor (libmpv): %1").arg(tried));

    auto api = std::make_unique<MpvApi>();
    bool ok = true;
// The lookup stands before "&& ok" so that it runs even after a failure: one missing name leaves
// ok false while the rest are still tried.
#define VORKA_MPV_RESOLVE(name) ok = platform::resolveFunction(library, #name, api->name) && ok;
    VORKA_MPV_RESOLVE(mpv_client_api_version)
    VORKA_MPV_RESOLVE(mpv_error_string)
    VORKA_MPV_RESOLVE(mpv_free)
    VORKA_MPV_RESOLVE(mpv_free_node_contents)
    VORKA_MPV_RESOLVE(mpv_create)
    VORKA_MPV_RESOLVE(mpv_initialize)
    VORKA_MPV_RESOLVE(mpv_terminate_destroy)
    VORKA_MPV_RESOLVE(mpv_set_option_string)
    VORKA_MPV_RESOLVE(mpv_command_async)
    VORKA_MPV_RESOLVE(mpv_get_property)
    VORKA_MPV_RESOLVE(mpv_get_property_string)
    VORKA_MPV_RESOLVE(mpv_get_property_async)
    VORKA_MPV_RESOLVE(mpv_observe_property)
    VORKA_MPV_RESOLVE(mpv_request_log_messages)
    VORKA_MPV_RESOLVE(mpv_wait_event)
    VORKA_MPV_RESOLVE(mpv_set_wakeup_callback)
    VORKA_MPV_RESOLVE(mpv_render_context_create)
    VORKA_MPV_RESOLVE(mpv_render_context_set_update_callback)
    VORKA_MPV_RESOLVE(mpv_render_context_update)
    VORKA_MPV_RESOLVE(mpv_render_context_render)
    VORKA_MPV_RESOLVE(mpv_render_context_get_info)
    VORKA_MPV_RESOLVE(mpv_render_context_report_swap)
    VORKA_MPV_RESOLVE(mpv_render_context_free)
#undef VORKA_MPV_RESOLVE
    if (!ok)
        throw Error(QStringLiteral("La biblioteca del reproductor (%1) no es compatible").arg(library.fileName()));
    // The client API's major version changes only when calls change meaning.
    if ((api->mpv_client_api_version() >> 16) != MPV_CLIENT_API_VERSION >> 16)
        throw Error(QStringLiteral("La biblioteca del reproductor (%1) es de otra versión").arg(library.fileName()));
    // The library stays loaded for the rest of the run: its functions are in use
    // on other threads until the process ends.
    return api;
}

} // namespace

const MpvApi &mpvApi()
{
    static std::mutex mutex;
    static std::unique_ptr<MpvApi> api;
    const std::lock_guard lock(mutex);
    // A second thread waits at the lock, then finds the table filled. If load() throws, api stays
    // null; once set it is not replaced, so the returned reference holds after the lock is
    // released.
    if (!api)
        api = load();
    return *api;
}

} // namespace vorka
