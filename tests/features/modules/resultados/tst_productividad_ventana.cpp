#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "core/time/fecha_lima.h"
#include "features/modules/resultados/domain/productividad_ventana_fallback.h"
#include "features/modules/resultados/domain/productividad_ventana_logic.h"
#include "features/modules/resultados/models/productividad_ventana.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"


namespace tst_productividad_ventana {
// Its own column type, so this file builds alone or in a unity unit.
struct Servicios
{
    QList<Servicio> lista;
};
} // namespace tst_productividad_ventana
Q_DECLARE_METATYPE(tst_productividad_ventana::Servicios)

namespace tst_productividad_ventana {

namespace {

QJsonObject json(const QByteArray &texto)
{
    return QJsonDocument::fromJson(texto).object();
}

QDateTime dia(const char *iso)
{
    return QDateTime(QDate::fromString(QString::fromLatin1(iso), Qt::ISODate), QTime(0, 0), zonaLima());
}

std::optional<QDate> fecha(const char *iso)
{
    if (!iso)
        return std::nullopt;
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// A complete service of the unit with its document dates (null for none).
Servicio srv(qint64 id, std::optional<qint64> unidad, const char *fechaServicio, const char *remitente = nullptr,
             const char *transportista = nullptr, const char *ticket = nullptr)
{
    Servicio s;
    s.idServicio = id;
    s.codigo = QStringLiteral("E%1").arg(id);
    s.idEjecutora = unidad;
    s.fechaServicio = fecha(fechaServicio);
    s.fechaGuiaRemision = fecha(remitente);
    s.fechaGuiaTransportista = fecha(transportista);
    s.fechaTicketPeso = fecha(ticket);
    s.estado = QStringLiteral("confirmado");
    return s;
}

Servicio abierto(Servicio s)
{
    s.estado = QStringLiteral("borrador");
    return s;
}

QString d(const std::optional<QDateTime> &f)
{
    return f ? fechaLima(*f).toString(Qt::ISODate) : QStringLiteral("-");
}

// "id label from..to c:computed end t:work p:stoppage d:days".
QString resumen(const ProductividadVentana &v)
{
    return QStringLiteral("%1 %2 %3..%4 c:%5 t:%6..%7 p:%8..%9 d:%10%11")
        .arg(v.idServicio)
        .arg(v.etiqueta, d(v.fechaDesde), d(v.fechaHasta), d(v.fechaHastaCalculada), d(v.fechaInicioTrabajo),
             d(v.fechaFinTrabajo), d(v.paralizacionDesde), d(v.paralizacionHasta))
        .arg(v.duracionDias)
        .arg(v.completoOk ? QString() : QStringLiteral(" abierto"));
}

const char *ventanaMinima = R"({"id_servicio": 5, "fecha_desde": "2025-03-01", "fecha_hasta": "2025-03-09",
                                "inicio_clip": "2025-03-01", "fin_clip": "2025-03-09")";

QByteArray ventanaCon(const char *extra)
{
    QByteArray t(ventanaMinima);
    if (*extra)
        t += QByteArray(", ") + extra;
    return t + '}';
}

ProductividadSecuenciaItem item(qint64 id, const char *desde, const char *inicioTrabajo = nullptr)
{
    ProductividadSecuenciaItem i;
    i.servicio.idServicio = id;
    i.ventana.idServicio = id;
    i.ventana.fechaDesde = dia(desde);
    i.ventana.fechaHasta = dia(desde);
    if (inicioTrabajo)
        i.ventana.fechaInicioTrabajo = dia(inicioTrabajo);
    return i;
}

} // namespace

class TstProductividadVentana : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Mid-afternoon in Lima, so a UTC day would already differ at night.
        m_clock.set(QDateTime(QDate(2025, 6, 30), QTime(21, 0), zonaLima()));
        setAppClock(&m_clock);
    }
    void cleanup() { setAppClock(nullptr); }

    void ventanaLectura_data();
    void ventanaLectura();
    void ventanaFechas_data();
    void ventanaFechas();
    void respuestaLectura_data();
    void respuestaLectura();
    void unionOrdenYDerivadas();
    void ultimoDiaDelMes_data();
    void ultimoDiaDelMes();
    void expediente_data();
    void expediente();
    void fallback_data();
    void fallback();
    void filasGantt();
    void bandasDeMes_data();
    void bandasDeMes();

