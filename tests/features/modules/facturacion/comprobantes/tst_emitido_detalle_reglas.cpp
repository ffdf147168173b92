/*
 * Checks the rules that decide what a sent document's detail view shows: the SUNAT note, a lone
 * description versus a lines section, the motive of a note, the detraction summary, and the resend
 * and notes sections. Each test slot takes its rows from the matching `_data` slot, starts from
 * the document built by `documento()`, overwrites the fields its rule needs and compares the
 * returned value. The rules are called directly on plain values, so no window or service is set
 * up. An empty expected text means that nothing is to be shown.
 */
#include "features/modules/facturacion/comprobantes/domain/emitido_detalle_reglas.h"

#include "core/formatting/app_format.h"

#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_emitido_detalle_reglas {

namespace {

// Builds a factura with a fixed id and the given status. Tests that need another type, lines or
// amounts change the returned copy afterwards.
SunatDocumento documento(const QString &estado, const QString &descripcionSunat = QString())
{
    SunatDocumento d;
    d.id = 7;
    d.tipoDocumento = FactDocumentType::factura;
    d.sunatStatus = estado;
    // Tests for null, not for empty: the default argument leaves the description untouched, while
    // a blank text such as the three spaces of the "blank" row is still assigned and reaches the
    // rule.
    if (!descripcionSunat.isNull())
        d.sunatDescripcion = descripcionSunat;
    return d;
}

DocumentoItem linea(const QString &codigo, const QString &descripcion)
{
    DocumentoItem i;
    i.codigo = codigo;
    i.descripcion = descripcion;
    return i;
}

} // namespace

// Qt Test pairs a slot with the `_data` slot of the same name, and runs it once per row. QFETCH
// looks columns up by name and type, so a renamed or retyped column must change in both.
class TstEmitidoDetalleReglas : public QObject
{
    Q_OBJECT
private slots:
    void observacion_data();
    void observacion();
    void lineas_data();
    void lineas();
    void motivo_data();
    void motivo();
    void detraccion_data();
    void detraccion();
    void seccionesPorEstado_data();
    void seccionesPorEstado();
};

void TstEmitidoDetalleReglas::observacion_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado"); // empty: not shown

    QTest::newRow("blank") << "RECHAZADO" << "   " << "";
    QTest::newRow("accepted hides any text") << "ACEPTADO" << "Con observaciones" << "";
    QTest::newRow("pending in transit: proceso") << "PENDIENTE" << "En proceso de envío" << "";
    QTest::newRow("pending in transit: enviado") << "PENDIENTE" << "Documento Enviado" << "";
    QTest::newRow("pending in transit: pendiente") << "PENDIENTE" << "Pendiente de CDR" << "";
    // Under PENDIENTE, texts that merely say the document is on its way are dropped, but a real
    // remark has to survive.
    QTest::newRow("pending with a real note") << "PENDIENTE" << "RUC del receptor no habido" << "RUC del receptor no habido";
    // The word "proceso" hides the text in the PENDIENTE row above, yet must not do so here: that
    // filter depends on the status, or a rejection reason would be lost.
    QTest::newRow("rejected keeps 'proceso'") << "RECHAZADO" << "Error en proceso 2335" << "Error en proceso 2335";
    QTest::newRow("rejected trimmed") << "RECHAZADO" << "  El XML no contiene firma  " << "El XML no contiene firma";
    // The acceptance phrase is found inside a longer sentence and regardless of case. These rows
    // use statuses other than ACEPTADO, so the text itself has to cause the hiding.
    QTest::newRow("redundant: ha sido aceptada") << "RECHAZADO" << "La Factura F001-1 ha sido ACEPTADA" << "";
    QTest::newRow("redundant: ha sido aceptado") << "OBSERVADO" << "El documento ha sido aceptado" << "";
    QTest::newRow("redundant: documento aceptado") << "RECHAZADO" << "Documento aceptado" << "";
    QTest::newRow("redundant: comprobante aceptado") << "RECHAZADO" << "Comprobante aceptado." << "";
    QTest::newRow("redundant: fue aceptada") << "ANULADO" << "fue aceptada por SUNAT" << "";
    QTest::newRow("redundant: fue aceptado") << "RECHAZADO" << "Fue aceptado" << "";
}

