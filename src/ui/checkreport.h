#pragma once

#include "app/showcheck.h"

namespace vorka {

// The titles verdict measured as the banner draws them: its font, its width.
// Needs a QGuiApplication (fonts); a windowless one will do.
check::TitlesResult checkBannerTitles(const QString &titlesFile);

} // namespace vorka
