/*
 * Checks how a deposit's JSON becomes labelled rows, and how the sheet and dialog that show those
 * rows load, copy, fail and close. The data-driven tests call the detraccion_deposito functions
 * directly, on literal inputs or the shared kDatos, and need no window. The widget tests give the
 * sheet a coroutine that yields such JSON, wait with the QTRY macros until the load settles, then
 * find rows by accessible name and controls by object name. They share one window, built by host()
 * on first use, so a test that adds a sheet to it deletes that sheet at its end.
 */
#include "ui_test_main.h"

#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "features/modules/facturacion/ui/detracciones/detraccion_deposito_datos.h"
#include "features/modules/facturacion/ui/detracciones/detraccion_deposito_sheet.h"
#include "manual_task.h"
#include "theme_test_support.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace tst_detraccion_deposito {

namespace {

using detraccion_deposito::FilaDato;
using detraccion_deposito::GrupoDatos;

// The tests rely on the irregular values here: the operation type is a number, the amount is a
// string, the account has blanks around it, the buyer's document code "1" disagrees with the "6"
// in its label, a name is null, the invoice type has an empty label, and the invoice number
// repeats its series. Making one of them regular would leave its rule unchecked.
const QJsonObject kDatos{
    {"modo", "EMPRESA"},
    {"monto_deposito", "1234.5"},
    {"tipo_operacion", 1001},
    {"tipo_operacion_label", "1001 - Venta de bienes o prestación de servicios"},
    {"tipo_bien_servicio", "027"},
    {"tipo_bien_servicio_label", "027 — Servicio de transporte de carga"},
    {"ruc_proveedor", "20123456789"},
    {"razon_proveedor", "Transportes Andinos SAC"},
    {"cuenta_bn_proveedor", " 00-123-456789 "},
    {"tipo_doc_adquiriente", "1"},
    {"tipo_doc_adquiriente_label", "6 - Registro Único de Contribuyentes"},
    {"nro_doc_adquiriente", "20999888777"},
    {"razon_adquiriente", QJsonValue::Null},
    {"periodo_tributario", "202612"},
    {"tipo_comprobante", "01"},
    {"tipo_comprobante_label", ""},
    {"serie_comprobante", "F001"},
    {"numero_comprobante", "F001-123"},
};

// Looks through the groups in order and returns the first row with that label. The row is copied
// out, so it stays usable after the groups built for the loop are gone. No match gives nullopt,
// which is different from a row that exists but is not visible().
std::optional<FilaDato> fila(const QJsonObject &datos, const QString &label)
{
    for (const GrupoDatos &g : detraccion_deposito::gruposDeposito(datos)) {
        for (const FilaDato &f : g.filas) {
            if (f.label == label)
                return f;
        }
    }
    return std::nullopt;
}

// The shown row of that label in the sheet, if any.
QWidget *filaEnPantalla(QWidget *sheet, const QString &label)
{
    // Rows share one object name and are told apart by their accessible name, which holds the
    // label.
    for (QWidget *row : sheet->findChildren<QWidget *>(QStringLiteral("depositoFila"))) {
        // isVisibleTo(sheet) asks whether the row would show if the sheet did, so the answer does
        // not depend on the window being on screen. A row that was built but hidden counts as
        // absent.
        if (row->accessibleName() == label && row->isVisibleTo(sheet))
            return row;
    }
    return nullptr;
}

// The smallest data that still gives one visible row; the RUC tells which load filled the sheet.
QJsonObject conRuc(const QString &ruc)
{
    return QJsonObject{{"ruc_proveedor", ruc}};
}

QString opcional(const std::optional<QString> &v)
{
    return v.value_or(QStringLiteral("<none>"));
}

} // namespace

// Opens when told; lets a test finish loads in the order it chooses.
class Puerta : public QObject
{
    Q_OBJECT
public:
    void abrir() { emit abierta(); }
signals:
    // A signal is not remembered: a coroutine that starts to wait after the emission misses it, so
    // a test must see the load started before it calls abrir().
    void abierta();
};

// QTest runs the private slots in the order they are declared, and calls a slot once per row of
// the _data slot that bears its name with that suffix.
class TestDetraccionDeposito : public QObject
{
    Q_OBJECT

private:
    QWidget m_window;
    // Null until the first widget test calls host(); cleanupTestCase() reads it to know whether a
    // window was ever registered.
    QWidget *m_host = nullptr;

