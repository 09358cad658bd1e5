#pragma once

#include "show/media/firstpicture.h"

#include <QImage>
#include <QObject>
#include <QSize>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vorka {

class WorkerThread;

// First pictures turned into pixels at the size they are drawn at, on a
// thread of their own, so a key never holds the UI thread for it. Only the
// newest request of each kind is worth its work: a move's picture is wanted
// until the next move, the one made ahead for S until the next entry changes.
// So a request replaces the one of its kind not begun yet and a move's goes
// before one ahead: a burst of moves costs at most two conversions (the one
// begun at the first key, and the last), and the last move's picture never
// waits behind pictures of moves already left behind.
class PictureConversions : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Move, Ahead };
    Q_ENUM(Kind)
    using Convert = std::function<QImage(const FirstPicture &, QSize area)>;

    // convert runs on the worker thread.
    explicit PictureConversions(Convert convert, QObject *parent = nullptr);
    // Waits for a conversion under way; what was not begun is dropped.
    ~PictureConversions() override;

    // ticket comes back with the pixels, to tell which request they answer.
    void request(Kind kind, quint64 ticket, FirstPicturePtr picture, QSize area);
    // Conversions of this kind begun so far: for diagnostics and tests.
    int begun(Kind kind) const { return m_begun[std::size_t(kind)]; }

signals:
    // On this object's thread.
    void converted(vorka::PictureConversions::Kind kind, quint64 ticket, const QImage &image);

private:
    struct Job
    {
        quint64 ticket = 0;
        FirstPicturePtr picture;
        QSize area;
    };
    void work();

    const Convert m_convert;
    std::mutex m_mutex;
    std::array<std::optional<Job>, 2> m_pending; // by kind, under m_mutex
    std::array<std::atomic_int, 2> m_begun{};
    std::atomic_bool m_workPosted = false;
    std::unique_ptr<WorkerThread> m_thread;
    QObject *m_worker = nullptr; // lives on m_thread
};

} // namespace vorka
