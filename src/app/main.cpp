#include "ui/checkcommand.h"
#include "platform/systemerror.h"
#include "ui/tform1.h"
#include "ui/translations.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    // The pre-show check prints and ends: no window, no single-instance guard.
    if (vorka::isCheckRequest(argc, argv))
        return vorka::runCheckCommand(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PVORKA"));
    vorka::platform::reportFileSizeLimitAsError();
    vorka::installSpanishTranslations(app);

    vorka::TForm1 form;
    if (form.startRefused())
        return 0;

    // Shown centred on the screen at its design size; the first reveal maximises it.
    if (const QScreen *screen = form.screen()) {
        const QRect area = screen->availableGeometry();
        form.move(area.center() - QPoint(form.width() / 2, form.height() / 2));
    }
    form.show();
    const int status = app.exec();
    return status == 0 ? 0 : status;
}
