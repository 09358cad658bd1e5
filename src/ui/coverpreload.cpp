#include "ui/coverpreload.h"

#include "app/error.h"
#include "platform/threads.h"
#include "ui/looks.h"

#include <QFileInfo>

namespace vorka {

CoverPreload::CoverPreload(const QString &path, QSize largest)
    : m_path(path),
      m_largest(largest)
{
    m_work = std::make_unique<OffThreadCreation<Result>>(
        QStringLiteral("vorka-cover"),
        [path, largest](QThread *) {
            Result r;
            r.isFile = QFileInfo(path).isFile();
            if (r.isFile) {
                try {
                    r.picture = loadPicture(path, largest);
                } catch (const Error &e) {
                    r.error = e.message();
                }
            }
            if (!r.picture) {
                const QImage builtIn = looks::builtInCover();
                r.builtIn = {builtIn, builtIn.size()};
            }
            return r;
        },
        OffThreadCreation<Result>::Adopt{});
}

// Waits for the worker when its result was never asked for.
CoverPreload::~CoverPreload() = default;

const CoverPreload::Result &CoverPreload::result()
{
    if (!m_result)
        m_result = m_work->take();
    return *m_result;
}

Picture CoverPreload::first()
{
    const Result &r = result();
    return r.picture ? *r.picture : r.builtIn;
}

Picture CoverPreload::take(const QString &path, QSize largest)
{
    if (path != m_path || largest != m_largest)
        return loadPicture(path, largest);
    const Result &r = result();
    if (r.picture)
        return *r.picture;
    if (r.isFile)
        throw Error(r.error);
    // Not a file when the worker looked: whatever is there now decides.
    return loadPicture(path, largest);
}

} // namespace vorka
