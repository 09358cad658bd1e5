#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

namespace vorka {

// The libmpv functions the players use, resolved when the player is first
// needed rather than linked: libmpv brings some two hundred libraries, and
// mapping them at process start held the window's first paint back by a third
// of a second. Nothing else calls libmpv directly.
struct MpvApi
{
#define VORKA_MPV_FUNCTION(name) decltype(&::name) name = nullptr;
    VORKA_MPV_FUNCTION(mpv_client_api_version)
    VORKA_MPV_FUNCTION(mpv_error_string)
    VORKA_MPV_FUNCTION(mpv_free)
    VORKA_MPV_FUNCTION(mpv_free_node_contents)
    VORKA_MPV_FUNCTION(mpv_create)
    VORKA_MPV_FUNCTION(mpv_initialize)
    VORKA_MPV_FUNCTION(mpv_terminate_destroy)
    VORKA_MPV_FUNCTION(mpv_set_option_string)
    VORKA_MPV_FUNCTION(mpv_command_async)
    VORKA_MPV_FUNCTION(mpv_get_property)
    VORKA_MPV_FUNCTION(mpv_get_property_string)
    VORKA_MPV_FUNCTION(mpv_get_property_async)
    VORKA_MPV_FUNCTION(mpv_observe_property)
    VORKA_MPV_FUNCTION(mpv_request_log_messages)
    VORKA_MPV_FUNCTION(mpv_wait_event)
    VORKA_MPV_FUNCTION(mpv_set_wakeup_callback)
    VORKA_MPV_FUNCTION(mpv_render_context_create)
    VORKA_MPV_FUNCTION(mpv_render_context_set_update_callback)
    VORKA_MPV_FUNCTION(mpv_render_context_update)
    VORKA_MPV_FUNCTION(mpv_render_context_render)
    VORKA_MPV_FUNCTION(mpv_render_context_get_info)
    VORKA_MPV_FUNCTION(mpv_render_context_report_swap)
    VORKA_MPV_FUNCTION(mpv_render_context_free)
#undef VORKA_MPV_FUNCTION
};

// Loads libmpv the first time it is asked for, from any thread, once.
// Throws vorka::Error with the reason when the library or one of its
// functions cannot be found; a later call tries again.
const MpvApi &mpvApi();

} // namespace vorka
