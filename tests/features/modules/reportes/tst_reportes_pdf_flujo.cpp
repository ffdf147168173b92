/*
 * Builds small documents with ReportePdfFlujo, then loads the finished bytes into QPdfDocument and
 * checks page count, page sizes and text as a reader would find them. Content calls come first and
 * terminar() last, since it returns the whole file. The link is looked for in the raw bytes
 * instead.
 */
#include "features/modules/reportes/ui/reportes_pdf_flujo.h"

#include "ui_test_main.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QTest>

namespace tst_reportes_pdf_flujo {

class TstReportesPdfFlujo : public QObject
{
    Q_OBJECT

private slots:
    // Portrait and landscape in one file, forced breaks, folded text, a link
    // annotation and a footer numbered across the document.
    void pagesLinksAndFooters()
    {
        ReportePdfFlujo pdf(reportePdfA4(QPageLayout::Portrait, 36));
        pdf.setPie([](int n, int total) { return QStringLiteral("Página %1 de %2").arg(n).arg(total); });
        pdf.titulo(QStringLiteral("Guía de devolución"), 18);
        pdf.enlace(QStringLiteral("Portal"), QStringLiteral("https://example.org/guia"));
        pdf.saltoDePagina(reportePdfA4(QPageLayout::Landscape, 28));
        pdf.vineta(QStringLiteral("Relación — anexo"));
        // With no layout given, the break keeps the one before it, so page three is expected in
        // landscape too, 842 x 595.
        pdf.saltoDePagina();
        pdf.texto(QStringLiteral("Tercera"));
        QCOMPARE(pdf.paginas(), 3);
        const QByteArray bytes = pdf.terminar();

        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument doc;
        doc.load(&buffer);
        QCOMPARE(doc.pageCount(), 3);
        QCOMPARE(doc.pagePointSize(0).toSize(), QSize(595, 842));
        QCOMPARE(doc.pagePointSize(1).toSize(), QSize(842, 595));
        QCOMPARE(doc.pagePointSize(2).toSize(), QSize(842, 595));
        // Accents and the long dash come back as plain letters and a hyphen, and simplified()
        // turns line breaks into single spaces, so body and footer read as one string.
        QCOMPARE(doc.getAllText(0).text().simplified(), QStringLiteral("Guia de devolucion Portal Pagina 1 de 3"));
        QCOMPARE(doc.getAllText(1).text().simplified(), QStringLiteral("Relacion - anexo Pagina 2 de 3"));
        QCOMPARE(doc.getAllText(2).text().simplified(), QStringLiteral("Tercera Pagina 3 de 3"));

        // The annotation dictionaries are written plain.
        QCOMPARE(bytes.count("/Subtype /Link"), 1);
        QVERIFY(bytes.contains("/URI (https://example.org/guia)"));
    }

    // A paragraph longer than a page flows on; an empty document is one page.
    void flowsOverPages()
    {
        ReportePdfFlujo pdf(reportePdfA4(QPageLayout::Portrait, 36));
        // A4 is 842 points high, so 120 lines would have to be about 7 points each to fit on one
        // page.
        for (int i = 0; i < 120; ++i)
            pdf.texto(QStringLiteral("Línea %1").arg(i));
        QVERIFY(pdf.paginas() >= 2);
        ReportePdfFlujo vacio(reportePdfA4(QPageLayout::Portrait, 36));
        QBuffer buffer;
        buffer.setData(vacio.terminar());
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument doc;
        doc.load(&buffer);
        QCOMPARE(doc.pageCount(), 1);
    }
};

KORVAN_UI_TEST_MAIN(TstReportesPdfFlujo)

} // namespace tst_reportes_pdf_flujo

#include "tst_reportes_pdf_flujo.moc"
