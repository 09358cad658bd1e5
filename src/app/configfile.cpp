#include "app/configfile.h"

#include "app/textfile.h"

#include <QFileInfo>

namespace vorka::config {

bool isBlank(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}

std::optional<QString> readValue(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QString value = textfile::read(path);
    if (isBlank(value))
        return std::nullopt;
    while (value.endsWith(QLatin1Char('\n')))
        value.chop(1);
    while (value.startsWith(QLatin1Char('\n')))
        value.remove(0, 1);
    return value;
}

} // namespace vorka::config