    // A window with the toast host, as the program has it.
    QWidget *host()
    {
        if (!m_host) {
            auto *layout = new QVBoxLayout(&m_window);
            auto *pages = new PageHost;
            layout->addWidget(pages);
            m_host = new QWidget;
            // The tests add their sheets through host()->layout(), which would be null without
            // this layout.
            new QVBoxLayout(m_host);
            pages->push(m_host);
            AppNavigator::setHost(pages);
            AppMessenger::setWindow(&m_window);
            m_window.resize(700, 900);
            m_window.show();
        }
        return m_host;
    }

private slots:
    void cleanupTestCase()
    {
        // AppMessenger was given the address of a member, so the registration is undone while
        // m_window still exists. If only data tests ran, nothing was registered and there is
        // nothing to clear.
        if (m_host)
            AppMessenger::clearWindow(&m_window);
    }

    void textoSinCodigo_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("code and hyphen") << "1001 - Venta interna" << "1001" << "Venta interna";
        // Without a code, the digits that open the label are taken as the code and dropped along
        // with the dash.
        QTest::newRow("no code: leading digits") << "1001 - Venta interna" << "" << "Venta interna";
        QTest::newRow("em dash") << "027 — Servicio de transporte" << "027" << "Servicio de transporte";
        QTest::newRow("en dash, no blanks") << "027–Servicio" << "027" << "Servicio";
        QTest::newRow("letter case ignored") << "ab - Otro" << "AB" << "Otro";
        // Only the first "027 - " goes; a second one is part of the text.
        QTest::newRow("removed once") << "027 - 027 - Carga" << "027" << "027 - Carga";
        QTest::newRow("label without the code") << "Servicio de transporte" << "027" << "Servicio de transporte";
        QTest::newRow("other code kept") << "037 - Otros" << "027" << "037 - Otros";
        // Read as a regular expression, "1.0" would match "1x0" and the result would be "A". The
        // label must come back whole.
        QTest::newRow("code is text, not a pattern") << "1x0 - A" << "1.0" << "1x0 - A";
        // A label with nothing left after its code gives no value at all, not an empty string, and
        // so does a blank label.
        QTest::newRow("only the code") << "027 - " << "027" << "<none>";
        QTest::newRow("empty label") << "  " << "027" << "<none>";
    }
    void textoSinCodigo()
    {
        QFETCH(QString, label);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(opcional(detraccion_deposito::textoSinCodigo(label, code)), expected);
    }

    void partirCodigoYTexto_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("texto");
        // The label is split at its dashes and the first part beats the parameter: "6 - RUC" with
        // code "1" gives code "6".
        QTest::newRow("label's code wins") << "6 - RUC" << "1" << "6" << "RUC";
        // Later dashes belong to the text, and the parts are joined again with a plain hyphen
        // whatever dash stood there.
        QTest::newRow("rest joined") << "6 – Registro — Único" << "" << "6" << "Registro - Único";
        QTest::newRow("no dash: code parameter") << "DNI" << "1" << "1" << "DNI";
        // An empty part before the dash is no code, so the parameter is used, as it is for a label
        // without a dash.
        QTest::newRow("empty first part") << " - RUC" << "6" << "6" << "RUC";
        QTest::newRow("no label") << "" << " 6 " << "6" << "<none>";
        QTest::newRow("nothing") << "" << "" << "<none>" << "<none>";
    }
    void partirCodigoYTexto()
    {
        QFETCH(QString, label);
        QFETCH(QString, code);
        QFETCH(QString, codigo);
        QFETCH(QString, texto);
        const detraccion_deposito::CodigoYTexto r = detraccion_deposito::partirCodigoYTexto(label, code);
        QCOMPARE(opcional(r.codigo), codigo);
        QCOMPARE(opcional(r.texto), texto);
    }

    void numeroComprobante8_data()
    {
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("expected");
        QTest::newRow("3 digits") << "123" << "00000123";
        // Longer numbers keep their last eight digits: "1234567890" loses the leading "12".
        QTest::newRow("10 digits") << "1234567890" << "34567890";
        // The series has digits of its own, so it must go before the digits are gathered:
        // "F001-123" would otherwise give "00001123".
        QTest::newRow("with its series") << "F001-123" << "00000123";
        QTest::newRow("series, padded correlative") << "E001-00004567" << "00004567";
        QTest::newRow("blanks and signs") << " 12 34 " << "00001234";
        // With the series gone no digit is left, and the result is no value rather than eight
        // zeros.
        QTest::newRow("no digits") << "F001-" << "<none>";
        QTest::newRow("empty") << "" << "<none>";
    }
    void numeroComprobante8()
    {
        QFETCH(QString, numero);
        QFETCH(QString, expected);
        QCOMPARE(opcional(detraccion_deposito::numeroComprobante8(numero)), expected);
    }

    // Codes shown as sent, the role, the rows hidden when empty.
    void filas_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("code");
        // The code reaches the JSON as the number 1001 and is shown as text, apart from the label.
        QTest::newRow("operation") << "Tipo de operación" << "Venta de bienes o prestación de servicios" << "1001";
        QTest::newRow("good or service") << "Tipo de bien o servicio" << "Servicio de transporte de carga" << "027";
        QTest::newRow("role from modo") << "Proveedor o adquiriente" << "Proveedor" << "<none>";
        // The data says "1" but the label starts with "6", and the label's code is the one shown.
        QTest::newRow("document type") << "Tipo de documento del adquiriente" << "Registro Único de Contribuyentes" << "6";
        // With an empty label the raw code "01" becomes the value, so no separate code is left to
        // show beside it.
        QTest::newRow("raw invoice type") << "Tipo de comprobante" << "01" << "<none>";
        QTest::newRow("correlative only") << "Número de comprobante" << "00000123" << "<none>";
        QTest::newRow("account trimmed") << "Cuenta BN detracciones" << "00-123-456789" << "<none>";
    }
    void filas()
    {
        QFETCH(QString, label);
        QFETCH(QString, value);
        QFETCH(QString, code);
        const std::optional<FilaDato> f = fila(kDatos, label);
        // QVERIFY leaves the slot when it fails, so the row is only dereferenced below when there
        // is one.
        QVERIFY(f && f->visible());
        QCOMPARE(f->value, value);
        QCOMPARE(opcional(f->code), code);
    }

    void rol_data()
    {
        QTest::addColumn<QJsonObject>("datos");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empresa") << QJsonObject{{"modo", "Empresa"}} << "Proveedor";
        QTest::newRow("cliente") << QJsonObject{{"modo", "CLIENTE"}} << "Adquiriente";
        // An explicit rol_depositante is used ahead of the role that modo would give.
        QTest::newRow("rol overrides modo") << QJsonObject{{"modo", "cliente"}, {"rol_depositante", "Proveedor"}}
                                            << "Proveedor";
        QTest::newRow("neither") << QJsonObject{{"modo", "otro"}} << "";
    }
    void rol()
    {
        QFETCH(QJsonObject, datos);
        QFETCH(QString, expected);
        const std::optional<FilaDato> f = fila(datos, QStringLiteral("Proveedor o adquiriente"));
        // The row exists even when no role can be told; its empty value is what hides it.
        QVERIFY(f);
        QCOMPARE(f->value, expected);
        QCOMPARE(f->visible(), !expected.isEmpty());
    }

    void copiaYMontos()
    {
        // A row with only a code copies the code.
        const FilaDato soloCodigo{QStringLiteral("X"), QStringLiteral("  "), QStringLiteral(" 027 "), true, false};
        QVERIFY(soloCodigo.visible());
        // The value is blank, so the trimmed code is copied instead, and that code alone is enough
        // to make the row visible.
        QCOMPARE(soloCodigo.textoACopiar(), QStringLiteral("027"));
        QVERIFY(!FilaDato{}.visible());

        // The service may send the amount as a string or as a number; both end in the same
        // currency text.
        QCOMPARE(detraccion_deposito::montoDepositoTexto(kDatos), formatAppCurrency(1234.5, QStringLiteral("PEN")));
        QCOMPARE(detraccion_deposito::montoDepositoTexto(QJsonObject{{"monto_deposito", 80.25}}),
                 formatAppCurrency(80.25, QStringLiteral("PEN")));
        // A missing or unreadable amount is shown as zero rather than hidden or raised as an
        // error.
        for (const QJsonObject &sinMonto : {QJsonObject{}, QJsonObject{{"monto_deposito", "abc"}}})
            QCOMPARE(detraccion_deposito::montoDepositoTexto(sinMonto), formatAppCurrency(0.0, QStringLiteral("PEN")));
        QCOMPARE(fila(kDatos, QStringLiteral("Monto del depósito (S/)"))->value,
                 detraccion_deposito::montoDepositoTexto(kDatos));
        // The name is JSON null in kDatos; the row is still built, only not shown.
        QVERIFY(!fila(kDatos, QStringLiteral("Nombre / Razón social del adquiriente"))->visible());
    }

    // The sheet loaded: chips, hidden rows, copies with their toasts.
    void sheetMuestraYCopia()
    {
        auto *sheet = new DetraccionDepositoSheet([]() -> QCoro::Task<QJsonObject> { co_return kDatos; });
        host()->layout()->addWidget(sheet);
        // The loader returns without suspending, yet the sheet must still report that it is
        // loading here, so the load does not finish while the sheet is being built.
        QVERIFY(sheet->cargando());
        QTRY_VERIFY(!sheet->cargando());
        QVERIFY(!sheet->error());

        QWidget *operacion = filaEnPantalla(sheet, QStringLiteral("Tipo de operación"));
        QVERIFY(operacion);
        QCOMPARE(operacion->findChild<QLabel *>(QStringLiteral("depositoCodigo"))->text(), QStringLiteral("1001"));
        QCOMPARE(operacion->findChild<QLabel *>(QStringLiteral("depositoValor"))->text(),
                 QStringLiteral("Venta de bienes o prestación de servicios"));
        QVERIFY(!filaEnPantalla(sheet, QStringLiteral("Nombre / Razón social del adquiriente")));
        QVERIFY(!filaEnPantalla(sheet, QStringLiteral("Tipo de comprobante"))
                     ->findChild<QLabel *>(QStringLiteral("depositoCodigo")));
        // Not every row can be copied: this one has no copy button, unlike the three listed in
        // copias.
        QVERIFY(!operacion->findChild<QToolButton *>(QStringLiteral("depositoCopiar")));

        const QString monto = detraccion_deposito::montoDepositoTexto(kDatos);
        struct Copia
        {
            QString fila;
            QString texto;
            QString toast;
        };
        const QList<Copia> copias{
            {QStringLiteral("Cuenta BN detracciones"), QStringLiteral("00-123-456789"),
             QStringLiteral("Cuenta BN detracciones copiado")},
            {QStringLiteral("Número de comprobante"), QStringLiteral("00000123"),
             QStringLiteral("Número de comprobante copiado")},
            {QStringLiteral("Monto del depósito (S/)"), monto, QStringLiteral("Monto del depósito (S/) copiado")},
        };
        for (const Copia &c : copias) {
            QWidget *row = filaEnPantalla(sheet, c.fila);
            QVERIFY2(row, qPrintable(c.fila));
            // Emptied before each click so that text left by the previous copy can't satisfy the
            // comparison.
            QApplication::clipboard()->clear();
            row->findChild<QToolButton *>(QStringLiteral("depositoCopiar"))->click();
            QCOMPARE(QApplication::clipboard()->text(), c.texto);
            // The toast of the previous copy may still be the current one, so the wait is for the
            // message and not just for a toast.
            QTRY_VERIFY(MirethFeedback::currentToast() && MirethFeedback::currentToast()->message() == c.toast);
        }
        // The last row copied this same amount; without clearing, the check on the large amount
        // button would pass even if the button did nothing.
        QApplication::clipboard()->clear();
        sheet->findChild<QPushButton *>(QStringLiteral("depositoMontoHero"))->click();
        QCOMPARE(QApplication::clipboard()->text(), monto);
        QTRY_VERIFY(MirethFeedback::currentToast()
                    && MirethFeedback::currentToast()->message() == QStringLiteral("Monto copiado"));

        test_support::saveSnapshotsInThemes(sheet, QStringLiteral("detraccion_deposito"), {390, 700, 1280}, 1500);
        delete sheet;
    }

    // A failed load shows its words; "Reintentar" loads again; "Cerrar" asks to close.
    void sheetErrorYReintento()
    {
        int llamadas = 0;
        auto *sheet = new DetraccionDepositoSheet([&llamadas]() -> QCoro::Task<QJsonObject> {
            // The body contains co_return, so it is a coroutine: the exception is kept in the task
            // and comes out where the sheet awaits it, not at the call.
            if (++llamadas == 1)
                throw AppException(QStringLiteral("Error detalle depósito: la resolución no existe"));
            co_return kDatos;
        });
        host()->layout()->addWidget(sheet);
        QTRY_VERIFY(sheet->error());
        QCOMPARE(*sheet->error(), QStringLiteral("Error detalle depósito: la resolución no existe"));
        QTRY_COMPARE(sheet->findChild<QLabel *>(QStringLiteral("depositoError"))->text(), *sheet->error());
        test_support::saveSnapshotsInThemes(sheet, QStringLiteral("detraccion_deposito_error"), {390}, 400);

        QSignalSpy cerrar(sheet, &DetraccionDepositoSheet::cerrarSolicitado);
        sheet->findChild<QPushButton *>(QStringLiteral("depositoCerrar"))->click();
        QCOMPARE(cerrar.count(), 1);

        sheet->findChild<QPushButton *>(QStringLiteral("depositoReintentar"))->click();
        // Before the click cargando() was already false, so it proves nothing alone; the error
        // must be gone as well.
        QTRY_VERIFY(!sheet->cargando() && !sheet->error());
        QCOMPARE(llamadas, 2);
        QTRY_VERIFY(filaEnPantalla(sheet, QStringLiteral("RUC del proveedor")));
        delete sheet;
    }

    // A load started after another wins, whatever order they finish in.
    void cargaSuperada()
    {
        Puerta primera;
        Puerta segunda;
        int llamadas = 0;
        auto *sheet = new DetraccionDepositoSheet([&]() -> QCoro::Task<QJsonObject> {
            // The number is copied into the coroutine's frame. Reading llamadas after the await
            // would give 2 in both loads, and they could no longer be told apart.
            const int n = ++llamadas;
            Puerta *puerta = n == 1 ? &primera : &segunda;
            co_await qCoro(puerta, &Puerta::abierta);
            co_return conRuc(n == 1 ? QStringLiteral("11111111111") : QStringLiteral("22222222222"));
        });
        host()->layout()->addWidget(sheet);
        // Waits until the sheet's own first load has called the loader, so that the next call is
        // surely number 2.
        QTRY_COMPARE(llamadas, 1);
        auto segundaCarga = test_support::startWatched(sheet->cargar());
        QCOMPARE(llamadas, 2);
        segunda.abrir();
        // The second load finishes while the first is still held at its gate.
        QTRY_VERIFY(segundaCarga->done);
        primera.abrir();
        // Gives the late first load its chance to overwrite the result; without this turn of the
        // event loop the checks below could pass before it had run.
        QCoreApplication::processEvents();
        QVERIFY(!sheet->cargando());
        QWidget *ruc = nullptr;
        QTRY_VERIFY(ruc = filaEnPantalla(sheet, QStringLiteral("RUC del proveedor")));
        QCOMPARE(ruc->findChild<QLabel *>(QStringLiteral("depositoValor"))->text(), QStringLiteral("22222222222"));
        delete sheet;
    }

    // The dialog holds the sheet and completes when it closes.
    void dialogo()
    {
        auto abierto = test_support::startWatched(showDetraccionDepositoIndividualDialog(
            host(), []() -> QCoro::Task<QJsonObject> { co_return kDatos; }));
        ModuleSheetDialog *dialog = nullptr;
        QTRY_VERIFY(dialog = m_window.findChild<ModuleSheetDialog *>(QStringLiteral("detraccionDepositoDialog")));
        auto *sheet = dialog->findChild<DetraccionDepositoSheet *>();
        QVERIFY(sheet);
        QTRY_VERIFY(!sheet->cargando());
        // The task must stay pending while the dialog is open, even though the data has loaded.
        QVERIFY(!abierto->done);
        // The sheet's close button ends the dialog, and only then does the awaited call complete,
        // without an exception.
        sheet->findChild<QPushButton *>(QStringLiteral("depositoCerrar"))->click();
        QTRY_VERIFY(abierto->done);
        QVERIFY(!abierto->error);
    }
};

KORVAN_UI_TEST_MAIN(TestDetraccionDeposito)

} // namespace tst_detraccion_deposito

#include "tst_detraccion_deposito.moc"
