// How long the first pictures of a running order take to be ready, and in
// which order they come: the show's own FirstPictureCache, given the files in
// running order and the size of the video area, as the player gives them.
//
//   bench_pictures --area WxH [--playing FILE] FILE...
//       Prints, for every file, when its picture came (ms from the start,
//       "pictures_<n>_ms" in the order they came, with a NOTE naming the
//       file), then "pictures_all_ms" and the process's peak memory. With
//       --playing, a player plays FILE over and over meanwhile (as the live
//       player does during the show), and the cache is told so.

#include "benchutil.h"

#include "show/media/firstpictures.h"
#include "show/media/mpvcore.h"

#include <QGuiApplication>
#include <QFileInfo>

#include <memory>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList files;
    QSize area(1920, 1063);
    QString playing;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--area") && i + 1 < args.size()) {
            const QStringList wh = args.at(++i).split(QLatin1Char('x'));
            area = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (args.at(i) == QLatin1String("--playing") && i + 1 < args.size()) {
            playing = args.at(++i);
        } else {
            files << QFileInfo(args.at(i)).absoluteFilePath();
        }
    }
    if (files.isEmpty() || area.isEmpty())
        bench::fail(QStringLiteral("usage: bench_pictures --area WxH [--playing FILE] FILE..."));

    std::unique_ptr<vorka::MpvCore> live;
    if (!playing.isEmpty()) {
        live = std::make_unique<vorka::MpvCore>(vorka::MpvCore::Options{
            {"vo", "null"}, {"ao", "null"}, {"hwdec", "no"}, {"loop-file", "inf"}, {"idle", "yes"}});
        live->command({"loadfile", QFileInfo(playing).absoluteFilePath().toUtf8(), "replace"});
    }

    vorka::FirstPictureCache cache;
    cache.setShowPlaying(live != nullptr);
    int n = 0;
    const qint64 t0 = bench::monotonicNs();
    QObject::connect(&cache, &vorka::FirstPictureCache::decoded, &app, [&](const QString &path) {
        ++n;
        const double ms = double(bench::monotonicNs() - t0) / 1e6;
        bench::note(QByteArray("pictures_" + QByteArray::number(n) + "_file").constData(), QFileInfo(path).fileName());
        bench::report(QByteArray("pictures_" + QByteArray::number(n) + "_ms").constData(), ms);
    });
    QObject::connect(&cache, &vorka::FirstPictureCache::idle, &app, [&] {
        bench::report("pictures_all_ms", double(bench::monotonicNs() - t0) / 1e6);
        bench::reportMemory("pictures");
        app.quit();
    });
    cache.prepare(files, area);
    return app.exec();
}
