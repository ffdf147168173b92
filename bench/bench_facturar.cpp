// The Facturar screen's rebuild per keystroke over 10,000 pending services,
// 10,000 issued rows and 2,000 clients: the pending rows shown (the period
// mask, the folded search scan, client, type and state filters, the trade
// names), the issued rows of the months in order, the KPI figures and the
// commercial-name map with its fingerprint, all as the screen runs them on
// every rebuild. The once-per-load costs (the pending list's index, the
// issued rows of the months in order and the strip's figures) apart.
#include "features/modules/facturacion/comprobantes/domain/facturar_vistas.h"

#include "bench_cifras.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int kPendientes = 10000;
constexpr int kEmitidos = 10000;
constexpr int kClientes = 2000;
constexpr int kRepeticiones = 21;

// What the customers' register hands the map: RUC and trade name.
struct ClienteBench
{
    QString rucCliente;
    std::optional<QString> nombreComercial;
};

QString ruc(int i)
{
    return QStringLiteral("20%1").arg(i % kClientes, 9, 10, QLatin1Char('0'));
}

QList<FacturacionPendiente> pendientes()
{
    QList<FacturacionPendiente> out;
    out.reserve(kPendientes);
    for (int i = 1; i <= kPendientes; ++i) {
        FacturacionPendiente p;
        p.idServicio = i;
        p.codigo = QStringLiteral("SRV-%1").arg(i);
        p.clienteNombre = QStringLiteral("TRANSPORTES Y SERVICIOS %1 S.A.C.").arg(i % kClientes);
        p.clienteDocumento = ruc(i);
        p.total = Decimal::fromInteger(1180 + i);
        p.fechaGuiaRemision = QStringLiteral("2026-%1-%2").arg(1 + i % 3, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        if (i % 7 == 0) {
            RegistroExternoDeteccion d;
            d.tipoComprobante = i % 14 == 0 ? QStringLiteral("03") : QStringLiteral("01");
            p.registroExterno = d;
        }
        out.append(p);
    }
    return out;
}

QList<SunatDocumento> emitidos()
{
    QList<SunatDocumento> out;
    out.reserve(kEmitidos);
    for (int i = 1; i <= kEmitidos; ++i) {
        SunatDocumento d;
        d.id = i;
        d.tipoDocumento = i % 4 == 0 ? FactDocumentType::boleta : FactDocumentType::factura;
        d.serie = QStringLiteral("F001");
        d.correlativo = QString::number(i);
        d.numeroCompleto = QStringLiteral("F001-%1").arg(i, 8, 10, QLatin1Char('0'));
        d.fechaEmision = QStringLiteral("2026-%1-%2").arg(1 + i % 3, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        d.sunatStatus = i % 9 == 0 ? QStringLiteral("RECHAZADO") : QStringLiteral("ACEPTADO");
        d.cliente.numDoc = ruc(i);
        d.cliente.razonSocial = QStringLiteral("TRANSPORTES Y SERVICIOS %1 S.A.C.").arg(i % kClientes);
        out.append(d);
    }
    return out;
}

QList<ClienteBench> clientes()
{
    QList<ClienteBench> out;
    for (int i = 0; i < kClientes; ++i)
        out.append({ruc(i), i % 2 ? std::optional<QString>(QStringLiteral("TYS %1").arg(i)) : std::nullopt});
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<FacturacionPendiente> lista = pendientes();
    const QList<SunatDocumento> docs = emitidos();
    const QList<ClienteBench> registro = clientes();
    const QSet<QString> meses{QStringLiteral("2026-02"), QStringLiteral("2026-03")};

    FacturarBandejas bandejas;
    // A new list each time (a reload): folded and sliced once.
    const BenchCifra cCarga = benchMedir(kRepeticiones, false, [&](int i) {
        QList<FacturacionPendiente> copia = lista;
        if (i % 2)
            copia.removeLast();
        bandejas.setPendientes(copia);
    });
    bandejas.setPendientes(lista);
    bandejas.setMeses(meses);
    // The issued rows of the months and the strip's figures, once per new list or months.
    const BenchCifra cEmitidos = benchMedir(kRepeticiones, false, [&](int i) {
        QList<SunatDocumento> copia = docs;
        if (i % 2)
            copia.removeLast();
        bandejas.setEmitidos(copia);
        bandejas.kpi(FacturarVista::porFacturar, {}, quint64(i));
    });

    const QStringList teclas{QStringLiteral("t"), QStringLiteral("tr"), QStringLiteral("tra"), QStringLiteral("tran"),
                             QStringLiteral("servicios 1"), QStringLiteral("servicios 19"), QStringLiteral("srv-"),
                             QStringLiteral("srv-99"), QStringLiteral("2000000"), QStringLiteral("")};
    int mostrados = 0;
    int comprobantes = 0;
    const BenchCifra cTecla = benchMedir(kRepeticiones, false, [&](int i) {
        // What the screen's rebuild does after each keystroke in "por_facturar".
        const QHash<QString, QString> nombres = mapaNombreComercialPorRuc(registro);
        const quint64 huella = huellaNombresComerciales(nombres);
        FacturarFiltros filtros;
        if (i % 3 == 0)
            filtros.tipo = FactDocumentType::factura;
        const QList<FacturacionPendiente> filas =
            bandejas.pendientesFiltrados(teclas.at(i % teclas.size()), filtros, nombres);
        bandejas.setEmitidos(docs);
        const FacturarKpi &kpi = bandejas.kpi(FacturarVista::porFacturar, nombres, huella);
        mostrados = int(filas.size()) + int(huella % 2) * 0;
        comprobantes = kpi.comprobantes();
    });

    out << "pending services " << kPendientes << ", issued rows " << kEmitidos << ", clients " << kClientes
        << "; last keystroke showed " << mostrados << " rows, " << comprobantes << " vouchers counted\n";
    out << QStringLiteral("a new pending list (folded once per load): median %1 ms, worst %2 ms\n")
               .arg(cCarga.mediana, 0, 'f', 2)
               .arg(cCarga.peor, 0, 'f', 2);
    out << QStringLiteral("a new issued list (months, order, KPI figures; once per load): median %1 ms, worst %2 ms\n")
               .arg(cEmitidos.mediana, 0, 'f', 2)
               .arg(cEmitidos.peor, 0, 'f', 2);
    out << QStringLiteral("a keystroke's rebuild (budget 16 ms): median %1 ms, worst %2 ms\n")
               .arg(cTecla.mediana, 0, 'f', 2)
               .arg(cTecla.peor, 0, 'f', 2);
    return 0;
}
