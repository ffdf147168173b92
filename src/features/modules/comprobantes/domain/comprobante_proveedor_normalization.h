#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// How a supplier is recognised across vouchers, purchase-register rows and
// the supplier cards: the RUC as its 11 digits, the name blank-collapsed
// and upper-cased, "—" for a supplier that cannot be named.

// The 11 digits (0-9) of the text, or empty when there are not exactly 11.
QString normalizarRucPeru11Digits(const QString &texto);
QString normalizarRazonSocialProveedor(const QString &texto);
// From `tercero_doc_snapshot`, `match_libro_ruc_proveedor`, then
// `meta_json.match_libro.ruc_proveedor`.
std::optional<QString> rucProveedorDesdeComprobanteMap(const QJsonObject &comprobante);
bool rucLibroSireCoincide(const QString &a, const QString &b);
QString etiquetaProveedorDesdeFilaLibroSire(const QJsonObject &fila);
QString etiquetaProveedorDesdeComprobanteMap(const QJsonObject &comprobante);
// "ruc:<11 digits>", "nom:<name>" or "sin".
QString claveKpiProveedor(const QString &nombre, const QString &ruc);
QString claveKpiProveedorDesdeComprobanteMap(const QJsonObject &comprobante);
// The longest real label paired with `clave`, else the key's own text.
QString etiquetaKpiProveedorDesdeClave(const QString &clave, const QStringList &claves, const QStringList &etiquetas);
