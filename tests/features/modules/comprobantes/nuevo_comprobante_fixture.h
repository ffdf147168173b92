#pragma once

#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "fiscal_fixtures.h"

#include <memory>

// A voucher sheet's state built from the service's JSON, for the tests of
// the balance rules and of the views that show them.
namespace nuevo_comprobante_fixture {

using namespace fiscal_fixtures;

inline Decimal dec(const QString &texto)
{
    return Decimal::fromString(texto).value();
}

// One sheet as the listing opens it: the expenses in selection order (the
// first is the principal one), the payments and vouchers as loaded, the
// typed total and the item lines ("40@1" is a line of 40.00 for expense 1;
// "40" a line without expense; the last one is the balance line).
struct Hoja
{
    QByteArray gastos = "[]";
    QByteArray pagos = "[]";
    // The listing's voucher rows, then those the sheet loaded.
    QByteArray comprobantes = "[]";
    QByteArray existentes = "[]";
    std::optional<qint64> pagoSel;
    std::optional<qint64> borrador;
    QByteArray inicial;
    QString total;
    QString lineas;
    QString tipo;
    bool retencionRh = false;

    std::unique_ptr<NuevoComprobanteSheetState> crear() const
    {
        NuevoComprobanteEntrada e;
        const QList<GastoPendiente> sel = fiscal_fixtures::gastos(gastos);
        e.gastosIniciales = sel;
        e.comprobantes = objetos(comprobantes);
        e.comprobanteBorradorId = borrador;
        if (!inicial.isEmpty())
            e.comprobanteInicial = objeto(inicial);
        auto s = std::make_unique<NuevoComprobanteSheetState>(NuevoComprobanteDependencias{}, e);
        const QList<Pago> lista = fiscal_fixtures::pagos(pagos);
        s->setListasCargadas(sel, lista, objetos(existentes));
        for (const Pago &p : lista) {
            if (p.idPago == pagoSel)
                s->setPagoSel(p);
        }
        if (!sel.isEmpty()) {
            s->setGastoPrincipal(sel.first());
            QList<qint64> otros;
            for (int i = 1; i < sel.size(); ++i)
                otros.append(sel[i].idGasto);
            s->setGastosRelacionadosIds(otros);
        }
        if (!tipo.isEmpty())
            s->setTipo(tipo);
        s->setAplicaRetencionRh(retencionRh);
        s->setTotalTexto(total);
        QList<NuevoComprobanteLinea> detalle;
        for (const QString &l : lineas.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList partes = l.split(QLatin1Char('@'));
            NuevoComprobanteLinea linea =
                NuevoComprobanteLinea::con(QStringLiteral("Ítem"), Decimal::fromInteger(1), dec(partes[0]));
            if (partes.size() > 1)
                linea.idGasto = partes[1].toLongLong();
            detalle.append(linea);
        }
        s->setDetalleTalCual(detalle);
        return s;
    }
};

} // namespace nuevo_comprobante_fixture