void TstEmitidoDetalleReglas::observacion()
{
    QFETCH(QString, estado);
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    const std::optional<QString> got = emitidoSunatObservacionUtil(documento(estado, texto));
    QCOMPARE(got.value_or(QString()), esperado);
    // The comparison above turns a missing value into an empty string, so it can't tell the two
    // apart. This one demands a missing value when nothing is to be shown, not a present but empty
    // text.
    QCOMPARE(got.has_value(), !esperado.isEmpty());
}

void TstEmitidoDetalleReglas::lineas_data()
{
    QTest::addColumn<QList<DocumentoItem>>("items");
    QTest::addColumn<bool>("cargando");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<bool>("seccion");

    const QList<DocumentoItem> none;
    // With no lines yet, the section is still shown while loading; once loading is over, an empty
    // list hides it.
    QTest::newRow("no lines, loading") << none << true << "" << true;
    QTest::newRow("no lines, loaded") << none << false << "" << false;
    // A single described line is shown as the document's description, trimmed from " Flete Lima "
    // to "Flete Lima", and the section goes away. If that description is blank, as in the next
    // row, there is nothing to lift out and the section stays.
    QTest::newRow("one described line") << QList<DocumentoItem>{linea("S1", " Flete Lima ")} << false << "Flete Lima"
                                        << false;
    QTest::newRow("one line, blank description") << QList<DocumentoItem>{linea("S1", "  ")} << false << "" << true;
    QTest::newRow("two lines") << QList<DocumentoItem>{linea("S1", "Flete"), linea("S2", "Estiba")} << false << ""
                               << true;
    QTest::newRow("two lines while loading") << QList<DocumentoItem>{linea("S1", "Flete"), linea("S2", "")} << true
                                             << "" << true;
}

void TstEmitidoDetalleReglas::lineas()
{
    QFETCH(QList<DocumentoItem>, items);
    QFETCH(bool, cargando);
    QFETCH(QString, descripcion);
    QFETCH(bool, seccion);
    SunatDocumento d = documento(QStringLiteral("ACEPTADO"));
    d.items = items;
    QCOMPARE(emitidoDescripcionDocumento(d).value_or(QString()), descripcion);
    QCOMPARE(emitidoMostrarSeccionLineas(d, cargando), seccion);
}

void TstEmitidoDetalleReglas::motivo_data()
{
    // The type travels as an int and is turned back into a FactDocumentType in `motivo()`.
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("descripcion");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("credit note own description") << int(FactDocumentType::notaCredito) << "07" << "Devolución parcial"
                                                 << "Devolución parcial";
    // Without a description of its own, the note takes the text known for its code. An unknown
    // code such as 99 falls back to "Motivo 99".
    QTest::newRow("credit note catalogue 07") << int(FactDocumentType::notaCredito) << "07" << ""
                                              << "Devolución por ítem";
    QTest::newRow("unknown code") << int(FactDocumentType::notaDebito) << "99" << "" << "Motivo 99";
    QTest::newRow("note without motive") << int(FactDocumentType::notaCredito) << "" << "" << "";
    // Both code and description are given here, so the empty result can come from the document
    // type alone.
    QTest::newRow("factura never") << int(FactDocumentType::factura) << "07" << "x" << "";
}

void TstEmitidoDetalleReglas::motivo()
{
    QFETCH(int, tipo);
    QFETCH(QString, codigo);
    QFETCH(QString, descripcion);
    QFETCH(QString, esperado);
    SunatDocumento d = documento(QStringLiteral("ACEPTADO"));
    d.tipoDocumento = FactDocumentType(FactDocumentType::Value(tipo));
    QJsonObject m;
    // Empty columns leave the key out of the object, so these rows exercise a missing key rather
    // than a blank value.
    if (!codigo.isEmpty())
        m.insert(QStringLiteral("motivo_codigo"), codigo);
    if (!descripcion.isEmpty())
        m.insert(QStringLiteral("motivo_descripcion"), descripcion);
    d.documentoModificado = m;
    QCOMPARE(emitidoMotivoNotaTexto(d), esperado);
}

