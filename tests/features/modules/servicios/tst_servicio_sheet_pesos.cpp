#include "features/modules/servicios/ui/servicio_sheet_confirm_ticket.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_peso_trio.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "multipart_parts.h"
#include "servicio_sheet_fixture.h"
#include "ui_test_main.h"

#include <QComboBox>
#include <QJsonDocument>

namespace tst_servicio_sheet_pesos {

using namespace servicio_sheet_test;

// A ticket's gross and tare weights on every way into the form (the stored
// service, the extraction's `_kg` keys, the raw weights read off the ticket)
// and every way out (saving the sheet, confirming the ticket, the virtual
// ticket): the `_kg` keys always carry kilograms and the form always shows
// the ticket's unit, however that unit is written.

namespace {

enum class Fuente { servicio, extraccion, ocr };
enum class Escritor { guardar, confirmar, virtualTicket };

// Client, executing unit, rate by the tonne, driver and vehicle, and a
// complete shipper's guide: what every writer asks for first.
const QByteArray kBase = "\"id_cliente\":3,\"id_ejecutora\":4,\"id_flete\":7,\"id_conductor\":8,\"id_vehiculo\":11,"
                         "\"id_vehiculo_secundario\":0,\"flete_tipo_tarifa\":\"tonelada\","
                         "\"numero_guia_remision\":\"EG07-1\",\"estado_remitente\":\"completo\","
                         "\"estado_ticket_peso\":\"pendiente\"";

// The weights of every row: 32.5 t gross, 12.5 t tare, 20 t net.
constexpr double kBrutoKg = 32500;
constexpr double kTaraKg = 12500;
constexpr double kNetoKg = 20000;

QByteArray numero(double v)
{
    return QByteArray::number(v, 'g', 12);
}

QJsonObject bodyOf(const FakeRequest &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// The multipart fields, numbers read as numbers as a JSON body carries them.
QJsonObject camposDe(const FakeRequest &r)
{
    QJsonObject out;
    for (const QString &p : test_support::multipartParts(r)) {
        const QString value = p.section('=', 1);
        bool numeric = false;
        const double n = value.toDouble(&numeric);
        out.insert(p.section('=', 0, 0), numeric ? QJsonValue(n) : QJsonValue(value));
    }
    return out;
}

} // namespace

} // namespace tst_servicio_sheet_pesos

Q_DECLARE_METATYPE(tst_servicio_sheet_pesos::Fuente)
Q_DECLARE_METATYPE(tst_servicio_sheet_pesos::Escritor)

namespace tst_servicio_sheet_pesos {

class TstServicioSheetPesos : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTheme(false); }
    void cleanup() { InlineConfirmPanel::dismissTicketFloatOverlay(); }

    void unidadFuenteEscritor_data()
    {
        QTest::addColumn<QString>("unidad");
        QTest::addColumn<bool>("kilos");
        QTest::addColumn<Fuente>("fuente");
        QTest::addColumn<Escritor>("escritor");
        const std::pair<const char *, bool> unidades[] = {{"TN", false}, {"KG", true}, {"KGS", true}, {"KILO", true}};
        const std::pair<const char *, Fuente> fuentes[] = {
            {"stored", Fuente::servicio}, {"extracted", Fuente::extraccion}, {"read off the ticket", Fuente::ocr}};
        const std::pair<const char *, Escritor> escritores[] = {
            {"saved", Escritor::guardar}, {"confirmed", Escritor::confirmar}, {"virtual", Escritor::virtualTicket}};
        for (const auto &[unidad, kilos] : unidades)
            for (const auto &[fuenteTag, fuente] : fuentes)
                for (const auto &[escritorTag, escritor] : escritores)
                    QTest::addRow("%s, %s, %s", unidad, fuenteTag, escritorTag)
                        << QString::fromLatin1(unidad) << kilos << fuente << escritor;
    }

