/*
 * Builds a PDF report in two passes. While content is added, text is folded, wrapped and measured
 * at once, given a place on a page, and stored there as a closure; nothing is painted yet. The
 * final call replays the closures page by page on a PdfDocumentWriter, which is when the page
 * total for the footer is known. The position, the layout for the next page and the pending-break
 * flag are shared by all content methods. A footer has to be set before the content, since its
 * height is taken out while blocks are placed.
 */
#include "features/modules/reportes/ui/reportes_pdf_flujo.h"

#include "core/errors/app_exception.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/modules/reportes/ui/reportes_pdf_kit.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QThread>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <mutex>

namespace {

const QString kImagenIlegible = QStringLiteral("Una imagen del informe no se pudo leer.");

// The bundled font, registered once. The font database takes new fonts on
// the GUI thread only: a worker asks it there (its loop runs meanwhile, the
// report being awaited).
QString familiaPdf()
{
    // Stays empty until a file registers, and the first one to do so names the family. The bold
    // file is loaded too, so that a bold request finds a real face.
    static QString family;
    static std::once_flag once;
    std::call_once(once, [] {
        auto registrar = [] {
            for (const char *file : {":/korvan/pdf/LiberationSans-Regular.ttf", ":/korvan/pdf/LiberationSans-Bold.ttf"}) {
                const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
                if (id >= 0 && family.isEmpty())
                    family = QFontDatabase::applicationFontFamilies(id).value(0);
            }
        };
        // Without a GUI application there is no font database to add to.
        QCoreApplication *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        // A blocking queued call to the thread it is made from would deadlock, so the GUI thread
        // registers directly.
        if (app && QThread::currentThread() == app->thread())
            registrar();
        else if (app)
            QMetaObject::invokeMethod(app, registrar, Qt::BlockingQueuedConnection);
        if (family.isEmpty())
            family = QStringLiteral("Helvetica");
    });
    return family;
}

// Text is measured at 72 dpi, so a pixel is a point.
QPaintDevice *dispositivoPuntos()
{
    // One device per thread, so workers measuring at the same time share no image. 72 dots per
    // inch is 72 / 0.0254 = 2834.6 per metre, rounded to 2835.
    thread_local QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

// Font merging is off, so Qt does not borrow missing glyphs from other fonts. Measuring and
// drawing both take their fonts from here, which keeps the widths in agreement.
QFont fuente(double puntos, bool negrita)
{
    QFont font(familiaPdf());
    font.setPointSizeF(puntos);
    font.setBold(negrita);
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setKerning(false);
    return font;
}

// Wraps the folded text to `ancho` and stacks its lines from y = 0. The result is shared because
// the drawing closures keep it until the pages are painted.
std::shared_ptr<QTextLayout> maquetar(const QString &text, const QFont &font, double ancho, const QString &url = {},
                                      Qt::Alignment align = Qt::AlignLeft)
{
    auto layout = std::make_shared<QTextLayout>(pdfSafeText(text), font, dispositivoPuntos());
    QTextOption option(align);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // The length comes from the layout's own text, as folding may have changed it from that of
    // `text`.
    if (!url.isEmpty()) {
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = layout->text().size();
        range.format.setAnchor(true);
        range.format.setAnchorHref(url);
        range.format.setForeground(QColor(0, 0, 238));
        range.format.setFontUnderline(true);
        layout->setFormats({range});
    }
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // Padding or an indent can use up the whole width; at least 1 point is kept so that the
        // line never gets a zero or negative width.
        line.setLineWidth(std::max(1.0, ancho));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

// The width of the text unwrapped: the line gets no width before the layout ends, so nothing
// limits it.
double anchoNatural(const QString &text, const QFont &font)
{
    QTextLayout layout(pdfSafeText(text), font, dispositivoPuntos());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

using Dibujo = std::function<void(PdfDocumentWriter &, QPainter &)>;

struct Pagina
{
    QPageLayout layout;
    QList<Dibujo> dibujos;
};

} // namespace

void prepararFuentePdf() { familiaPdf(); }

QPageLayout reportePdfA4(QPageLayout::Orientation orientation, double margenPt)
{
    return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(margenPt, margenPt, margenPt, margenPt),
                       QPageLayout::Point);
}

// While no break is pending, `siguiente` equals the last page's layout, so pages opened by
// overflow keep its size and orientation. While one is pending, `y` still belongs to the previous
// page and means nothing until abrir() resets it.
struct ReportePdfFlujo::Estado
{
    QList<Pagina> paginas;
    QPageLayout siguiente;
    bool paginaPendiente = true; // the next content opens a page
    double y = 0;
    std::function<QString(int, int)> pie;

    // The content box where the next block goes, even if that page is not open yet. With a footer
    // 18 points are held back at the bottom: a box 770 high offers 752. The list is not empty in
    // the second case, since only abrir() clears the flag, after appending.
    QSizeF caja() const
    {
        const QPageLayout &l = paginaPendiente ? siguiente : paginas.last().layout;
        QSizeF box = l.paintRect(QPageLayout::Point).size();
        if (pie)
            box.setHeight(box.height() - 18);
        return box;
    }
    void abrir()
    {
        paginas.append({siguiente, {}});
        paginaPendiente = false;
        y = 0;
    }
    // Use the reference at once: opening another page may move the list's elements.
    Pagina &actual()
    {
        if (paginaPendiente)
            abrir();
        return paginas.last();
    }
    // Room for `alto` points, on a new page when this one has too little
    // (a block taller than a page starts at the top of one).
    void reservar(double alto)
    {
        // With a box 752 high and y = 740, a 14-point line would end at 754, so it opens a page.
        // Without the y > 0 test, an oversized block at the top would leave a blank page behind
        // it.
        if (paginaPendiente)
            abrir();
        else if (y > 0 && y + alto > caja().height())
            abrir();
    }
    // Places line by line, so a paragraph may split between pages. Drawing adds the line's own
    // offset, hence the subtraction: a line at 28 in its layout that lands on a new page at y = 0
    // is drawn from -28 and appears at 0.
    void lineas(const std::shared_ptr<QTextLayout> &layout, double x)
    {
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            reservar(line.height());
            const QPointF at(x, y - line.y());
            actual().dibujos.append([layout, i, at](PdfDocumentWriter &, QPainter &p) {
                p.setPen(Qt::black);
                layout->lineAt(i).draw(&p, at);
            });
            y += line.height();
        }
    }
};

ReportePdfFlujo::ReportePdfFlujo(const QPageLayout &layout) : d(std::make_unique<Estado>())
{
    d->siguiente = layout;
}

ReportePdfFlujo::~ReportePdfFlujo() = default;

// Only marks the break, so several in a row open one page and a break at the very end adds none.
void ReportePdfFlujo::saltoDePagina()
{
    if (!d->paginas.isEmpty())
        d->siguiente = d->paginas.last().layout;
    d->paginaPendiente = true;
}

void ReportePdfFlujo::saltoDePagina(const QPageLayout &layout)
{
    d->siguiente = layout;
    d->paginaPendiente = true;
}

double ReportePdfFlujo::anchoUtil() const { return d->caja().width(); }

// Counts pages already opened; a pending break is not included.
int ReportePdfFlujo::paginas() const { return int(d->paginas.size()); }

void ReportePdfFlujo::texto(const QString &text, double puntos, bool negrita, double sangria)
{
    d->lineas(maquetar(text, fuente(puntos, negrita), anchoUtil() - sangria), sangria);
}

void ReportePdfFlujo::titulo(const QString &text, double puntos, double antes, double despues)
{
    espacio(antes);
    texto(text, puntos, true);
    espacio(despues);
}

// At 12 points the text is indented 18, and the disc has a radius of 2.04, centred 7.2 from the
// left and 3.6 above the first baseline.
void ReportePdfFlujo::vineta(const QString &text, double puntos)
{
    const double sangria = puntos * 1.5;
    const auto layout = maquetar(text, fuente(puntos, false), anchoUtil() - sangria);
    if (layout->lineCount() == 0)
        return;
    const QTextLine first = layout->lineAt(0);
    // Room for the first line is made before the disc is placed, so both land on the same page;
    // lineas() then finds the room already there.
    d->reservar(first.height());
    const QPointF centro(puntos * 0.6, d->y + first.ascent() - puntos * 0.3);
    const double radio = puntos * 0.17;
    d->actual().dibujos.append([centro, radio](PdfDocumentWriter &, QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(centro, radio, radio);
    });
    d->lineas(layout, sangria);
}

void ReportePdfFlujo::enlace(const QString &text, const QString &url, double puntos)
{
    d->lineas(maquetar(text, fuente(puntos, false), anchoUtil(), url), 0);
}

void ReportePdfFlujo::espacio(double puntos)
{
    // Space before the first content of a page is dropped, so a heading after a break starts at
    // the top.
    if (puntos <= 0 || d->paginaPendiente)
        return;
    // Stops at the bottom edge instead of opening a page; the next block does that when it does
    // not fit.
    d->y = std::min(d->y + puntos, d->caja().height());
}

void ReportePdfFlujo::tabla(const QStringList &encabezados, const QList<QStringList> &filas, double puntos)
{
    const int columnas = int(encabezados.size());
    if (columnas == 0)
        return;
    constexpr double kRelleno = 3;
    const QFont normal = fuente(puntos, false);
    const QFont negrita = fuente(puntos, true);
    const double ancho = anchoUtil();

    // Natural widths; the table spans the whole width, narrowing the widest
    // columns first when the content does not fit.
    QList<double> anchos(columnas, 0);
    for (int c = 0; c < columnas; ++c) {
        anchos[c] = anchoNatural(encabezados.at(c), negrita);
        for (const QStringList &fila : filas)
            anchos[c] = std::max(anchos[c], anchoNatural(fila.value(c), normal));
        // Padding on both sides plus one spare point: text 30 wide asks for 37.
        anchos[c] += 2 * kRelleno + 1;
    }
    double total = 0;
    for (double w : anchos)
        total += w;
    // Spare width is shared equally: 40 and 80 in a table of 300 leave 180, giving 130 and 170.
    if (total <= ancho) {
        for (double &w : anchos)
            w += (ancho - total) / columnas;
    } else {
        // Columns above the even share shrink, but not below it at this step. With 300 points and
        // widths 40, 60 and 400, the share is 100 and the factor (300 - 100) / 400 = 0.5, giving
        // 40, 60 and 200.
        const double justo = ancho / columnas;
        double anchas = 0, estrechas = 0;
        for (double w : anchos)
            (w > justo ? anchas : estrechas) += w;
        const double factor = std::max(0.0, (ancho - estrechas) / anchas);
        for (double &w : anchos)
            if (w > justo)
                w = std::max(justo, w * factor);
        // The lower limit can push the sum over again: 90, 120 and 290 become 90, 100 and about
        // 148.5, in all 338.5. Scaling every column by 300 / 338.5 restores the exact width.
        double suma = 0;
        for (double w : anchos)
            suma += w;
        for (double &w : anchos)
            w *= ancho / suma;
    }

    struct Fila
    {
        QList<std::shared_ptr<QTextLayout>> celdas;
        double alto = 0;
    };
    // The tallest cell sets the row's height. A row with too few texts gets empty cells, and texts
    // beyond the headers are ignored.
    auto armar = [&](const QStringList &textos, bool cabecera) {
        Fila fila;
        for (int c = 0; c < columnas; ++c) {
            auto layout = maquetar(textos.value(c), cabecera ? negrita : normal, anchos[c] - 2 * kRelleno,
                                   {}, cabecera ? Qt::AlignHCenter : Qt::AlignLeft);
            fila.alto = std::max(fila.alto, layout->boundingRect().height());
            fila.celdas.append(layout);
        }
        fila.alto += 2 * kRelleno;
        return fila;
    };
    const Fila cabecera = armar(encabezados, true);
    auto dibujar = [this, anchos, columnas](const Fila &fila, bool esCabecera) {
        // The top is captured by value, because `y` has moved on by the time the closure paints.
        const double y0 = d->y;
        d->actual().dibujos.append([fila, esCabecera, anchos, columnas, y0](PdfDocumentWriter &, QPainter &p) {
            double x = 0;
            for (int c = 0; c < columnas; ++c) {
                const QRectF celda(x, y0, anchos[c], fila.alto);
                if (esCabecera)
                    p.fillRect(celda, QColor(224, 224, 224));
                p.setPen(QPen(Qt::black, 1));
                p.setBrush(Qt::NoBrush);
                p.drawRect(celda);
                p.setPen(Qt::black);
                fila.celdas.at(c)->draw(&p, QPointF(x + kRelleno, y0 + kRelleno));
                x += anchos[c];
            }
        });
        d->y += fila.alto;
    };
    d->reservar(cabecera.alto);
    dibujar(cabecera, true);
    for (const QStringList &textos : filas) {
        const Fila fila = armar(textos, false);
        // Rows are kept whole: one that does not fit moves to a new page below a repeated header.
        // The body width still holds there, as overflow pages keep the same layout.
        if (d->y + fila.alto > d->caja().height()) {
            d->abrir();
            dibujar(cabecera, true);
        }
        dibujar(fila, false);
    }
}

void ReportePdfFlujo::imagen(const QByteArray &encoded, double anchoMaximo)
{
    QBuffer buffer;
    buffer.setData(encoded);
    QImageReader reader(&buffer);
    // Size and format are read before any decoding, so an unreadable or too large picture is
    // refused before memory is spent on its pixels.
    const QSize pixels = reader.size();
    const bool jpeg = reader.format() == "jpeg";
    if (!pixels.isValid() || pixels.isEmpty() || MediaImageReader(encoded).tooLarge())
        throw AppException(kImagenIlegible);
    QImage decoded;
    if (!jpeg) {
        decoded = reader.read();
        if (decoded.isNull())
            throw AppException(kImagenIlegible);
    }
    // Opens a pending page first, so that the height and `y` used below belong to the page that
    // will hold the picture.
    d->reservar(1);
    // Less than a third of the page left: the picture goes on the next one.
    if (d->y > 0 && d->caja().height() - d->y < d->caja().height() / 3)
        d->abrir();
    const QSizeF box(std::min(anchoMaximo, anchoUtil()), d->caja().height() - d->y);
    // The smaller ratio keeps the proportions and may enlarge: in a 400 x 600 box, 800 x 600
    // pixels become 400 x 300, and 200 x 100 become 400 x 200.
    const double scale = std::min(box.width() / pixels.width(), box.height() / pixels.height());
    const QSizeF size(pixels.width() * scale, pixels.height() * scale);
    const QRectF target(QPointF((anchoUtil() - size.width()) / 2, d->y), size);
    d->actual().dibujos.append([encoded, decoded, pixels, jpeg, target](PdfDocumentWriter &w, QPainter &p) {
        if (jpeg)
            w.drawJpeg(target, encoded, pixels);
        else
            p.drawImage(target, decoded);
    });
    d->y += size.height();
}

void ReportePdfFlujo::setPie(std::function<QString(int, int)> pie) { d->pie = std::move(pie); }

QByteArray ReportePdfFlujo::terminar()
{
    // A report without content still yields one blank page.
    if (d->paginas.isEmpty())
        d->abrir();
    PdfDocumentWriter writer;
    const int total = int(d->paginas.size());
    for (int i = 0; i < total; ++i) {
        const Pagina &pagina = d->paginas.at(i);
        QPainter &painter = writer.beginPage(pagina.layout);
        for (const Dibujo &dibujo : pagina.dibujos)
            dibujo(writer, painter);
        if (d->pie) {
            // Uses the full box, not the one shortened for the footer, so the footer sits in the
            // strip kept free below the content.
            const QSizeF box = pagina.layout.paintRect(QPageLayout::Point).size();
            const auto layout = maquetar(d->pie(i + 1, total), fuente(9, false), box.width(), {}, Qt::AlignHCenter);
            painter.setPen(Qt::black);
            layout->draw(&painter, QPointF(0, box.height() - layout->boundingRect().height()));
        }
    }
    // Releases the closures with the layouts and image data they hold.
    d->paginas.clear();
    return writer.finish();
}