void TstEmitidoDetalleReglas::detraccion_data()
{
    QTest::addColumn<QString>("porcentaje");
    QTest::addColumn<QString>("monto");
    QTest::addColumn<bool>("conPorcentaje");
    QTest::addColumn<bool>("conMonto");

    QTest::newRow("both") << "12" << "144.50" << true << true;
    // "0" is not empty, so a percentage of zero is really set on the document, and the summary
    // must still leave it out. In the "neither" row both fields stay untouched.
    QTest::newRow("amount alone, percentage 0") << "0" << "50" << false << true;
    QTest::newRow("percentage alone") << "4" << "" << true << false;
    QTest::newRow("neither") << "" << "" << false << false;
}

void TstEmitidoDetalleReglas::detraccion()
{
    QFETCH(QString, porcentaje);
    QFETCH(QString, monto);
    QFETCH(bool, conPorcentaje);
    QFETCH(bool, conMonto);
    SunatDocumento d = documento(QStringLiteral("ACEPTADO"));
    if (!porcentaje.isEmpty())
        d.detraccionPorcentaje = Decimal::fromString(porcentaje);
    if (!monto.isEmpty())
        d.detraccionMonto = Decimal::fromString(monto);
    const QString got = emitidoDetraccionResumen(d);
    // The expected text is assembled from the two flags: "both" gives "12%", the separator and the
    // formatted 144.50, while "neither" joins an empty list into an empty string.
    QStringList want;
    if (conPorcentaje)
        want << porcentaje + QLatin1Char('%');
    // The parsed amount is dereferenced, so a row with `conMonto` set needs a valid number in
    // `monto`. Formatting uses the document's own currency, so the test does not hard-code one.
    if (conMonto)
        want << formatAppCurrency(*Decimal::fromString(monto), d.moneda);
    QCOMPARE(got, want.join(QStringLiteral(" · ")));
}

void TstEmitidoDetalleReglas::seccionesPorEstado_data()
{
    QTest::addColumn<int>("tipo"); // -1: none
    QTest::addColumn<QString>("estado");
    QTest::addColumn<bool>("reenvio");
    QTest::addColumn<bool>("notas");

    QTest::newRow("accepted factura") << int(FactDocumentType::factura) << "ACEPTADO" << false << true;
    QTest::newRow("rejected boleta") << int(FactDocumentType::boleta) << "RECHAZADO" << true << true;
    QTest::newRow("observed factura") << int(FactDocumentType::factura) << "OBSERVADO" << true << true;
    QTest::newRow("voided factura") << int(FactDocumentType::factura) << "ANULADO" << true << true;
    // A pending credit note can be resent but takes no further notes. The next row has the same
    // status without a type and loses the resend too, so that rule needs a type as well as a
    // status.
    QTest::newRow("pending credit note") << int(FactDocumentType::notaCredito) << "PENDIENTE" << true << false;
    QTest::newRow("untyped pending") << -1 << "PENDIENTE" << false << false;
}

void TstEmitidoDetalleReglas::seccionesPorEstado()
{
    QFETCH(int, tipo);
    QFETCH(QString, estado);
    QFETCH(bool, reenvio);
    QFETCH(bool, notas);
    SunatDocumento d = documento(estado);
    // `documento()` has already set factura, so the untyped row has to clear it explicitly.
    if (tipo < 0)
        d.tipoDocumento.reset();
    else
        d.tipoDocumento = FactDocumentType(FactDocumentType::Value(tipo));
    QCOMPARE(emitidoMuestraReenvio(d), reenvio);
    QCOMPARE(emitidoAdmiteNotas(d), notas);
}

KORVAN_TEST_MAIN(TstEmitidoDetalleReglas)

} // namespace tst_emitido_detalle_reglas

#include "tst_emitido_detalle_reglas.moc"
