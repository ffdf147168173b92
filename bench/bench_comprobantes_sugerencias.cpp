// The description suggestions of a voucher line over 2,000 loaded voucher
// rows (five item lines each, 1,500 distinct texts): the ranked list built
// once for the line's context, then each keystroke of a typed word filtered
// against it.
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "bench_cifras.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTextStream>

namespace {

constexpr int kComprobantes = 2000;

QList<QJsonObject> comprobantes()
{
    QList<QJsonObject> out;
    for (int c = 1; c <= kComprobantes; ++c) {
        QJsonArray items;
        for (int k = 0; k < 5; ++k)
            items.append(QJsonObject{{"descripcion", QStringLiteral("Petróleo diésel B5 ruta %1 tramo %2").arg((c * 7 + k) % 300).arg(k)}});
        out.append(QJsonObject{{"id_comprobante", c},
                               {"id_economico", 5},
                               {"id_pago", c % 40},
                               {"tercero_doc_snapshot", QStringLiteral("20%1").arg(100000000 + c % 25)},
                               {"items", items}});
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    GastoPendiente g;
    g.idGasto = 1;
    g.idEconomico = 5;
    g.idPagoReferenciaComprobantes = 7;
    NuevoComprobanteEntrada e;
    e.gastosIniciales = {g};
    NuevoComprobanteSheetState s({}, e);
    s.setGastoPrincipal(g);
    s.setListasCargadas({g}, {}, comprobantes());
    QTextStream out(stdout);
    const BenchCifra contexto = benchMedir(5, false, [&](int) {
        // A new context each run: the counters are built again.
        s.setListasCargadas({g}, {}, comprobantes());
        s.opcionesDescripcionFiltradasParaLinea(0, QString());
    });
    const QString palabra = QStringLiteral("petróleo diésel b5 ruta 12");
    const BenchCifra tecla = benchMedir(palabra.size(), false, [&](int i) {
        s.opcionesDescripcionFiltradasParaLinea(0, palabra.left(i + 1));
    });
    out << "sugerencias: contexto nuevo mediana " << contexto.mediana << " ms (peor " << contexto.peor
        << "), por tecla mediana " << tecla.mediana << " ms (peor " << tecla.peor << ")\n";
    return 0;
}
