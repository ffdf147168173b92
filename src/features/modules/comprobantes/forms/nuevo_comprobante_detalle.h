#pragma once

#include "core/formatting/decimal.h"

#include <QList>
#include <QString>

#include <optional>

// One item line of the voucher sheet as typed: the three texts stay as the
// user wrote them; the numbers are read from them on every use.
struct NuevoComprobanteLinea
{
    QString descripcion;
    // Three decimals when the sheet writes it; read by parseCantidad.
    QString cantidadTexto;
    // Two decimals when the sheet writes it, empty for none; read by parseMonto.
    QString unitarioTexto;
    std::optional<qint64> idGasto;
    std::optional<qint64> idEconomico;
    std::optional<QString> economicoGrupo;
    std::optional<QString> economicoGenerica;
    std::optional<QString> economicoEspecifica;
    std::optional<QString> economicoAmbito;
    // Tells lines apart while the list changes (a late edit of a removed line
    // finds nothing).
    quint64 uid = 0;

    // (descripcion, cantidad, unitario): the quantity with three decimals, the
    // unit price with two when above 0, else empty.
    static NuevoComprobanteLinea con(const QString &descripcion, Decimal cantidad, Decimal unitario);

    // An unreadable or blank text counts 0.
    Decimal cantidad() const;
    Decimal unitario() const;
    // Whether the typed texts can be read (blank counts as readable).
    bool cantidadLegible() const;
    bool unitarioLegible() const;
    // quantity × unit price to cents, then normalised to the fiscal cent.
    Decimal importeLinea() const;
    // "Genérica · Específica", one of them, else the group, else empty.
    QString etiquetaClasificador() const;
};

namespace nuevo_comprobante_numeros {

inline constexpr Decimal kCentimo = Decimal::fromUnits(100);
inline constexpr Decimal kMilesimo = Decimal::fromUnits(10);
// What the items may differ from the total and still balance.
inline constexpr Decimal kTolerancia = Decimal::fromUnits(200);
inline constexpr Decimal kCincuentaCentimos = Decimal::fromUnits(5000);

// An amount counts when above one cent.
inline bool montoCuenta(Decimal x)
{
    return x > kCentimo;
}
// Indices ordered by amount, largest first; equal amounts keep their order.
QList<int> ordenDescendenteEstable(const QList<Decimal> &montos);

// Half away from zero.
Decimal redondearMilesimo(Decimal x);
// The exact product rounded once to cents.
Decimal productoACentimos(Decimal a, Decimal b);
QString textoCantidad(Decimal q);
// Empty when not above 0.
QString textoUnitario(Decimal u);
// parseMonto; an unreadable text counts 0.
Decimal leerMonto(const QString &texto);

} // namespace nuevo_comprobante_numeros