private:
    ManualClock m_clock{QDateTime(QDate(2025, 6, 30), QTime(12, 0), Qt::UTC)};
};

void TstProductividadVentana::ventanaLectura_data()
{
    QTest::addColumn<QByteArray>("texto");
    QTest::addColumn<QString>("esperado"); // empty: the record fails

    QTest::newRow("minimal: defaults") << ventanaCon("") << "5 unidad:- etq:'' dur:0 ok:0 calc:- rem:-";
    QTest::newRow("label trimmed, whole number as double")
        << ventanaCon(R"("etiqueta": "  EXP-0042 ", "id_ejecutora": 3.0, "duracion_dias": 8, "completo_ok": true)")
        << "5 unidad:3 etq:'EXP-0042' dur:8 ok:1 calc:- rem:-";
    QTest::newRow("blank optional dates are none")
        << ventanaCon(R"("fecha_hasta_calculada": "", "fecha_guia_remision": "   ", "estado_remitente": null)")
        << "5 unidad:- etq:'' dur:0 ok:0 calc:- rem:-";
    QTest::newRow("optional dates read")
        << ventanaCon(R"("fecha_hasta_calculada": "2025-03-07", "fecha_guia_remision": " 2025-03-02T10:00:00 ")")
        << "5 unidad:- etq:'' dur:0 ok:0 calc:2025-03-07 rem:2025-03-02";
    QTest::newRow("unkept keys checked and valid")
        << ventanaCon(R"("fecha_ticket_peso": "2025-03-05", "fuente_inicio": "auto", "ventana_intermedia_desde": null)")
        << "5 unidad:- etq:'' dur:0 ok:0 calc:- rem:-";

    QTest::newRow("id as text") << QByteArray(ventanaMinima).replace("5,", "\"5\",") + "}" << QString();
    QTest::newRow("id with a fraction") << QByteArray(ventanaMinima).replace("5,", "5.5,") + "}" << QString();
    QTest::newRow("no id") << QByteArray(R"({"fecha_desde": "2025-03-01", "fecha_hasta": "2025-03-09",
                                            "inicio_clip": "2025-03-01", "fin_clip": "2025-03-09"})")
                           << QString();
    QTest::newRow("no fin_clip") << QByteArray(R"({"id_servicio": 5, "fecha_desde": "2025-03-01",
                                                  "fecha_hasta": "2025-03-09", "inicio_clip": "2025-03-01"})")
                                 << QString();
    QTest::newRow("required date null") << QByteArray(ventanaMinima).replace("\"2025-03-09\",", "null,") + "}"
                                        << QString();
    QTest::newRow("required date not trimmed")
        << QByteArray(ventanaMinima).replace("\"2025-03-09\",", "\" 2025-03-09\",") + "}" << QString();
    QTest::newRow("optional date 31/12/2025") << ventanaCon(R"("fecha_fin_trabajo": "31/12/2025")") << QString();
    QTest::newRow("optional date as a number") << ventanaCon(R"("fecha_fin_trabajo": 20250301)") << QString();
    QTest::newRow("impossible day") << ventanaCon(R"("paralizacion_desde": "2025-02-30")") << QString();
    QTest::newRow("unit as text") << ventanaCon(R"("id_ejecutora": "3")") << QString();
    QTest::newRow("days as text") << ventanaCon(R"("duracion_dias": "8")") << QString();
    QTest::newRow("complete as text") << ventanaCon(R"("completo_ok": "true")") << QString();
    QTest::newRow("complete as 1") << ventanaCon(R"("completo_ok": 1)") << QString();
    QTest::newRow("label as number") << ventanaCon(R"("etiqueta": 42)") << QString();
    QTest::newRow("state as boolean") << ventanaCon(R"("estado_ticket_peso": false)") << QString();
    QTest::newRow("unkept date malformed") << ventanaCon(R"("fecha_ticket_peso": "ayer")") << QString();
    QTest::newRow("unkept text as number") << ventanaCon(R"("origen_fin": 3)") << QString();
}