    void unidadFuenteEscritor()
    {
        QFETCH(QString, unidad);
        QFETCH(bool, kilos);
        QFETCH(Fuente, fuente);
        QFETCH(Escritor, escritor);
        // The weights in the ticket's unit.
        const double escala = kilos ? 1.0 : 1000.0;
        const double neto = kNetoKg / escala;
        const QByteArray u = unidad.toUtf8();

        Fixture f;
        QByteArray stored = kBase + ",\"unidad_ticket\":\"" + u + "\",\"peso_ticket\":" + numero(neto);
        if (fuente == Fuente::servicio)
            stored += ",\"peso_bruto_kg\":" + numero(kBrutoKg) + ",\"peso_tara_kg\":" + numero(kTaraKg);
        f.stored(5, stored);
        f.open(servicioDe(5, stored));
        f.waitDetail();
        f.service.on("PUT", kServicios + "5", FakeResponse::json(200, "{}"));
        f.patchesTaken(5);
        f.service.on("POST", kServicios + "5/virtual/ticket-peso", FakeResponse::json(200, "{}"));
        f.service.on("POST", kServicios + "5/auto/ticket-peso/confirm", FakeResponse::json(200, "{\"id_servicio\":5}"));

        InlineConfirmPanel *panel = nullptr;
        if (fuente != Fuente::servicio || escritor == Escritor::confirmar) {
            // The ticket's document: the extraction brings the weights, or only the raw ones, or none.
            QByteArray extraido = "\"numero_ticket_peso\":\"T-1\",\"fecha_ticket_peso\":\"05/03/2026\","
                                  "\"unidad_ticket\":\"" + u + "\"";
            QByteArray raw = "{}";
            if (fuente == Fuente::extraccion)
                extraido += ",\"peso_ticket\":\"" + numero(neto) + "\",\"peso_bruto_kg\":" + numero(kBrutoKg)
                            + ",\"peso_tara_kg\":" + numero(kTaraKg);
            if (fuente == Fuente::ocr) {
                extraido += ",\"peso_ticket\":\"" + numero(neto) + "\"";
                raw = "{\"peso_ingreso_kg\":" + numero(kBrutoKg) + ",\"peso_salida_kg\":\"" + numero(kTaraKg) + "\"}";
            }
            f.service.on("POST", kAutoTicket,
                         FakeResponse::json(200, "{\"extracted_ticket\":{" + extraido + "},\"extracted_ticket_raw\":" + raw + "}"));
            f.chooseFile("ticket.pdf", pdfDe("TICKET"));
            runTask(f.sheet->autoTicketAdjunto());
            panel = f.sheet->inlineConfirmPanel();
            QVERIFY(panel && f.sheet->inlineConfirmActivo());
            // The unit row names kilograms however the ticket writes them.
            auto *form = panel->findChild<InlineConfirmPanelTicketExt *>();
            QVERIFY(form && form->unidadCombo());
            QCOMPARE(form->unidadCombo()->currentText(), kilos ? QStringLiteral("Kilos (kg)") : QStringLiteral("Toneladas (t)"));
        }

        // The form shows the ticket's unit.
        QCOMPARE(servicio_peso::parsePesoKgField(f.sheet->pesoBrutoCtrl().text()), std::optional<double>(kBrutoKg / escala));
        QCOMPARE(servicio_peso::parsePesoKgField(f.sheet->pesoTaraCtrl().text()), std::optional<double>(kTaraKg / escala));
        QCOMPARE(servicio_peso::parsePesoKgField(f.sheet->pesoTicketCtrl().text()), std::optional<double>(neto));
        f.service.clearRequests();

        // What goes out: the ticket's weight in its unit, the `_kg` keys in kilograms.
        QString ruta;
        QJsonObject esperado{{"peso_ticket", neto}, {"peso_bruto_kg", kBrutoKg}, {"peso_tara_kg", kTaraKg}};
        switch (escritor) {
        case Escritor::guardar:
            runTask(f.sheet->saveGeneral());
            ruta = kServicios + "5/ticket-peso";
            esperado.insert("peso_neto_kg", kNetoKg);
            break;
        case Escritor::confirmar:
            QVERIFY(panel);
            QTRY_VERIFY(panel->puedeConfirmar());
            runTask(panel->continuar());
            ruta = kServicios + "5/auto/ticket-peso/confirm";
            esperado.insert("unidad_ticket", unidad);
            break;
        case Escritor::virtualTicket:
            runTask(f.sheet->virtualTicketPeso());
            ruta = kServicios + "5/virtual/ticket-peso";
            esperado.insert("unidad_ticket", unidad);
            break;
        }
        QList<FakeRequest> enviados;
        for (const FakeRequest &r : f.writes())
            if (r.path == ruta)
                enviados.append(r);
        QCOMPARE(enviados.size(), 1);
        const QJsonObject enviado = escritor == Escritor::confirmar ? camposDe(enviados.first()) : bodyOf(enviados.first());
        QJsonObject leido;
        for (auto it = esperado.constBegin(); it != esperado.constEnd(); ++it)
            leido.insert(it.key(), enviado.value(it.key()));
        QCOMPARE(leido, esperado);
        QVERIFY2(!f.sheet || !f.sheet->error(), qPrintable(f.sheet ? f.sheet->error().value_or(QString()) : QString()));
    }
};

KORVAN_UI_TEST_MAIN(TstServicioSheetPesos)

} // namespace tst_servicio_sheet_pesos

#include "tst_servicio_sheet_pesos.moc"
