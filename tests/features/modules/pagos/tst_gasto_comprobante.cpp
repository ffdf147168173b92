/*
 * Pins how an expense's JSON turns into two labels, one by payment and one for the table. Each row
 * passes through GastoPendiente::fromJson, so key spelling, number formats and flag words are
 * tested along with the label rules. An undecided requirement settles both labels first, then a
 * state of no_aplica; after that the paid split, the requirement, the voucher state and any
 * closing record decide.
 */
#include "features/finance/models/gasto_pendiente.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_gasto_comprobante {

// The two voucher labels of a pending expense, read from the service's JSON.
class TestGastoComprobante : public QObject
{
    Q_OBJECT
private slots:
    void labels_data();
    void labels();
};

void TestGastoComprobante::labels_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("segunPago");
    QTest::addColumn<QString>("tabla");
    // Every row is an expense with id 1; the keys given are the ones that matter.
    const auto row = [](const char *name, const char *fields, const char *segunPago, const char *tabla) {
        // The fields are spliced in as raw JSON members, and testing the first character avoids a
        // stray comma when there are none. Malformed text parses to an empty object, so a typo in
        // a row does not fail at the parse itself.
        QTest::newRow(name) << (QByteArray("{\"id_gasto\":1") + (*fields ? "," : "") + fields + "}") << QString(segunPago)
                            << QString(tabla);
    };
    row("requirement undecided", "\"requiere_comprobante\":true,\"pagado\":50", "Por definir", "Por definir");
    row("undecided wins over no_aplica", "\"estado_comprobante\":\"no_aplica\"", "Por definir", "Por definir");
    // The state is trimmed and compared without case, and it overrides a requirement that is set
    // to true.
    row("no_aplica", "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":true,\"estado_comprobante\":\" NO_APLICA \"",
        "Sin comprobante", "Exento");
    // Read this with the next two rows: only the paid amount differs. Nothing or 0.01 paid gives
    // "Por rendir", 50 paid gives "Falta comprobante".
    row("required, nothing paid, pending", "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":true",
        "Con comprobante", "Por rendir");
    row("required, paid, pending", "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":true,\"pagado\":50",
        "Con comprobante", "Falta comprobante");
    row("paid 0.01 is not paid", "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":true,\"pagado\":0.01",
        "Con comprobante", "Por rendir");
    // Without a requirement the table says "Exento", even though a voucher is attached.
    row("not required", "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":false,\"estado_comprobante\":\"adjunto\"",
        "Sin comprobante", "Exento");
    row("attached", "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":true,\"estado_comprobante\":\"adjunto\",\"pagado\":50",
        "Con comprobante", "Completo");
    // The whole 100 was paid without voucher, so the split overrules the requirement in both
    // labels.
    row("split: paid without voucher",
        "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":true,\"pagado\":100,"
        "\"monto_pagado_sujeto_comprobante\":0,\"monto_pagado_no_sujeto_comprobante\":100",
        "Sin comprobante", "Exento");
    // The text "60,5" reads as 60.5, and 60.5 + 39.49 = 99.99 is within 0.01 of the 100 paid, so
    // the split counts. The part with voucher sets the first label, the missing requirement sets
    // the second.
    row("split: paid with voucher, not required",
        "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":false,\"pagado\":100,"
        "\"monto_pagado_sujeto_comprobante\":\"60,5\",\"monto_pagado_no_sujeto_comprobante\":39.49",
        "Con comprobante", "Exento");
    row("split: paid with voucher, required",
        "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":true,\"pagado\":100,"
        "\"monto_pagado_sujeto_comprobante\":100",
        "Con comprobante", "Falta comprobante");
    // 0 + 99.98 leaves 0.02 unexplained, so the split is ignored and the requirement decides. The
    // next row, at 99.99, is just inside the tolerance.
    row("split short by more than 0.01 falls back to the requirement",
        "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":true,\"pagado\":100,"
        "\"monto_pagado_sujeto_comprobante\":0,\"monto_pagado_no_sujeto_comprobante\":99.98",
        "Con comprobante", "Falta comprobante");
    row("split 0.01 short still counts",
        "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":true,\"pagado\":100,"
        "\"monto_pagado_sujeto_comprobante\":0,\"monto_pagado_no_sujeto_comprobante\":99.99",
        "Sin comprobante", "Exento");
    // The state "exento" settles nothing by itself. It takes a closing record with content, or a
    // closing flag that reads as true, to reach "Completo"; an empty object does not count, as the
    // next rows show.
    row("exempt without a closing", "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":true,\"estado_comprobante\":\"exento\",\"pagado\":50",
        "Con comprobante", "Falta comprobante");
    row("exempt with an empty closing record",
        "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":true,\"estado_comprobante\":\"Exento\","
        "\"meta_json\":{\"cierre_excepcion_rendicion\":{}}",
        "Con comprobante", "Por rendir");
    row("exempt with a closing record",
        "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":true,\"estado_comprobante\":\"exento\",\"pagado\":50,"
        "\"meta_json\":{\"cierre_excepcion_rendicion\":{\"motivo\":\"x\"}}",
        "Con comprobante", "Completo");
    row("exempt with the closing flag written as text",
        "\"requiere_comprobante_definido\":\"sí\",\"requiere_comprobante\":1,\"estado_comprobante\":\"exento\","
        "\"cierre_excepcion_rendicion\":\"1\"",
        "Con comprobante", "Completo");
    // A null snake-case key counts as absent, so the camel-case one is read in its place.
    row("camel-case keys when the snake-case ones give nothing",
        "\"requiere_comprobante_definido\":null,\"requiereComprobanteDefinido\":true,\"requiereComprobante\":true,"
        "\"estadoComprobante\":\" ADJUNTO \"",
        "Con comprobante", "Completo");
    // A missing state would read as pending and give "Falta comprobante" with 50 paid. A blank one
    // is kept as blank and ends as "Completo".
    row("a blank voucher state stays blank, not pending",
        "\"requiere_comprobante_definido\":true,\"requiere_comprobante\":true,\"estado_comprobante\":\"  \",\"pagado\":50",
        "Con comprobante", "Completo");
    row("flags that are no flags", "\"requiere_comprobante_definido\":\"yes\",\"requiere_comprobante\":true", "Por definir", "Por definir");
}

void TestGastoComprobante::labels()
{
    QFETCH(QByteArray, json);
    const GastoPendiente g = GastoPendiente::fromJson(QJsonDocument::fromJson(json).object());
    // QTEST compares with the column of that name in the current row, so these names must match
    // those in labels_data().
    QTEST(g.sustentoComprobanteSegunPagoLabel(), "segunPago");
    QTEST(g.estadoComprobanteTablaResumido(), "tabla");
}

KORVAN_TEST_MAIN(TestGastoComprobante)

} // namespace tst_gasto_comprobante

#include "tst_gasto_comprobante.moc"
