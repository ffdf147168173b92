#pragma once

#include "features/modules/facturacion/guias/forms/guia_remitente_emitir_state.h"

#include <QByteArray>
#include <QDate>
#include <QMetaType>
#include <functional>

// What the guide-form tests share.
namespace guia_test {

// A table column that prepares a form state before the check under test.
using Preparar = std::function<void(GuiaRemitenteEmitirSheetState &)>;


inline const QString kRucEmpresa = QStringLiteral("20100070970");

// The body of a public transport with the carrier, its typed vehicle and
// driver and a scheduled transshipment, over the data of completarRemitente.
inline const QByteArray kCuerpoPublicoTipeado =
    "{\"tipo_documento\":\"09\",\"serie\":\"T001\",\"fecha_emision\":\"2026-03-01\",\"fecha_traslado\":\"2026-03-01\","
    "\"cod_traslado\":\"01\",\"mod_traslado\":\"01\",\"peso_total\":12.5,\"und_peso_total\":\"KGM\","
    "\"destinatario\":{\"tipo_doc\":\"6\",\"num_doc\":\"20512345678\",\"razon_social\":\"Cliente SAC\"},"
    "\"partida_ubigeo\":\"150101\",\"partida_direccion\":\"Av. Grau 1\",\"llegada_ubigeo\":\"110101\","
    "\"llegada_direccion\":\"Calle Lima 2\","
    "\"items\":[{\"descripcion\":\"Cemento\",\"cantidad\":10,\"unidad\":\"NIU\"}],\"enviar_automatico\":true,"
    "\"indicadores\":[\"SUNAT_Envio_IndicadorTransbordoProgramado\","
    "\"SUNAT_Envio_IndicadorVehiculoConductoresTransp\"],\"fecha_entrega_bienes\":\"2026-03-02\","
    "\"transportista\":{\"tipo_doc\":\"6\",\"num_doc\":\"20600000001\",\"razon_social\":\"Trans SAC\","
    "\"nro_mtc\":\"MTC-1\"},\"vehiculo\":{\"placa\":\"ABC123\"},\"conductor\":{\"tipo_doc\":\"1\","
    "\"num_doc\":\"12345678\",\"tipo\":\"Principal\",\"nombres\":\"Juan\",\"apellidos\":\"Pérez\","
    "\"licencia\":\"Q12345678\"}}";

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
