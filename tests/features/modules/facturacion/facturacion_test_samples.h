#pragma once

#include <QByteArray>

// Records several billing tests write the same way.
namespace facturacion_test_samples {

// San Isidro (Lima) as the place look-up by id answers it, as the look-up by
// code wraps it, and the resolver's answer that points at it.
inline const QByteArray kUbigeoSanIsidro = "{\"id_ubigeo\":1231,\"codigo_ubigeo\":\"150131\",\"departamento\":\"LIMA\","
                                           "\"provincia\":\"LIMA\",\"distrito\":\"SAN ISIDRO\"}";
inline const QByteArray kUbigeoSanIsidroPorCodigo = "{\"data\":{\"id_ubigeo\":1231,\"codigo_ubigeo\":\"150131\","
                                                    "\"departamento\":\"LIMA\",\"provincia\":\"LIMA\",\"distrito\":\"SAN ISIDRO\"}}";
inline const QByteArray kUbigeoSanIsidroResuelto = "{\"ok\":true,\"id_ubigeo\":\"1231\"}";

// The issuing company of the guides' tests.
inline const QByteArray kEmpresaTransportesSur =
    "{\"data\":{\"ruc\":\"20100070970\",\"razon_social\":\"Transportes Sur SAC\"}}";

// The company's active driver.
inline const QByteArray kConductorAnaMaria = "{\"id_conductor\":7,\"dni_conductor\":\"44556677\",\"nombre_conductor\":"
                                             "\"Ana María Pérez Ruiz\",\"licencia_conductor\":\"Q44556677\",\"es_activo\":true}";

// A client no longer active.
inline const QByteArray kClienteDeBaja =
    "{\"id_cliente\":9,\"ruc_cliente\":\"20999999999\",\"razon_social\":\"Baja SAC\",\"es_activo\":false}";

// The service's answer when it registers a sender's guide.
inline const QByteArray kGuiaRemitenteCreada = "{\"ok\":true,\"data\":{\"id\":42,\"numero_completo\":\"T001-00000042\"}}";

} // namespace facturacion_test_samples