void TstProductividadVentana::ventanaLectura()
{
    QFETCH(QByteArray, texto);
    QFETCH(QString, esperado);
    const QJsonObject objeto = json(texto);
    QVERIFY2(!objeto.isEmpty(), texto.constData());
    if (esperado.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(AppException, ProductividadVentana::fromJson(objeto));
        return;
    }
    const ProductividadVentana v = ProductividadVentana::fromJson(objeto);
    QCOMPARE(QStringLiteral("%1 unidad:%2 etq:'%3' dur:%4 ok:%5 calc:%6 rem:%7")
                 .arg(v.idServicio)
                 .arg(v.idEjecutora ? QString::number(*v.idEjecutora) : QStringLiteral("-"), v.etiqueta)
                 .arg(v.duracionDias)
                 .arg(int(v.completoOk))
                 .arg(d(v.fechaHastaCalculada), d(v.fechaGuiaRemision)),
             esperado);
    QCOMPARE(v.fechaDesde, dia("2025-03-01"));
    QCOMPARE(v.finClip, dia("2025-03-09"));
}

void TstProductividadVentana::ventanaFechas_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QDateTime>("instante");

    const QDateTime lima830(QDate(2025, 3, 4), QTime(8, 30), zonaLima());
    QTest::newRow("date only is Lima midnight") << "2025-03-04" << dia("2025-03-04");
    QTest::newRow("zone-less is Lima time") << "2025-03-04T08:30:00" << lima830;
    QTest::newRow("Z is an instant") << "2025-03-04T13:30:00Z" << lima830;
    QTest::newRow("offset is an instant") << "2025-03-04T10:30:00-03:00" << lima830;
    QTest::newRow("fractions") << "2025-03-04T13:30:00.000Z" << lima830;
    QTest::newRow("micro-seconds") << "2025-03-04T08:30:00.000000" << lima830;
}

void TstProductividadVentana::ventanaFechas()
{
    QFETCH(QString, texto);
    QFETCH(QDateTime, instante);
    QJsonObject o = json(ventanaCon(""));
    o.insert("fecha_desde", texto);
    o.insert("fecha_inicio_trabajo", texto);
    const ProductividadVentana v = ProductividadVentana::fromJson(o);
    QCOMPARE(v.fechaDesde.toMSecsSinceEpoch(), instante.toMSecsSinceEpoch());
    QCOMPARE(v.fechaInicioTrabajo->toMSecsSinceEpoch(), instante.toMSecsSinceEpoch());
}

void TstProductividadVentana::respuestaLectura_data()
{
    QTest::addColumn<QByteArray>("texto");
    QTest::addColumn<int>("items"); // -1: the answer fails

    const QByteArray cabecera = R"("mes": "2025-03", "mes_desde": "2025-03-01", "mes_hasta": "2025-03-31",
                                   "min_inicio": "2025-02-20", "max_fin": "2025-03-31")";
    const auto con = [&](const QByteArray &resto) { return '{' + cabecera + (resto.isEmpty() ? "" : ", " + resto) + '}'; };

    QTest::newRow("no items") << con("") << 0;
    QTest::newRow("items null") << con(R"("items": null, "total": null, "ejecutoras": null)") << 0;
    QTest::newRow("two items in order") << con(R"("total": 2, "ejecutoras": 1, "items": [)" + ventanaCon("") + ", "
                                               + ventanaCon(R"("etiqueta": "B")") + "]")
                                        << 2;
    QTest::newRow("no mes") << QByteArray(R"({"mes_desde": "2025-03-01", "mes_hasta": "2025-03-31",
                                            "min_inicio": "2025-02-20", "max_fin": "2025-03-31"})")
                            << -1;
    QTest::newRow("mes as number") << QByteArray(con("")).replace("\"2025-03\"", "202503") << -1;
    QTest::newRow("no max_fin") << QByteArray(con("")).replace("\"max_fin\"", "\"otro\"") << -1;
    QTest::newRow("min_inicio 31/12/2025") << QByteArray(con("")).replace("\"2025-02-20\"", "\"31/12/2025\"") << -1;
    QTest::newRow("total as text") << con(R"("total": "2")") << -1;
    QTest::newRow("items not a list") << con(R"("items": {})") << -1;
    QTest::newRow("a non-object item") << con(R"("items": [)" + ventanaCon("") + ", 7]") << -1;
    QTest::newRow("one bad item fails all")
        << con(R"("items": [)" + ventanaCon("") + ", " + ventanaCon(R"("completo_ok": "no")") + "]") << -1;
}

