#pragma once

#include "features/modules/facturacion/forms/guia_remitente_emitir_state.h"

#include <QDate>
#include <QMetaType>
#include <functional>

// What the guide-form tests share.
namespace guia_test {

// A table column that prepares a form state before the check under test.
using Preparar = std::function<void(GuiaRemitenteEmitirSheetState &)>;


inline const QString kRucEmpresa = QStringLiteral("20100070970");

// A shipper's guide that passes the emission and route steps: the company,
// series, dates, consignee, weight, route and one goods line. The transport
// is the caller's.
inline void completarRemitente(GuiaRemitenteEmitirSheetState &s)
{
    s.empresaRuc = kRucEmpresa;
    s.empresaNombre = QStringLiteral("Transportes Sur SAC");
    s.serie = QStringLiteral("T001");
    s.fechaEmision = QDate(2026, 3, 1);
    s.fechaTraslado = QDate(2026, 3, 1);
    s.fechaEntregaBienes = QDate(2026, 3, 2);
    s.destinatario().aplicarValores(QStringLiteral("6"), QStringLiteral("20512345678"), QStringLiteral(" Cliente SAC "),
                                    true);
    s.peso = QStringLiteral("12,5");
    s.partidaPick = UbigeoPick(QStringLiteral("LIMA"), QStringLiteral("LIMA"), QStringLiteral("LIMA"), QString(), 1);
    s.llegadaPick = UbigeoPick(QStringLiteral("ICA"), QStringLiteral("ICA"), QStringLiteral("ICA"), QString(), 2);
    s.partidaUbigeo = QStringLiteral("150101");
    s.llegadaUbigeo = QStringLiteral("110101");
    s.partidaDireccion = QStringLiteral("Av. Grau 1 ");
    s.llegadaDireccion = QStringLiteral("Calle Lima 2");
    s.lineas.setDescripcion(0, QStringLiteral("Cemento"));
    s.lineas.setCantidad(0, QStringLiteral("10"));
}

// The same with the own fleet's vehicle 5 and driver 7.
inline void completarRemitentePrivado(GuiaRemitenteEmitirSheetState &s)
{
    completarRemitente(s);
    s.logistica.idVehiculo = 5;
    s.logistica.idConductor = 7;
}

} // namespace guia_test

Q_DECLARE_METATYPE(guia_test::Preparar)
