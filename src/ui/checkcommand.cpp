#include "ui/checkcommand.h"

#include "app/contentpaths.h"
#include "platform/console.h"
#include "show/showcheckrunner.h"
#include "ui/checkreport.h"

#include <QByteArrayView>
#include <QGuiApplication>
#include <QTextStream>

namespace vorka {

bool isCheckRequest(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (QByteArrayView(argv[i]) == "--check")
            return true;
    }
    return false;
}

int runCheckCommand(int argc, char **argv)
{
    // Not guarded against a running show: the single-instance rule is for
    // the window, and looking at files changes none of them.
    platform::useParentConsole();
    // Fonts are needed to measure the titles, a display is not: the check
    // must work over SSH and from scripts.
    qputenv("QT_QPA_PLATFORM", platform::windowlessQtPlatform());
    QGuiApplication app(argc, argv);

    const ContentPaths paths = ContentPaths::forExecutable();
    ShowCheckRunner runner;
    QList<check::FileResult> files;
    QObject::connect(&runner, &ShowCheckRunner::finished, &app, [&files](const QList<check::FileResult> &results) {
        files = results;
        QCoreApplication::quit();
    });
    runner.start(check::mediaFiles(paths));
    QGuiApplication::exec();

    const check::Report report{files, checkBannerTitles(paths.titlesFile())};
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    // The folder first: a copy of the program started from the wrong place
    // looks at a folder the host did not mean.
    for (const QString &line : check::folderLines(paths.contentFolder()) + report.lines())
        out << line << '\n';
    out.flush();
    return report.ready() ? 0 : 1;
}

} // namespace vorka