void TstProductividadVentana::respuestaLectura()
{
    QFETCH(QByteArray, texto);
    QFETCH(int, items);
    const QJsonObject objeto = json(texto);
    QVERIFY2(!objeto.isEmpty(), texto.constData());
    if (items < 0) {
        QVERIFY_THROWS_EXCEPTION(AppException, VentanasProductividadResponse::fromJson(objeto));
        return;
    }
    const VentanasProductividadResponse r = VentanasProductividadResponse::fromJson(objeto);
    QCOMPARE(r.items.size(), items);
    if (items == 2)
        QCOMPARE(r.items.at(1).etiqueta, QStringLiteral("B"));
}

void TstProductividadVentana::unionOrdenYDerivadas()
{
    QHash<qint64, Servicio> servicios;
    for (qint64 id : {1, 2, 3, 4})
        servicios.insert(id, srv(id, 1, "2025-03-01"));
    QList<ProductividadVentana> ventanas;
    for (const ProductividadSecuenciaItem &i : {item(3, "2025-03-01", "2025-03-05"), item(2, "2025-03-05"),
                                                item(9, "2025-03-20"), item(1, "2025-03-07"), item(4, "2025-03-05")})
        ventanas.append(i.ventana);
    const QList<ProductividadVentana> copia = ventanas;

    const QList<ProductividadSecuenciaItem> filas = joinVentanasConServicios(servicios, ventanas);
    QStringList orden;
    for (const ProductividadSecuenciaItem &f : filas)
        orden << QString::number(f.servicio.idServicio);
    // 9 has no service; 2, 3 and 4 start the same day (3 by its work start).
    QCOMPARE(orden.join(','), QStringLiteral("1,2,3,4"));
    QCOMPARE(ventanas, copia);

    ProductividadSecuenciaItem i = item(5, "2025-03-02");
    i.ventana.fechaHasta = dia("2025-03-10");
    QCOMPARE(i.inicioGantt(), dia("2025-03-02"));
    QCOMPARE(i.finGantt(), dia("2025-03-10"));
    i.ventana.fechaHastaCalculada = dia("2025-03-08");
    QCOMPARE(i.finGantt(), dia("2025-03-08"));
    i.ventana.fechaFinTrabajo = dia("2025-03-06");
    QCOMPARE(i.finGantt(), dia("2025-03-06"));
}

void TstProductividadVentana::ultimoDiaDelMes_data()
{
    QTest::addColumn<QDateTime>("fecha");
    QTest::addColumn<QDateTime>("ultimo");
    QTest::newRow("leap February") << dia("2024-02-10") << dia("2024-02-29");
    QTest::newRow("February") << dia("2025-02-01") << dia("2025-02-28");
    QTest::newRow("December") << QDateTime(QDate(2025, 12, 15), QTime(23, 59), zonaLima()) << dia("2025-12-31");
}

void TstProductividadVentana::ultimoDiaDelMes()
{
    QFETCH(QDateTime, fecha);
    QFETCH(QDateTime, ultimo);
    QCOMPARE(lastDayOfMonth(fecha), ultimo);
}

