#include "ui/checkreport.h"

#include "ui/bannerfit.h"

namespace vorka {

check::TitlesResult checkBannerTitles(const QString &titlesFile)
{
    const BannerFit banner;
    return check::checkTitles(titlesFile, [&banner](const QString &title) { return banner.showsWhole(title); });
}

} // namespace vorka
