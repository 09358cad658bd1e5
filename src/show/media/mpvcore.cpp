#include "show/media/mpvcore.h"

#include "app/error.h"
#include "show/media/mpvapi.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <clocale>
#include <vector>

namespace vorka {

namespace {

// mpv's own complaints are for diagnosis only: QT_LOGGING_RULES="vorka.show.mpv.debug=true".
Q_LOGGING_CATEGORY(lcMpv, "vorka.show.mpv", QtWarningMsg)

QString mpvText(int code) { return QString::fromUtf8(mpvApi().mpv_error_string(code)); }

QVariant toVariant(const mpv_node &node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG:
        return node.u.flag != 0;
    case MPV_FORMAT_INT64:
        return qlonglong(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        for (int i = 0; i < node.u.list->num; ++i)
            map.insert(QString::fromUtf8(node.u.list->keys[i]), toVariant(node.u.list->values[i]));
        return map;
    }
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < node.u.list->num; ++i)
            list << toVariant(node.u.list->values[i]);
        return list;
    }
    default:
        return {};
    }
}

QVariant toVariant(const mpv_event_property &property)
{
    if (!property.data)
        return {};
    switch (property.format) {
    case MPV_FORMAT_FLAG:
        return *static_cast<const int *>(property.data) != 0;
    case MPV_FORMAT_DOUBLE:
        return *static_cast<const double *>(property.data);
    case MPV_FORMAT_INT64:
        return qlonglong(*static_cast<const int64_t *>(property.data));
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(*static_cast<const char *const *>(property.data));
    case MPV_FORMAT_NODE:
        return toVariant(*static_cast<const mpv_node *>(property.data));
    default:
        return {};
    }
}

// What mpv's own desktop front end would start in every core: the on-screen
// controller, the console, the statistics page, the user's scripts and
// profiles, the web video hook and the default key bindings. The show uses
// none of it, and each script is a thread of its own in every core.
constexpr std::array<const char *, 8> kFrontEnd = {"osc",
                                                   "ytdl",
                                                   "load-scripts",
                                                   "load-stats-overlay",
                                                   "load-osd-console",
                                                   "load-console",
                                                   "load-auto-profiles",
                                                   "input-default-bindings"};

bool isScriptSwitch(const QByteArray &option)
{
    return std::find(kFrontEnd.begin(), kFrontEnd.end(), option) != kFrontEnd.end();
}

} // namespace

