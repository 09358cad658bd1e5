#include "ui/checkreport.h"

#include "ui/layoutrules.h"
#include "ui/looks.h"

#include <QFontMetrics>

namespace vorka {

check::TitlesResult checkBannerTitles(const QString &titlesFile)
{
    const QFontMetrics metrics(looks::bannerFont());
    return check::checkTitles(
        titlesFile, [&metrics](const QString &title) { return metrics.horizontalAdvance(title); },
        layout::kBanner.width());
}

} // namespace vorka
