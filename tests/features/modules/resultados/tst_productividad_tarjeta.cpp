#include "core/time/fecha_lima.h"
#include "features/modules/resultados/domain/productividad_tarjeta.h"

#include <QTest>
#include "test_main.h"

namespace tst_productividad_tarjeta {

namespace tj = productividad_tarjeta;

namespace {

QDateTime lima(const char *iso, int hora = 0)
{
    return QDateTime(QDate::fromString(QString::fromLatin1(iso), Qt::ISODate), QTime(hora, 0), zonaLima());
}

std::optional<QString> opt(const QString &t)
{
    return t == QLatin1String("-") ? std::nullopt : std::optional<QString>(t);
}

ProductividadSecuenciaItem base()
{
    ProductividadSecuenciaItem it;
    it.servicio.idServicio = 9;
    it.ventana.idServicio = 9;
    it.ventana.fechaDesde = lima("2025-02-03", 8);
    it.ventana.fechaHasta = lima("2025-02-12");
    return it;
}

QString etapasTexto(const ProductividadSecuenciaItem &item)
{
    QStringList out;
    for (const tj::Etapa &e : tj::etapas(item))
        out << e.label + (e.hecha ? QStringLiteral("+") : QStringLiteral("-"));
    return out.join(QLatin1Char(' '));
}

QString cronologiaTexto(const ProductividadSecuenciaItem &item)
{
    QStringList out;
    for (const tj::EventoCronologia &e : tj::cronologia(item))
        out << e.label + QStringLiteral("=") + e.valor + (e.apagado ? QStringLiteral("(apagado)") : QString());
    return out.join(QStringLiteral(" | "));
}

} // namespace

class TstProductividadTarjeta : public QObject
{
    Q_OBJECT

private slots:
    void peso_data();
    void peso();
    void duracionRutaYMonto();
    void colores();
    void etapas_data();
    void etapas();
    void cronologia_data();
    void cronologia();
    void paralizacion_data();
    void paralizacion();
};

void TstProductividadTarjeta::peso_data()
{
    QTest::addColumn<double>("neto"); // -1: none
    QTest::addColumn<double>("ticket");
    QTest::addColumn<QString>("unidad"); // "-": none
    QTest::addColumn<QString>("texto");
    QTest::newRow("net kilograms whatever the ticket's unit") << 28500.0 << 28.5 << "TN" << "28500 kg";
    QTest::newRow("net with a fraction") << 28.5 << -1.0 << "-" << "28.5 kg";
    QTest::newRow("two decimals") << 12.346 << -1.0 << "-" << "12.35 kg";
    QTest::newRow("trailing zeros and point dropped") << 10.001 << -1.0 << "-" << "10 kg";
    QTest::newRow("ticket in tonnes") << -1.0 << 28.5 << " TN " << "28.5 TN";
    QTest::newRow("ticket in KGS") << -1.0 << 28500.0 << "KGS" << "28500 kg";
    QTest::newRow("ticket in KILO") << -1.0 << 300.0 << "KILO" << "300 kg";
    QTest::newRow("blank unit") << -1.0 << 300.0 << "  " << "300 kg";
    QTest::newRow("no unit") << -1.0 << 300.0 << "-" << "300 kg";
    QTest::newRow("no weight") << -1.0 << -1.0 << "TN" << "—";
}

void TstProductividadTarjeta::peso()
{
    QFETCH(double, neto);
    QFETCH(double, ticket);
    QFETCH(QString, unidad);
    Servicio s;
    if (neto >= 0)
        s.pesoNetoKg = neto;
    if (ticket >= 0)
        s.pesoTicket = ticket;
    s.unidadTicket = opt(unidad);
    QTEST(tj::peso(s), "texto");
}

void TstProductividadTarjeta::duracionRutaYMonto()
{
    QCOMPARE(tj::duracion(1), QStringLiteral("1 día"));
    QCOMPARE(tj::duracion(0), QStringLiteral("0 días"));
    QCOMPARE(tj::duracion(-4), QStringLiteral("0 días"));
    QCOMPARE(tj::duracion(12), QStringLiteral("12 días"));

    Servicio s;
    QCOMPARE(tj::subtitulo(s), QString());
    s.fleteLugarDestino = QStringLiteral(" Callao ");
    QCOMPARE(tj::ruta(s), QStringLiteral("Callao"));
    s.fleteLugarOrigen = QStringLiteral("Ica");
    s.clienteNombre = QStringLiteral("  ");
    QCOMPARE(tj::subtitulo(s), QStringLiteral("Ica → Callao"));
    s.clienteNombre = QStringLiteral("Agro SAC");
    QCOMPARE(tj::subtitulo(s), QStringLiteral("Agro SAC · Ica → Callao"));

    QCOMPARE(tj::monto(s), QStringLiteral("—"));
    s.fleteMontoBase = Decimal::fromString(QStringLiteral("800")).value();
    QVERIFY2(tj::monto(s).startsWith(QStringLiteral("S/")), qPrintable(tj::monto(s))); // no currency: PEN
    s.totalFactura = Decimal::fromString(QStringLiteral("1250.5")).value();
    s.fleteMoneda = QStringLiteral("USD");
    QVERIFY2(tj::monto(s).contains(QStringLiteral("1,250.50")), qPrintable(tj::monto(s)));
    QVERIFY(!tj::monto(s).startsWith(QStringLiteral("S/")));
}

void TstProductividadTarjeta::colores()
{
    QCOMPARE(tj::colorEjecutora(0), std::optional<quint32>(0xFF0EA5E9));
    QCOMPARE(tj::colorEjecutora(8), std::optional<quint32>(0xFF0EA5E9));
    QCOMPARE(tj::colorEjecutora(-8), std::optional<quint32>(0xFF0EA5E9));
    QCOMPARE(tj::colorEjecutora(9), std::optional<quint32>(0xFFF59E0B));
    QCOMPARE(tj::colorEjecutora(-3), std::optional<quint32>(0xFF84CC16));
    QCOMPARE(tj::colorEjecutora(std::nullopt), std::optional<quint32>());
}

void TstProductividadTarjeta::etapas_data()
{
    QTest::addColumn<QString>("ventanaRemitente"); // "-": none
    QTest::addColumn<QString>("servicioRemitente");
    QTest::addColumn<QString>("ventanaTransportista");
    QTest::addColumn<QString>("servicioTransportista");
    QTest::addColumn<QString>("modo");
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<bool>("completo");
    QTest::addColumn<QString>("etapas");
    QTest::newRow("documents done, window open: no close")
        << "completo" << "pendiente" << "-" << "completo" << "manual" << "confirmado" << false
        << "Remitente+ Transportista+ Ticket+ Cierre-";
    QTest::newRow("carrier confirmado does not count")
        << "confirmado" << "pendiente" << "-" << "confirmado" << "manual" << "-" << true
        << "Remitente+ Transportista- Ticket- Cierre+";
    QTest::newRow("replacement mode completes the carrier")
        << "-" << "pendiente" << "pendiente" << "pendiente" << "grr_sustituta" << "-" << false
        << "Remitente- Transportista+ Ticket- Cierre-";
    QTest::newRow("service done, window pending: done")
        << "pendiente" << " Completo " << "-" << "no_aplica" << "manual" << "-" << false
        << "Remitente+ Transportista+ Ticket- Cierre-";
    QTest::newRow("window carrier state in place of the service's")
        << "-" << "pendiente" << "completo" << "pendiente" << "manual" << "-" << false
        << "Remitente- Transportista+ Ticket- Cierre-";
}

void TstProductividadTarjeta::etapas()
{
    QFETCH(QString, ventanaRemitente);
    QFETCH(QString, servicioRemitente);
    QFETCH(QString, ventanaTransportista);
    QFETCH(QString, servicioTransportista);
    QFETCH(QString, modo);
    QFETCH(QString, ticket);
    QFETCH(bool, completo);
    ProductividadSecuenciaItem it = base();
    it.ventana.estadoRemitente = opt(ventanaRemitente);
    it.servicio.estadoRemitente = servicioRemitente;
    it.ventana.estadoTransportista = opt(ventanaTransportista);
    it.servicio.estadoTransportista = servicioTransportista;
    it.servicio.modoTransportista = modo;
    it.ventana.estadoTicketPeso = opt(ticket);
    it.ventana.completoOk = completo;
    QTEST(etapasTexto(it), "etapas");
}

void TstProductividadTarjeta::cronologia_data()
{
    QTest::addColumn<int>("caso");
    QTest::addColumn<QString>("eventos");
    QTest::newRow("work starts the same day at another hour")
        << 0
        << "Inicio=03/02/2025 | Guía remitente=Pendiente(apagado) | Guía transportista=Pendiente(apagado) | "
           "Ticket de peso=Pendiente(apagado) | Fin=En proceso(apagado)";
    QTest::newRow("work starts a later day, window complete")
        << 1
        << "Inicio de ventana=03/02/2025 | Inicio de trabajo=05/02/2025 | Guía remitente=05/02/2025 | "
           "Guía transportista=06/02/2025 | Ticket de peso=07/02/2025 | Fin=09/02/2025";
    QTest::newRow("carrier guide replaced: the shipper's date")
        << 2
        << "Inicio=03/02/2025 | Guía remitente=05/02/2025 | Guía transportista=05/02/2025 | "
           "Ticket de peso=Pendiente(apagado) | Fin=En proceso(apagado)";
    QTest::newRow("carrier guide replaced without any date")
        << 3
        << "Inicio=03/02/2025 | Guía remitente=Pendiente(apagado) | Guía transportista=— | "
           "Ticket de peso=Pendiente(apagado) | Fin=En proceso(apagado)";
}

void TstProductividadTarjeta::cronologia()
{
    QFETCH(int, caso);
    ProductividadSecuenciaItem it = base();
    switch (caso) {
    case 0:
        it.ventana.fechaInicioTrabajo = lima("2025-02-03", 17);
        break;
    case 1:
        it.ventana.fechaInicioTrabajo = lima("2025-02-05", 9);
        it.ventana.fechaFinTrabajo = lima("2025-02-09", 18);
        it.ventana.completoOk = true;
        it.servicio.fechaGuiaRemision = QDate(2025, 2, 5);
        it.ventana.fechaGuiaTransportista = lima("2025-02-06", 10);
        it.servicio.estadoTransportista = QStringLiteral("completo");
        it.servicio.fechaTicketPeso = QDate(2025, 2, 7);
        break;
    case 2:
        it.servicio.modoTransportista = QStringLiteral("sustituida_por_grr");
        it.servicio.fechaGuiaRemision = QDate(2025, 2, 5);
        break;
    case 3:
        it.servicio.estadoTransportista = QStringLiteral("no_aplica");
        break;
    }
    QTEST(cronologiaTexto(it), "eventos");
}

void TstProductividadTarjeta::paralizacion_data()
{
    QTest::addColumn<QDateTime>("desde");
    QTest::addColumn<QDateTime>("hasta");
    QTest::addColumn<qint64>("dias"); // -1: none
    QTest::addColumn<QString>("banner"); // "": none
    QTest::newRow("3rd to 10th") << lima("2025-02-03", 10) << lima("2025-02-10", 10) << qint64(7)
                                 << "Paralización · 03/02/2025 – 10/02/2025 · 7 días";
    QTest::newRow("one day") << lima("2025-02-03") << lima("2025-02-04", 1) << qint64(1)
                             << "Paralización · 03/02/2025 – 04/02/2025 · 1 día";
    QTest::newRow("under a day") << lima("2025-02-03", 1) << lima("2025-02-03", 23) << qint64(0) << "";
    QTest::newRow("ends before it starts") << lima("2025-02-10") << lima("2025-02-03") << qint64(0) << "";
    QTest::newRow("no end") << lima("2025-02-10") << QDateTime() << qint64(-1) << "";
}

void TstProductividadTarjeta::paralizacion()
{
    QFETCH(QDateTime, desde);
    QFETCH(QDateTime, hasta);
    QFETCH(qint64, dias);
    QFETCH(QString, banner);
    ProductividadVentana v = base().ventana;
    v.paralizacionDesde = desde;
    if (hasta.isValid())
        v.paralizacionHasta = hasta;
    QCOMPARE(tj::diasParalizacion(v), dias < 0 ? std::optional<qint64>() : std::optional<qint64>(dias));
    QCOMPARE(tj::bannerParalizacion(v), banner.isEmpty() ? std::optional<QString>() : std::optional<QString>(banner));
}

KORVAN_TEST_MAIN(TstProductividadTarjeta)

} // namespace tst_productividad_tarjeta

#include "tst_productividad_tarjeta.moc"