void TstProductividadVentana::expediente_data()
{
    QTest::addColumn<QString>("codigo"); // "~" for none
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QString>("label");
    QTest::newRow("year dropped") << "EXP-2025-000123" << "" << "EXP-000123";
    QTest::newRow("any case, rest kept") << " exp-AB12-7-X " << "" << "EXP-7-X";
    QTest::newRow("one hyphen unchanged") << "EXP-000123" << "" << "EXP-000123";
    QTest::newRow("not a dossier") << "OT-2025-1" << "" << "OT-2025-1";
    QTest::newRow("blank rest") << "EXP-2025- " << "" << "EXP-2025-";
    QTest::newRow("no code: label") << "~" << " EXP-2024-9 " << "EXP-9";
    QTest::newRow("blank code: label") << "  " << "L-1" << "L-1";
    QTest::newRow("nothing: S and id") << "~" << "  " << "S1042";
}

void TstProductividadVentana::expediente()
{
    QFETCH(QString, codigo);
    QFETCH(QString, etiqueta);
    QFETCH(QString, label);
    ProductividadSecuenciaItem i = item(1042, "2025-03-01");
    i.servicio.codigo = codigo == QLatin1String("~") ? std::nullopt : std::optional<QString>(codigo);
    i.ventana.etiqueta = etiqueta;
    QCOMPARE(i.expedienteLabel(), label);
}

