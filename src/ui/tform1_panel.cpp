// The control panel: cover chooser, content folder view and titles editor.
#include "ui/tform1.h"

#include "app/error.h"
#include "app/textfile.h"
#include "platform/desktop.h"
#include "ui/bannerfit.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/looks.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace vorka {

namespace {

const QString kFolderHint =
    QStringLiteral("La carpeta PRUEBAS contiene los videos de los retos.\n\n"
                   "Puede editar sus propios videos (MP4) y reemplazarlos respetando el nombre del archivo, el "
                   "número final es el orden de aparición: mpg-prueba01.mp4, mpg-prueba02.mp4 etc. También "
                   "contiene el archivo pruebas.txt con los nombres ordenados, mismo que puede editar y guardar.\n\n"
                   "¿Desea abrir la carpeta PRUEBAS?");

// A title line the banner would cut: seen at a glance among the others.
const QColor kCutTitleLine{255, 205, 205};

QLineEdit *pathField(QWidget *parent, const char *name, QRect geometry)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(geometry);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setCursor(Qt::ForbiddenCursor);
    edit->setFont(looks::tahoma(13));
    looks::setFieldColors(edit, looks::buttonFace, Qt::black);
    return edit;
}

} // namespace

void TForm1::buildControlPanel()
{
    Panel5 = new QFrame(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setGeometry(62, 65, 422, 311);
    Panel5->setFrameShape(QFrame::Panel);
    Panel5->setFrameShadow(QFrame::Raised);

    auto title = [this](const char *name, const QString &text, QPoint at) {
        auto *l = new QLabel(text, Panel5);
        l->setObjectName(QLatin1String(name));
        l->move(at);
        l->setFont(looks::tahoma(13, true));
        looks::setColors(l, {}, looks::silver, false);
        l->adjustSize();
        return l;
    };
    Label4 = title("Label4", QStringLiteral("Portada"), QPoint(7, 3));
    Label59 = title("Label59", QStringLiteral("Archivos de retos"), QPoint(6, 41));
    // Between the two path fields there are 14 free rows: the heading's box
    // keeps to them, so neither field covers a letter's top or foot.
    Label59->setGeometry(6, 42, Label59->width(), 14);
    Label58 = new ClickLabel(QStringLiteral(" X "), Panel5);
    Label58->setObjectName(QStringLiteral("Label58"));
    Label58->setGeometry(410, 2, 12, 13);
    Label58->setFont(looks::tahoma(11));
    Label58->setCursor(Qt::PointingHandCursor);
    looks::setColors(Label58, {}, looks::silver, false);
    connect(Label58, &ClickLabel::clicked, this, &TForm1::Label58Click);

    auto button = [this](const char *name, const QString &caption, QRect g, void (TForm1::*h)(), const QString &tip,
                         QWidget *parent) {
        auto *b = addCommand(parent, caption, g, h, tip);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(false);
        return b;
    };
    SpeedButtonDescargar = button("SpeedButtonDescargar", QStringLiteral("Descargar Retos VORKA"),
                                  QRect(208, 1, 190, 17), &TForm1::DescargarRetosClick,
                                  QStringLiteral("Descargar del servidor los archivos del juego que falten"), Panel5);
    Edit18 = pathField(Panel5, "Edit18", QRect(7, 20, 336, 22));
    SpeedButton32 =
        button("SpeedButton32", QStringLiteral("Elegir"), QRect(344, 19, 73, 22), &TForm1::SpeedButton32Click,
               QStringLiteral("Seleccione una imagen para la portada del juego"), Panel5);
    Edit22 = pathField(Panel5, "Edit22", QRect(5, 56, 296, 22));
    SpeedButton39 = button("SpeedButton39", QStringLiteral("Carpeta"), QRect(302, 56, 67, 23),
                           &TForm1::SpeedButton39Click, QStringLiteral("Carpeta de Retos"), Panel5);
    SpeedButton29 =
        button("SpeedButton29", QStringLiteral("Títulos"), QRect(369, 56, 44, 23), &TForm1::SpeedButton29Click,
               QStringLiteral("Editar los títulos que aparece en el contador"), Panel5);
    FileListBox1 = new FileListBox(Panel5);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setGeometry(6, 80, 411, 223);

    Panel7 = new QFrame(Panel5);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Panel7->setGeometry(FileListBox1->geometry());
    Memo5 = new QPlainTextEdit(Panel7);
    Memo5->setObjectName(QStringLiteral("Memo5"));
    Memo5->setGeometry(0, 0, 411, 196);
    Memo5->setLineWrapMode(QPlainTextEdit::NoWrap);
    SpeedButton27 = button("SpeedButton27", QStringLiteral("Cancelar"), QRect(250, 199, 75, 23),
                           &TForm1::SpeedButton27Click, {}, Panel7);
    SpeedButton28 = button("SpeedButton28", QStringLiteral("Guardar"), QRect(332, 199, 75, 23),
                           &TForm1::SpeedButton28Click, {}, Panel7);
    AvisoTitulos = new QLabel(Panel7);
    AvisoTitulos->setObjectName(QStringLiteral("AvisoTitulos"));
    AvisoTitulos->setGeometry(2, 196, 244, 27);
    AvisoTitulos->setTextFormat(Qt::PlainText);
    AvisoTitulos->setWordWrap(true);
    AvisoTitulos->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    AvisoTitulos->hide();
    // As the host types, not only when saving: the line is still under the caret.
    connect(Memo5, &QPlainTextEdit::textChanged, this, &TForm1::markTitlesCutOnBanner);
    Panel7->hide();
    buildCheck();
    buildVenuePanel();
    Panel5->hide();
}

void TForm1::applyLooks()
{
    setFont(looks::tahoma(11));
    looks::setColors(this, looks::windowBackground, Qt::black, true);
    Label1->setFont(looks::tahoma(13, true));
    looks::setColors(Label1, {}, looks::stripText, false);
    // The name fits whichever face stands in for the one asked for (a
    // wider one where that face is missing), as a label sized to its text.
    Label1->resize(std::max(Label1->width(), Label1->sizeHint().width()), Label1->height());
    for (SpeedButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton5, SpeedButton6, SpeedButton25}) {
        b->setFont(looks::tahoma(11));
        looks::setColors(b, {}, looks::stripText, false);
    }
    const std::pair<SpeedButton *, int> windowButtons[] = {{SpeedButton8, 21}, {SpeedButton12, 21}, {SpeedButton4, 13}};
    for (auto [b, height] : windowButtons) {
        b->setFont(looks::tahoma(height));
        b->setCursor(Qt::PointingHandCursor);
        looks::setColors(b, {}, looks::scrollBar, false);
    }
    looks::setFieldColors(ListBox1, looks::darkShadow, looks::inactiveBorder);
    // Panels have no colour of their own: the window's lies behind their
    // controls, never the video or the cover (silver labels vanish over a
    // bright clip).
    Panel17->setAutoFillBackground(true);
    Panel4->setFont(looks::bannerFont());
    looks::setColors(Panel4, looks::bannerBackground, Qt::white, true);
    for (QLabel *l : {Label22, Label29}) {
        l->setFont(looks::tahoma(11));
        looks::setColors(l, {}, looks::medGray, false);
    }
}

