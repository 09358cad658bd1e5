#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <mpv/client.h>

#include <atomic>
#include <utility>

namespace vorka {

// One libmpv core, owned by the UI thread. Requests are queued with the async
// API and the core's events come back as queued calls, so the UI thread never
// waits for the core while it opens, decodes or seeks.
class MpvCore : public QObject
{
    Q_OBJECT
public:
    using Options = QList<std::pair<QByteArray, QByteArray>>;

    // Applies the options before the core starts. Throws vorka::Error when the
    // core cannot be created, an option is refused or the core does not start.
    explicit MpvCore(const Options &options, QObject *parent = nullptr);
    ~MpvCore() override;

    MpvCore(const MpvCore &) = delete;
    MpvCore &operator=(const MpvCore &) = delete;

    mpv_handle *handle() const { return m_handle; }

    // Queues a command such as {"loadfile", path, "replace"}. Returns at once;
    // throws vorka::Error when the core refuses it outright (unknown command,
    // wrong arguments). A failure while running it is only logged.
    void command(const QList<QByteArray> &args);
    void setProperty(const QByteArray &name, const QByteArray &value);

    // Changes of the property arrive as propertyChanged, the first one at once.
    void observe(const char *name, mpv_format format);

    // Reads a property now (flag, int64, double or string), waiting for the
    // core to answer: for worker threads only, never the UI thread. Invalid
    // while the property is unavailable.
    QVariant property(const char *name, mpv_format format) const;

    // The audio output the environment asks for with VORKA_AUDIO_OUTPUT (for
    // example "null" on machines without a sound card); empty means mpv's own choice.
    static QByteArray audioOutput();

signals:
    // value is invalid while the property is unavailable (nothing loaded).
    void propertyChanged(const QByteArray &name, const QVariant &value);
    void fileLoaded();
    // reason is an mpv_end_file_reason; error is mpv's text for a failed file.
    void fileEnded(int reason, const QString &error);

private:
    static void onWakeup(void *self);
    void drainEvents();

    mpv_handle *m_handle = nullptr;
    std::atomic_bool m_drainQueued = false;
};

} // namespace vorka