void TstProductividadVentana::fallback_data()
{
    QTest::addColumn<Servicios>("caso");
    QTest::addColumn<QString>("esperado");

    Servicio anulado = srv(1, 7, "2025-03-01", "2025-03-01");
    anulado.estado = QStringLiteral("  Anulado ");
    Servicio inactivo = srv(2, 7, "2025-03-01");
    inactivo.esActivo = false;
    QTest::newRow("empty") << Servicios{{}} << "";
    QTest::newRow("cancelled and inactive only") << Servicios{{anulado, inactivo}} << "";

    QTest::newRow("guide 46 days before ignored") << Servicios{{srv(1, 7, "2025-03-20", "2025-02-02")}}
                                                  << "1 E1 2025-03-20..2025-03-20 c:2025-03-20 "
                                                     "t:2025-03-20..2025-03-20 p:-..- d:0";
    QTest::newRow("guide 45 days before used") << Servicios{{srv(1, 7, "2025-03-20", "2025-02-03")}}
                                               << "1 E1 2025-02-03..2025-02-03 c:2025-02-03 "
                                                  "t:2025-02-03..2025-02-03 p:-..- d:0";
    QTest::newRow("ticket 46 days after ignored") << Servicios{{srv(1, 7, "2025-03-01", nullptr, nullptr, "2025-04-16")}}
                                                  << "1 E1 2025-03-01..2025-03-01 c:2025-03-01 "
                                                     "t:2025-03-01..2025-03-01 p:-..- d:0";
    QTest::newRow("ticket 45 days after used") << Servicios{{srv(1, 7, "2025-03-01", nullptr, nullptr, "2025-04-15")}}
                                               << "1 E1 2025-03-01..2025-04-15 c:2025-04-15 "
                                                  "t:2025-03-01..2025-04-15 p:-..- d:45";
    QTest::newRow("ticket before last guide: end from guide")
        << Servicios{{srv(1, 7, "2025-03-01", "2025-03-01", "2025-03-05", "2025-03-03")}}
        << "1 E1 2025-03-01..2025-03-05 c:2025-03-05 t:2025-03-01..2025-03-05 p:-..- d:4";
    QTest::newRow("ticket before the service date, no guide")
        << Servicios{{srv(1, 7, "2025-03-10", nullptr, nullptr, "2025-03-07")}}
        << "1 E1 2025-03-10..2025-03-10 c:2025-03-10 t:2025-03-10..2025-03-10 p:-..- d:0";
    QTest::newRow("carrier's guide is the first when no shipper's")
        << Servicios{{srv(1, 7, "2025-03-01", nullptr, "2025-03-03")}}
        << "1 E1 2025-03-03..2025-03-03 c:2025-03-03 t:2025-03-03..2025-03-03 p:-..- d:0";

    const Servicio a = srv(1, 7, "2025-03-01", "2025-03-01", "2025-03-02", "2025-03-04");
    const QString filaA = QStringLiteral("1 E1 2025-03-01..2025-03-04 c:2025-03-04 t:2025-03-01..2025-03-04 p:-..- d:3");
    QTest::newRow("chained: guide 8 days after the window opens")
        << Servicios{{srv(2, 7, "2025-03-12", "2025-03-12"), a}}
        << filaA + "; 2 E2 2025-03-04..2025-03-12 c:2025-03-12 t:2025-03-12..2025-03-12 p:2025-03-04..2025-03-11 d:8";
    QTest::newRow("chained: guide 6 days after")
        << Servicios{{a, srv(2, 7, "2025-03-10", "2025-03-10")}}
        << filaA + "; 2 E2 2025-03-04..2025-03-10 c:2025-03-10 t:2025-03-10..2025-03-10 p:2025-03-04..2025-03-09 d:6";
    QTest::newRow("chained: guide 5 days after, no stoppage")
        << Servicios{{a, srv(2, 7, "2025-03-09", "2025-03-09")}}
        << filaA + "; 2 E2 2025-03-04..2025-03-09 c:2025-03-09 t:2025-03-04..2025-03-09 p:-..- d:5";
    QTest::newRow("overlap opens on its own start")
        << Servicios{{srv(1, 7, "2025-03-01", "2025-03-01", nullptr, "2025-03-10"), srv(2, 7, "2025-03-05", "2025-03-05")}}
        << "1 E1 2025-03-01..2025-03-10 c:2025-03-10 t:2025-03-01..2025-03-10 p:-..- d:9; "
           "2 E2 2025-03-05..2025-03-05 c:2025-03-05 t:2025-03-05..2025-03-05 p:-..- d:0";
    QTest::newRow("anchor end on the start is no overlap")
        << Servicios{{a, srv(2, 7, "2025-03-04", "2025-03-04")}}
        << filaA + "; 2 E2 2025-03-04..2025-03-04 c:2025-03-04 t:2025-03-04..2025-03-04 p:-..- d:0";
    QTest::newRow("chained without guide, 5 days: one stoppage")
        << Servicios{{a, srv(3, 7, "2025-03-09")}}
        << filaA + "; 3 E3 2025-03-04..2025-03-09 c:2025-03-09 t:-..- p:2025-03-04..2025-03-09 d:5";
    QTest::newRow("chained without guide, 4 days: nothing")
        << Servicios{{a, srv(3, 7, "2025-03-08")}}
        << filaA + "; 3 E3 2025-03-04..2025-03-08 c:2025-03-08 t:-..- p:-..- d:4";
    QTest::newRow("undocumented service is no anchor")
        << Servicios{{a, srv(3, 7, "2025-03-06"), srv(2, 7, "2025-03-12", "2025-03-12")}}
        << filaA + "; 3 E3 2025-03-04..2025-03-06 c:2025-03-06 t:-..- p:-..- d:2"
                   "; 2 E2 2025-03-04..2025-03-12 c:2025-03-12 t:2025-03-12..2025-03-12 p:2025-03-04..2025-03-11 d:8";
    QTest::newRow("before the first documented: own windows")
        << Servicios{{srv(3, 7, "2025-02-20"), srv(4, 7, "2025-02-25"), a}}
        << "3 E3 2025-02-20..2025-02-20 c:2025-02-20 t:2025-02-20..2025-02-20 p:-..- d:0; "
           "4 E4 2025-02-25..2025-02-25 c:2025-02-25 t:2025-02-25..2025-02-25 p:-..- d:0; "
        + filaA;
    QTest::newRow("no unit never chains, after the units")
        << Servicios{{srv(2, std::nullopt, "2025-03-12", "2025-03-12"), srv(1, std::nullopt, "2025-03-01", "2025-03-04"),
                           srv(5, 9, "2025-03-01"), srv(6, 2, "2025-03-01")}}
        << "6 E6 2025-03-01..2025-03-01 c:2025-03-01 t:2025-03-01..2025-03-01 p:-..- d:0; "
           "5 E5 2025-03-01..2025-03-01 c:2025-03-01 t:2025-03-01..2025-03-01 p:-..- d:0; "
           "2 E2 2025-03-12..2025-03-12 c:2025-03-12 t:2025-03-12..2025-03-12 p:-..- d:0; "
           "1 E1 2025-03-04..2025-03-04 c:2025-03-04 t:2025-03-04..2025-03-04 p:-..- d:0";
    QTest::newRow("open service runs until today")
        << Servicios{{abierto(srv(1, 7, "2025-03-01"))}}
        << "1 E1 2025-03-01..2025-06-30 c:2025-03-01 t:2025-03-01..2025-03-01 p:-..- d:121 abierto";
    Servicio operativo = abierto(srv(1, 7, "2025-03-01"));
    operativo.estadoServicioOperativo = QStringLiteral(" COMPLETO ");
    QTest::newRow("operationally complete keeps its end")
        << Servicios{{operativo}} << "1 E1 2025-03-01..2025-03-01 c:2025-03-01 t:2025-03-01..2025-03-01 p:-..- d:0";
    QTest::newRow("duration clamped to 9999")
        << Servicios{{abierto(srv(1, 7, "1990-01-01"))}}
        << "1 E1 1990-01-01..2025-06-30 c:1990-01-01 t:1990-01-01..1990-01-01 p:-..- d:9999 abierto";
    QTest::newRow("same start and end by id")
        << Servicios{{srv(9, 7, "2025-03-01"), srv(4, 7, "2025-03-01")}}
        << "4 E4 2025-03-01..2025-03-01 c:2025-03-01 t:2025-03-01..2025-03-01 p:-..- d:0; "
           "9 E9 2025-03-01..2025-03-01 c:2025-03-01 t:2025-03-01..2025-03-01 p:-..- d:0";
    Servicio sinCodigo = srv(17, 7, "2025-03-01");
    sinCodigo.codigo = QStringLiteral("  ");
    Servicio conBlancos = srv(18, 7, "2025-03-02");
    conBlancos.codigo = QStringLiteral(" EXP-1 ");
    QTest::newRow("label S and id, code trimmed")
        << Servicios{{sinCodigo, conBlancos}}
        << "17 S17 2025-03-01..2025-03-01 c:2025-03-01 t:2025-03-01..2025-03-01 p:-..- d:0; "
           "18 EXP-1 2025-03-02..2025-03-02 c:2025-03-02 t:2025-03-02..2025-03-02 p:-..- d:0";
}

