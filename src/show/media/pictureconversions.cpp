#include "show/media/pictureconversions.h"

#include "platform/threads.h"

namespace vorka {

PictureConversions::PictureConversions(Convert convert, QObject *parent)
    : QObject(parent),
      m_convert(std::move(convert))
{
    auto worker = std::make_unique<QObject>();
    m_worker = worker.get();
    m_thread = std::make_unique<WorkerThread>(QStringLiteral("vorka-overlay"), std::move(worker));
}

PictureConversions::~PictureConversions()
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending = {};
    }
    m_thread->stop();
}

void PictureConversions::request(Kind kind, quint64 ticket, FirstPicturePtr picture, QSize area)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending[std::size_t(kind)] = Job{ticket, std::move(picture), area};
    }
    // Begun at once, beside the rest of the key's work on this thread: the
    // picture is wanted before the entry's own frame. Requests made while a
    // conversion runs only replace the one waiting.
    if (!m_workPosted.exchange(true))
        QMetaObject::invokeMethod(
            m_worker, [this] { work(); }, Qt::QueuedConnection);
}

// On the worker's thread. This object outlives it: the destructor ends it.
void PictureConversions::work()
{
    // From here on a new request posts this again: none is left unseen.
    m_workPosted = false;
    for (;;) {
        Kind kind = Kind::Move;
        Job job;
        {
            const std::lock_guard lock(m_mutex);
            for (const Kind k : {Kind::Move, Kind::Ahead}) {
                if (auto &pending = m_pending[std::size_t(k)]) {
                    kind = k;
                    job = std::move(*pending);
                    pending.reset();
                    break;
                }
            }
        }
        if (!job.picture)
            return;
        ++m_begun[std::size_t(kind)];
        const QImage image = m_convert(*job.picture, job.area);
        QMetaObject::invokeMethod(
            this, [this, kind, ticket = job.ticket, image] { emit converted(kind, ticket, image); },
            Qt::QueuedConnection);
    }
}

} // namespace vorka
