#pragma once

#include "app/showcheck.h"

namespace vorka {

// The titles verdict as the banner draws them (BannerFit).
// Needs a QGuiApplication (fonts); a windowless one will do.
check::TitlesResult checkBannerTitles(const QString &titlesFile);

} // namespace vorka
