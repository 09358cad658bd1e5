#include "show/mpvcore.h"

#include "app/error.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <clocale>
#include <vector>

namespace vorka {

namespace {

// mpv's own complaints are for diagnosis only: QT_LOGGING_RULES="vorka.show.mpv.debug=true".
Q_LOGGING_CATEGORY(lcMpv, "vorka.show.mpv", QtWarningMsg)

QString mpvText(int code)
{
    return QString::fromUtf8(mpv_error_string(code));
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
    default:
        return {};
    }
}

} // namespace

MpvCore::MpvCore(const Options &options, QObject *parent) : QObject(parent)
{
    // mpv parses numbers in options and properties with the C library, and
    // refuses to start under a locale whose decimal separator is not ".".
    // QApplication switches the process to the user's locale when it is
    // created, so the numeric part is put back here, after it.
    std::setlocale(LC_NUMERIC, "C");

    m_handle = mpv_create();
    if (!m_handle)
        throw Error(QStringLiteral("The media player could not be created."));

    for (const auto &[name, value] : options) {
        const int rc = mpv_set_option_string(m_handle, name.constData(), value.constData());
        if (rc < 0) {
            mpv_terminate_destroy(m_handle);
            m_handle = nullptr;
            throw Error(QStringLiteral("The media player refused the setting %1=%2: %3")
                            .arg(QString::fromUtf8(name), QString::fromUtf8(value), mpvText(rc)));
        }
    }
    const int rc = mpv_initialize(m_handle);
    if (rc < 0) {
        mpv_terminate_destroy(m_handle);
        m_handle = nullptr;
        throw Error(QStringLiteral("The media player could not start: %1").arg(mpvText(rc)));
    }
    mpv_request_log_messages(m_handle, "error");
    mpv_set_wakeup_callback(m_handle, &MpvCore::onWakeup, this);
}

MpvCore::~MpvCore()
{
    // Once this returns no wakeup is running or will run, so none can reach a
    // half-destroyed object.
    mpv_set_wakeup_callback(m_handle, nullptr, nullptr);
    mpv_terminate_destroy(m_handle);
}

void MpvCore::command(const QList<QByteArray> &args)
{
    std::vector<const char *> argv;
    argv.reserve(std::size_t(args.size()) + 1);
    for (const QByteArray &arg : args)
        argv.push_back(arg.constData());
    argv.push_back(nullptr);
    const int rc = mpv_command_async(m_handle, 0, argv.data());
    if (rc < 0) {
        throw Error(QStringLiteral("The media player refused the command \"%1\": %2")
                        .arg(QString::fromUtf8(args.value(0)), mpvText(rc)));
    }
}

void MpvCore::setProperty(const QByteArray &name, const QByteArray &value)
{
    command({QByteArrayLiteral("set"), name, value});
}

void MpvCore::observe(const char *name, mpv_format format)
{
    const int rc = mpv_observe_property(m_handle, 0, name, format);
    if (rc < 0) {
        throw Error(QStringLiteral("The media player cannot report \"%1\": %2")
                        .arg(QString::fromUtf8(name), mpvText(rc)));
    }
}

QVariant MpvCore::property(const char *name, mpv_format format) const
{
    switch (format) {
    case MPV_FORMAT_FLAG: {
        int value = 0;
        return mpv_get_property(m_handle, name, format, &value) < 0 ? QVariant() : QVariant(value != 0);
    }
    case MPV_FORMAT_INT64: {
        int64_t value = 0;
        return mpv_get_property(m_handle, name, format, &value) < 0 ? QVariant() : QVariant(qlonglong(value));
    }
    case MPV_FORMAT_DOUBLE: {
        double value = 0;
        return mpv_get_property(m_handle, name, format, &value) < 0 ? QVariant() : QVariant(value);
    }
    case MPV_FORMAT_STRING: {
        char *value = nullptr;
        if (mpv_get_property(m_handle, name, format, &value) < 0 || !value)
            return {};
        const QString text = QString::fromUtf8(value);
        mpv_free(value);
        return text;
    }
    default:
        return {};
    }
}

QByteArray MpvCore::audioOutput()
{
    return qgetenv("VORKA_AUDIO_OUTPUT").trimmed();
}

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
    m_drainQueued = false;
    for (;;) {
        const mpv_event *event = mpv_wait_event(m_handle, 0);
        switch (event->event_id) {
        case MPV_EVENT_NONE:
            return;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *property = static_cast<const mpv_event_property *>(event->data);
            emit propertyChanged(QByteArray(property->name), toVariant(*property));
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            emit fileLoaded();
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<const mpv_event_end_file *>(event->data);
            emit fileEnded(int(end->reason),
                           end->reason == MPV_END_FILE_REASON_ERROR ? mpvText(end->error) : QString());
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            if (event->error < 0)
                qCDebug(lcMpv) << "command failed:" << mpvText(event->error);
            break;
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
