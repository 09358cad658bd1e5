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

// One libmpv core, without any of mpv's own desktop front end (controller,
// console, statistics, scripts, key bindings). Requests are queued with the async API and return at once,
// from any thread; the core's events come back as signals on the thread this
// object lives on, so nobody waits for the core while it opens, decodes or seeks.
class MpvCore : public QObject
{
    Q_OBJECT
public:
    using Options = QList<std::pair<QByteArray, QByteArray>>;

    // Applies the options before the core starts. Throws vorka::Error when
    // libmpv cannot be loaded, the core cannot be created, an option is
    // refused or the core does not start.
    explicit MpvCore(const Options &options, QObject *parent = nullptr);
    ~MpvCore() override;

    MpvCore(const MpvCore &) = delete;
    MpvCore &operator=(const MpvCore &) = delete;

    mpv_handle *handle() const { return m_handle; }

    // Queues a command such as {"loadfile", path, "replace"}. Throws
    // vorka::Error when the core refuses it outright (unknown command, wrong
    // arguments); a failure while running it comes back as commandReplied
    // when replyId is not 0, and is only logged otherwise.
    void command(const QList<QByteArray> &args, quint64 replyId = 0);
    void setProperty(const QByteArray &name, const QByteArray &value);

    // Changes of the property arrive as propertyChanged, the first one at once.
    void observe(const char *name, mpv_format format);

    // Reads a property now (flag, int64, double, string, or a node as lists
    // and maps of those), waiting for the core to answer: for worker threads
    // only, never the UI thread. Invalid while the property is unavailable.
    QVariant property(const char *name, mpv_format format) const;
    // Asks for a property as text; the answer comes as propertyReplied. Safe
    // from the thread that draws the core's video.
    void requestProperty(const char *name, quint64 replyId);

    // The audio output the environment asks for with VORKA_AUDIO_OUTPUT (for
    // example "null" on machines without a sound card); empty means mpv's own choice.
    static QByteArray audioOutput();

    // What decides which frame comes first and how a frame looks, for every
    // core whose frames reach the screen: the live players and the one that
    // draws first pictures ahead must agree on each, or the picture jumps
    // when the live frame takes over.
    static Options pictureOptions();

signals:
    // value is invalid while the property is unavailable (nothing loaded).
    void propertyChanged(const QByteArray &name, const QVariant &value);
    // A file of the core's playlist started opening; entryId is its playlist entry.
    void fileStarted(qint64 entryId);
    void fileLoaded();
    // The first frame after opening or seeking is on its way.
    void playbackRestarted();
    // reason is an mpv_end_file_reason; error is mpv's text for a failed file.
    void fileEnded(int reason, const QString &error, qint64 entryId);
    // The outcome of a command queued with a replyId; error is an mpv_error.
    void commandReplied(quint64 replyId, int error, const QVariant &result);
    // The answer to requestProperty: invalid when the property is unavailable.
    void propertyReplied(quint64 replyId, const QVariant &value);

private:
    static void onWakeup(void *self);
    void drainEvents();

    mpv_handle *m_handle = nullptr;
    std::atomic_bool m_drainQueued = false;
};

} // namespace vorka