void TForm1::applyPanelLooks()
{
    for (SpeedButton *b :
         {SpeedButtonDescargar, SpeedButton32, SpeedButton39, SpeedButton29, SpeedButton27, SpeedButton28}) {
        looks::setColors(b, looks::buttonFace, Qt::black, false);
        // A button that cannot be used must look so ("Guardar" for a file too large to edit).
        QPalette p = b->palette();
        p.setColor(QPalette::Disabled, QPalette::ButtonText, looks::disabledText);
        b->setPalette(p);
    }
    looks::setFieldColors(FileListBox1);
    looks::setFieldColors(Memo5);
    for (QFrame *panel : {Panel5, Panel7})
        panel->setAutoFillBackground(true);
    AvisoTitulos->setFont(looks::tahoma(11));
    looks::setColors(AvisoTitulos, {}, looks::silver, false);
}

// ---------------------------------------------------------------------------

void TForm1::SpeedButton32Click()
{
    QWidget *over = boxParent();
    const QString chosen = m_dialogs->openFile(over, m_paths.imageFolder(), QStringLiteral("Image (*.jpg *.bmp)"));
    // Over the host's own view, which never takes the keys: they come back to the show.
    if (over != this)
        activateWindow();
    if (chosen.isEmpty())
        return;
    try {
        Edit18->setText(chosen);
        textfile::write(m_paths.coverSetting(), chosen);
        loadCover(chosen);
        repaint();
    } catch (const Error &e) {
        showError(e.message());
    }
}

