/*
 * Checks which sections the detail sheet of an issued document shows for different types and
 * states. Each data row gives a type, a state and a line count, together with the texts that must
 * and must not appear. The test builds a document from these, shows the sheet and compares against
 * one flat list of visible texts collected by textos(). The resend button is checked against the
 * same data: it is expected just where "SUNAT" is.
 */
#include "app/shell/modules_providers_registry.h"
#include "features/modules/facturacion/ui/emitidos/emitido_detalle_sheet.h"
#include "features/modules/facturacion/ui/shared/reenvio_outlined_button.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "temp_preferences.h"
#include "ui_test_main.h"

#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {

// Every label text under `root`, for checking which sections are shown.
QStringList textos(QWidget *root)
{
    QStringList out;
    // isVisibleTo() asks whether the widget would show with the root, so sections hidden by the
    // sheet are left out.
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root))
            out << l->text();
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root))
            continue;
        const QString name = w->objectName();
        // Sections and rows are recognised by object name, and the prefix is cut off: 15
        // characters here, 12 for a row. "emitidoSeccion:SUNAT" adds "SUNAT", while a row adds its
        // name and its "valor" property as two entries.
        if (name.startsWith(QLatin1String("emitidoSeccion:")))
            out << name.mid(15);
        else if (name.startsWith(QLatin1String("emitidoFila:")))
            out << name.mid(12) << w->property("valor").toString();
    }
    return out;
}

DocumentoItem linea(const QString &codigo, const QString &descripcion)
{
    DocumentoItem i;
    i.codigo = codigo;
    i.descripcion = descripcion;
    return i;
}

} // namespace

class TstEmitidoDetalleSheet : public QObject
{
    Q_OBJECT
private slots:
    void seccionesPorEstado_data();
    void seccionesPorEstado();
};

void TstEmitidoDetalleSheet::seccionesPorEstado_data()
{
    // The rows below must stream their values in this order and with these types. The document
    // type travels as an int and is cast back in the test.
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<int>("lineas");
    QTest::addColumn<QStringList>("presentes");
    QTest::addColumn<QStringList>("ausentes");

    // A single line is expected to show its own fields, with no "Líneas (1)" heading. "Motivo"
    // must be absent although the test fills the modified-document data for every row, so that
    // data alone must not bring it up.
    QTest::newRow("accepted factura, one line")
        << int(FactDocumentType::factura) << "ACEPTADO" << 1
        << QStringList{"Documento", "Importes", "Emitir nota", "Descripción", "Flete 1"}
        << QStringList{"SUNAT", "Líneas (1)", "Motivo"};
    // Two lines reverse that expectation: the counted heading appears and the single line's
    // "Descripción" does not. The SUNAT message is also set in every row, but this is the row that
    // requires it on screen.
    QTest::newRow("rejected boleta, two lines")
        << int(FactDocumentType::boleta) << "RECHAZADO" << 2
        << QStringList{"SUNAT", "Emitir nota", "Líneas (2)", "Observación SUNAT", "El RUC no existe"}
        << QStringList{"Descripción"};
    QTest::newRow("pending credit note") << int(FactDocumentType::notaCredito) << "PENDIENTE" << 1
                                         << QStringList{"SUNAT", "Motivo", "Devolución por ítem"}
                                         << QStringList{"Emitir nota"};
}

void TstEmitidoDetalleSheet::seccionesPorEstado()
{
    QFETCH(int, tipo);
    QFETCH(QString, estado);
    QFETCH(int, lineas);
    QFETCH(QStringList, presentes);
    QFETCH(QStringList, ausentes);

    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(providers);
    ShellVariantNotifier variant;
    const FacturacionSheetScopeBag bag = captureFacturacionSheetScope(providers, variant);

    SunatDocumento d;
    d.id = 0; // listed row only: nothing is fetched
    d.tipoDocumento = FactDocumentType(FactDocumentType::Value(tipo));
    d.numeroCompleto = QStringLiteral("F001-00000012");
    d.sunatStatus = estado;
    d.sunatDescripcion = QStringLiteral("El RUC no existe");
    // Lines count from 1, so a row with two lines holds "Flete 1" and "Flete 2", matching the text
    // the first row looks for.
    for (int i = 1; i <= lineas; ++i)
        d.items << linea(QStringLiteral("S%1").arg(i), QStringLiteral("Flete %1").arg(i));
    d.documentoModificado = QJsonObject{{QStringLiteral("motivo_codigo"), QStringLiteral("07")}};

    // Declared last, so the sheet is destroyed before the providers and the notifier from which
    // its scope was captured.
    EmitidoDetalleSheet sheet(d, bag);
    sheet.resize(480, 900);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // The texts are read once, right after this, so a load still running would make the result
    // depend on timing.
    QVERIFY(!sheet.cargandoDetalle());
    const QStringList t = textos(&sheet);
    // Entries are compared whole: "Líneas (2)" does not match "Líneas". The first missing text
    // ends the row, and its message lists everything that was found.
    for (const QString &p : presentes)
        QVERIFY2(t.contains(p), qPrintable(p + QStringLiteral(" missing in ") + t.join(QLatin1Char('|'))));
    for (const QString &a : ausentes)
        QVERIFY2(!t.contains(a), qPrintable(a + QStringLiteral(" should be absent")));
    // A sheet without a resend button counts the same as one with a hidden button, so rows without
    // "SUNAT" accept either.
    QCOMPARE(sheet.reenvioButton() && sheet.reenvioButton()->isVisibleTo(&sheet), presentes.contains("SUNAT"));
}

KORVAN_UI_TEST_MAIN(TstEmitidoDetalleSheet)
#include "tst_emitido_detalle_sheet.moc"