void TstProductividadVentana::fallback()
{
    QFETCH(Servicios, caso);
    const QList<Servicio> &servicios = caso.lista;
    QFETCH(QString, esperado);
    const QList<Servicio> copia = servicios;
    QStringList filas;
    for (const ProductividadVentana &v : buildVentanasProductividadFallback(servicios)) {
        filas << resumen(v);
        QCOMPARE(v.inicioClip, v.fechaDesde);
        QCOMPARE(v.finClip, v.fechaHasta);
    }
    QCOMPARE(filas.join(QStringLiteral("; ")), esperado);
    QCOMPARE(servicios, copia);
}

void TstProductividadVentana::filasGantt()
{
    ProductividadSecuenciaItem parado = item(1, "2025-03-04", "2025-03-12");
    parado.servicio.codigo = QStringLiteral("EXP-2025-7");
    parado.ventana.fechaFinTrabajo = dia("2025-03-12");
    parado.ventana.paralizacionDesde = QDateTime(QDate(2025, 3, 4), QTime(15, 0), zonaLima());
    parado.ventana.paralizacionHasta = dia("2025-03-11");

    ProductividadSecuenciaItem soloInicio = item(2, "2025-03-20", "2025-03-20"); // no work end: no row
    soloInicio.ventana.fechaHastaCalculada = dia("2025-03-25");

    ProductividadSecuenciaItem invertida = item(3, "2025-03-11", "2025-03-11"); // stoppage ends before it starts
    invertida.servicio.codigo = QStringLiteral("B");
    invertida.ventana.fechaFinTrabajo = dia("2025-03-13");
    invertida.ventana.paralizacionDesde = dia("2025-03-09");
    invertida.ventana.paralizacionHasta = dia("2025-03-08");

    ProductividadSecuenciaItem unDia = item(4, "2025-03-04"); // a one-day stoppage, no work
    unDia.servicio.codigo = QStringLiteral("EXP-9");
    unDia.ventana.paralizacionDesde = dia("2025-03-04");
    unDia.ventana.paralizacionHasta = dia("2025-03-04");

    ProductividadSecuenciaItem tarde = item(5, "2025-03-12", "2025-03-12"); // work starts later in the day
    tarde.ventana.fechaInicioTrabajo = QDateTime(QDate(2025, 3, 12), QTime(9, 0), zonaLima());
    tarde.ventana.fechaFinTrabajo = dia("2025-03-14");

    const QList<ProductividadSecuenciaItem> items{unDia, soloInicio, parado, invertida, tarde};
    QStringList filas;
    for (const ProductividadGanttFila &f : expandFilasGantt(items))
        filas << QStringLiteral("%1 %2..%3%4")
                     .arg(f.rowLabel(), d(f.inicioGantt()), d(f.finGantt()),
                          f.esParalizacion() ? QStringLiteral(" tras ") + f.servicioLabel() : QString());
    // Raw instants first (09:00 after midnight), then labels in code units
    // (EXP before Paralización), and the two equal stoppage rows in input order.
    QCOMPARE(filas.join(QStringLiteral("; ")),
             QStringLiteral("S5 2025-03-12..2025-03-14; EXP-7 2025-03-12..2025-03-12; B 2025-03-11..2025-03-13; "
                            "Paralización 2025-03-04..2025-03-04 tras EXP-9; "
                            "Paralización 2025-03-04..2025-03-11 tras EXP-7"));
}