void TForm1::SpeedButton39Click()
{
    try {
        FileListBox1->setDirectory(Edit22->text());
    } catch (const Error &e) {
        showError(e.message());
        return;
    }
    if (m_dialogs->question(this, QStringLiteral("Sugerencia"), kFolderHint))
        platform::openFolder(m_paths.contentFolder());
}

void TForm1::SpeedButton29Click()
{
    if (!Panel7->isHidden()) {
        Panel7->hide();
        return;
    }
    Memo5->clear();
    TitlesEditorText::Opened opened;
    try {
        opened = m_titlesEditor.open();
    } catch (const Error &e) {
        showError(e.message());
        return;
    }
    // A file too large to edit is shown, never cut down by a save.
    Memo5->setReadOnly(!opened.editable);
    SpeedButton28->setEnabled(opened.editable);
    AvisoTitulos->setText(opened.notice);
    AvisoTitulos->setVisible(!opened.editable);
    // Marks what the file already holds too long.
    Memo5->setPlainText(opened.text);
    PanelSala->hide();
    Panel7->show();
}

void TForm1::markTitlesCutOnBanner()
{
    const QTextDocument *document = Memo5->document();
    QStringList lines;
    for (QTextBlock block = document->begin(); block.isValid() && lines.size() <= kChallenges; block = block.next())
        lines << block.text();
    const QList<int> cut = BannerFit().cutTitles(lines);
    QList<QTextEdit::ExtraSelection> marks;
    for (int challenge : cut) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(document->findBlockByNumber(challenge));
        mark.format.setBackground(kCutTitleLine);
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks << mark;
    }
    Memo5->setExtraSelections(marks);
    // A file too large to edit keeps its own notice: it is what stops a save.
    if (Memo5->isReadOnly())
        return;
    AvisoTitulos->setText(cutTitlesNotice(cut));
    AvisoTitulos->setVisible(!cut.isEmpty());
}

void TForm1::SpeedButton27Click() { Panel7->hide(); }

void TForm1::SpeedButton28Click()
{
    // The raw text keeps every character as it is; the plain-text view would
    // turn a no-break space into a space and a line separator into a break.
    QString text = Memo5->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    try {
        if (const auto lines = m_titlesEditor.save(text))
            setTitleLines(*lines);
    } catch (const Error &e) {
        // The editor stays open with the host's text, so nothing typed is lost.
        showError(e.message());
        return;
    }
    Panel7->hide();
}

bool TForm1::isTypingInPanel() const
{
    // Text fields only: a list with the focus (the covered playlist above
    // all) gives it back to the anchor as before.
    const QWidget *focus = QApplication::focusWidget();
    return focus && focus->isVisible() && Panel5 && Panel5->isAncestorOf(focus)
           && (qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QPlainTextEdit *>(focus));
}

} // namespace vorka
