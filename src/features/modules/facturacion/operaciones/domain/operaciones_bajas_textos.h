#pragma once

#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QString>

#include <optional>

struct OperacionesBajaComprobante;

// The short eligibility text of a voucher row of the voids tab.
QString motivoElegibilidadTabla(const OperacionesBajaComprobante &fila);

// Whether SUNAT's description of a communication is worth showing as its answer.
bool operacionesSunatDescripcionEsUtil(const std::optional<QString> &descripcion, const QString &estado);

// The state shown on a voided-voucher card of a communication.
QString operacionesComunicacionEstadoChipBoleta(bool comunicacionAceptada, const std::optional<QString> &estadoComunicacion,
                                                const std::optional<QString> &estadoPropio);

// The one line of a voided-vouchers section that has no cards.
QString operacionesComprobantesAnuladosLinea(qint64 cantidad, bool cargando, const QString &textoVacio);

// The most a communication detail's scroll area may grow in an available
// height `alto`: clamp(alto − 28 − 88 with a footer, 160, 0.92 × alto). When
// 0.92 × alto is below 160 the upper bound wins, so the area never outgrows
// the sheet.
double operacionesComunicacionScrollMaximo(double alto, bool conPie);

// "F", "B", "NC", …; "?" without a type.
QString bajaDocTipoCodigoCorto(const std::optional<FactDocumentType> &tipo);

// "0 comprobantes", "1 comprobante", "3 comprobantes".
QString operacionesBajasCantidadComprobantes(qint64 cantidad);