namespace {

// mpv parses numbers in options and properties with the C library, and
// refuses to start under a locale whose decimal separator is not ".". The
// application object switches the process to the user's locale as it is
// made; the numeric part is put back right after, once, on the main thread,
// before any thread that could read the locale exists.
void numbersAsMpvReadsThem() { std::setlocale(LC_NUMERIC, "C"); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(numbersAsMpvReadsThem)

MpvCore::MpvCore(const Options &options, QObject *parent)
    : QObject(parent)
{
    const MpvApi &mpv = mpvApi();
    m_handle = mpv.mpv_create();
    if (!m_handle)
        throw Error(QStringLiteral("No se pudo crear el reproductor"));

    Options all;
    for (const char *name : kFrontEnd)
        all.append(std::pair<QByteArray, QByteArray>(name, "no"));
    all.append(options);
    for (const auto &[name, value] : std::as_const(all)) {
        const int rc = mpv.mpv_set_option_string(m_handle, name.constData(), value.constData());
        // These only switch built-in parts off: a libmpv built without
        // scripting (as for Windows here) has neither the scripts nor their
        // switches, and the console's switch has another name in each version.
        if (rc == MPV_ERROR_OPTION_NOT_FOUND && value == "no" && isScriptSwitch(name))
            continue;
        if (rc < 0) {
            mpv.mpv_terminate_destroy(m_handle);
            m_handle = nullptr;
            throw Error(QStringLiteral("El reproductor no acepta el ajuste %1=%2: %3")
                            .arg(QString::fromUtf8(name), QString::fromUtf8(value), mpvText(rc)));
        }
    }
    const int rc = mpv.mpv_initialize(m_handle);
    if (rc < 0) {
        mpv.mpv_terminate_destroy(m_handle);
        m_handle = nullptr;
        throw Error(QStringLiteral("No se pudo iniciar el reproductor: %1").arg(mpvText(rc)));
    }
    mpv.mpv_request_log_messages(m_handle, "error");
    mpv.mpv_set_wakeup_callback(m_handle, &MpvCore::onWakeup, this);
}

MpvCore::~MpvCore()
{
    // Once this returns no wakeup is running or will run, so none can reach a
    // half-destroyed object.
    const MpvApi &mpv = mpvApi();
    mpv.mpv_set_wakeup_callback(m_handle, nullptr, nullptr);
    mpv.mpv_terminate_destroy(m_handle);
}

void MpvCore::command(const QList<QByteArray> &args, quint64 replyId)
{
    std::vector<const char *> argv;
    argv.reserve(std::size_t(args.size()) + 1);
    for (const QByteArray &arg : args)
        argv.push_back(arg.constData());
    argv.push_back(nullptr);
    const int rc = mpvApi().mpv_command_async(m_handle, replyId, argv.data());
    if (rc < 0) {
        throw Error(QStringLiteral("El reproductor no acepta la orden \"%1\": %2")
                        .arg(QString::fromUtf8(args.value(0)), mpvText(rc)));
    }
}

void MpvCore::setProperty(const QByteArray &name, const QByteArray &value)
{
    command({QByteArrayLiteral("set"), name, value});
}

void MpvCore::observe(const char *name, mpv_format format)
{
    const int rc = mpvApi().mpv_observe_property(m_handle, 0, name, format);
    if (rc < 0) {
        throw Error(
            QStringLiteral("El reproductor no informa de \"%1\": %2").arg(QString::fromUtf8(name), mpvText(rc)));
    }
}

QVariant MpvCore::property(const char *name, mpv_format format) const
{
    switch (format) {
    case MPV_FORMAT_FLAG: {
        int value = 0;
        return mpvApi().mpv_get_property(m_handle, name, format, &value) < 0 ? QVariant() : QVariant(value != 0);
    }
    case MPV_FORMAT_INT64: {
        int64_t value = 0;
        return mpvApi().mpv_get_property(m_handle, name, format, &value) < 0 ? QVariant() : QVariant(qlonglong(value));
    }
    case MPV_FORMAT_DOUBLE: {
        double value = 0;
        return mpvApi().mpv_get_property(m_handle, name, format, &value) < 0 ? QVariant() : QVariant(value);
    }
    case MPV_FORMAT_STRING: {
        char *value = nullptr;
        if (mpvApi().mpv_get_property(m_handle, name, format, &value) < 0 || !value)
            return {};
        const QString text = QString::fromUtf8(value);
        mpvApi().mpv_free(value);
        return text;
    }
    case MPV_FORMAT_NODE: {
        mpv_node node{};
        if (mpvApi().mpv_get_property(m_handle, name, format, &node) < 0)
            return {};
        const QVariant value = toVariant(node);
        mpvApi().mpv_free_node_contents(&node);
        return value;
    }
    default:
        return {};
    }
}

void MpvCore::requestProperty(const char *name, quint64 replyId)
{
    const int rc = mpvApi().mpv_get_property_async(m_handle, replyId, name, MPV_FORMAT_STRING);
    if (rc < 0)
        throw Error(
            QStringLiteral("El reproductor no informa de \"%1\": %2").arg(QString::fromUtf8(name), mpvText(rc)));
}

MpvCore::Options MpvCore::pictureOptions()
{
    return {
        // A clip cut without re-encoding keeps the cut-away frames before its
        // start; opening at 0 shows the clip from where the cut says, as
        // ffmpeg plays it.
        {"start", "0"},
        // HDR is tone-mapped frame by frame, with no peak learnt from the
        // frames before: the first frame looks the same on its own as it
        // does while playing.
        {"hdr-compute-peak", "no"},
    };
}

QByteArray MpvCore::audioOutput() { return qgetenv("VORKA_AUDIO_OUTPUT").trimmed(); }

void MpvCore::onWakeup(void *self)
{
    // Runs on one of mpv's threads, where no mpv call is allowed: hand the
    // work to the owner's thread, once per burst of events.
    auto *core = static_cast<MpvCore *>(self);
    if (!core->m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(core, &MpvCore::drainEvents, Qt::QueuedConnection);
}

void MpvCore::drainEvents()
{
    const MpvApi &mpv = mpvApi();
    m_drainQueued = false;
    for (;;) {
        const mpv_event *event = mpv.mpv_wait_event(m_handle, 0);
        switch (event->event_id) {
        case MPV_EVENT_NONE:
            return;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *property = static_cast<const mpv_event_property *>(event->data);
            emit propertyChanged(QByteArray(property->name), toVariant(*property));
            break;
        }
        case MPV_EVENT_START_FILE:
            emit fileStarted(static_cast<const mpv_event_start_file *>(event->data)->playlist_entry_id);
            break;
        case MPV_EVENT_FILE_LOADED:
            emit fileLoaded();
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            emit playbackRestarted();
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<const mpv_event_end_file *>(event->data);
            emit fileEnded(int(end->reason), end->reason == MPV_END_FILE_REASON_ERROR ? mpvText(end->error) : QString(),
                           end->playlist_entry_id);
            break;
        }
        case MPV_EVENT_COMMAND_REPLY: {
            if (event->error < 0)
                qCDebug(lcMpv) << "command failed:" << mpvText(event->error);
            if (event->reply_userdata != 0) {
                const auto *reply = static_cast<const mpv_event_command *>(event->data);
                emit commandReplied(event->reply_userdata, event->error, reply ? toVariant(reply->result) : QVariant());
            }
            break;
        }
        case MPV_EVENT_GET_PROPERTY_REPLY: {
            const auto *property = static_cast<const mpv_event_property *>(event->data);
            emit propertyReplied(event->reply_userdata,
                                 event->error < 0 || !property ? QVariant() : toVariant(*property));
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            const auto *msg = static_cast<const mpv_event_log_message *>(event->data);
            qCDebug(lcMpv) << msg->prefix << QString::fromUtf8(msg->text).trimmed();
            break;
        }
        default:
            break;
        }
    }
}

} // namespace vorka
