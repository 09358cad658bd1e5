#pragma once

#include "app/showcheck.h"

#include <optional>

class QEventLoop;

namespace vorka {

class MpvCore;

// Opens a file the way the show will, with a libmpv core of its own that
// shows and sounds nothing (vo=null, ao=null) and stays paused: the core
// decodes the first picture and the first sound, then settles, and what it
// then reports is the verdict. probe() blocks, so the prober lives on a worker
// thread; every core is made and destroyed on that thread.
class MpvProber : public check::MediaProber
{
public:
    // A core that has not settled on a file after timeoutMs counts as not answering.
    explicit MpvProber(int timeoutMs = 20000);

    check::MediaProbe probe(const QString &path) override;
    void cancel() override;

private:
    // The last second is sought; a seek that ends this far short of it met
    // the end of the file's data.
    static constexpr double kEndSeconds = 1.0;
    static constexpr double kLanding = 0.5;
    double stopsAt(MpvCore &core, double from, double target);
    std::optional<bool> hasDataAt(MpvCore &core, double at);

    int m_timeoutMs;
    bool m_cancelled = false;
    QEventLoop *m_wait = nullptr;
};

} // namespace vorka
