#pragma once

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Registers the bundled font; call it on the GUI thread before a report
// goes to its worker (the layer does it itself otherwise, through the GUI thread).
void prepararFuentePdf();

// A4 in points with the same margin on every side.
QPageLayout reportePdfA4(QPageLayout::Orientation orientation, double margenPt);

// A text document laid out by hand, page by page, on PdfDocumentWriter: the
// content flows on over as many pages as it needs, in points from the top of
// the content box. Every text is folded (pdfSafeText) and drawn in the
// bundled Helvetica-metric font. Blocking and self-contained, so a report is
// built on a worker from value inputs. Fails with AppException when the PDF
// cannot be written or an image cannot be read.
class ReportePdfFlujo
{
public:
    explicit ReportePdfFlujo(const QPageLayout &layout);
    ~ReportePdfFlujo();
    ReportePdfFlujo(const ReportePdfFlujo &) = delete;
    ReportePdfFlujo &operator=(const ReportePdfFlujo &) = delete;

    // The next content starts a new page; a layout given takes effect there
    // (portrait and landscape in one file).
    void saltoDePagina();
    void saltoDePagina(const QPageLayout &layout);

    // A paragraph wrapped to the content width, `sangria` points in.
    void texto(const QString &text, double puntos = 12, bool negrita = false, double sangria = 0);
    // A bold heading with room above and below.
    void titulo(const QString &text, double puntos, double antes = 0, double despues = 0);
    // A disc bullet before an indented paragraph.
    void vineta(const QString &text, double puntos = 12);
    // Text the reader can click: a link annotation to `url`.
    void enlace(const QString &text, const QString &url, double puntos = 12);
    void espacio(double puntos);
    // A table with a 1 pt border around every cell and 3 pt inside; the
    // bold, centred header row on light grey repeats on every page it spans.
    void tabla(const QStringList &encabezados, const QList<QStringList> &filas, double puntos = 8);
    // A picture (JPEG embedded as it is, other formats decoded) centred and
    // scaled to fit `anchoMaximo` and what is left of the page.
    void imagen(const QByteArray &encoded, double anchoMaximo);

    // A footer on every page, given the page number and the total.
    void setPie(std::function<QString(int pagina, int total)> pie);

    double anchoUtil() const;
    int paginas() const;
    // The PDF's bytes; the layer is spent afterwards.
    QByteArray terminar();

private:
    struct Estado;
    std::unique_ptr<Estado> d;
};
