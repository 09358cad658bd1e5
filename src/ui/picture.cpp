#include "ui/picture.h"

#include "app/error.h"

#include <QFileInfo>
#include <QImageReader>

namespace vorka {

QImage loadPicture(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    QByteArray format;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        format = "jpeg";
    else if (suffix == QLatin1String("png") || suffix == QLatin1String("bmp")
             || suffix == QLatin1String("ico"))
        format = suffix.toLatin1();
    else if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        format = "tiff";
    else
        throw Error(QStringLiteral("Extensión de imagen desconocida (.%1)").arg(suffix));

    QImageReader reader(path, format);
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull())
        throw Error(QStringLiteral("No se puede leer la imagen \"%1\": %2").arg(path, reader.errorString()));
    return image;
}

} // namespace vorka