void TstProductividadVentana::bandasDeMes_data()
{
    QTest::addColumn<QDateTime>("desde");
    QTest::addColumn<QDateTime>("hasta");
    QTest::addColumn<QString>("bandas");
    QTest::newRow("one year") << dia("2025-03-15") << dia("2025-05-02")
                              << "Marzo 2025-03-15..2025-03-31; Abril 2025-04-01..2025-04-30; Mayo 2025-05-01..2025-05-02";
    QTest::newRow("two years") << dia("2024-12-20") << dia("2025-01-10")
                               << "Diciembre 2024 2024-12-20..2024-12-31; Enero 2025 2025-01-01..2025-01-10";
    QTest::newRow("leap February") << dia("2024-02-01") << dia("2024-03-31")
                                   << "Febrero 2024-02-01..2024-02-29; Marzo 2024-03-01..2024-03-31";
    QTest::newRow("reversed months") << dia("2025-05-02") << dia("2025-03-15") << "";
    QTest::newRow("reversed in one month") << dia("2025-05-20") << dia("2025-05-02") << "Mayo 2025-05-20..2025-05-02";
    QTest::newRow("calendar day of an instant")
        << QDateTime(QDate(2025, 7, 1), QTime(2, 0), Qt::UTC) << dia("2025-07-05") << "Junio 2025-06-30..2025-06-30; "
                                                                                        "Julio 2025-07-01..2025-07-05";
}

void TstProductividadVentana::bandasDeMes()
{
    QFETCH(QDateTime, desde);
    QFETCH(QDateTime, hasta);
    QFETCH(QString, bandas);
    QStringList t;
    for (const MonthBandLabel &b : monthsBand(desde, hasta))
        t << QStringLiteral("%1 %2..%3").arg(b.label, d(b.start), d(b.end));
    QCOMPARE(t.join(QStringLiteral("; ")), bandas);
}

KORVAN_TEST_MAIN(TstProductividadVentana)

} // namespace tst_productividad_ventana

#include "tst_productividad_ventana.moc"
