#pragma once

#include "core/formatting/decimal.h"
#include "features/general/facet_engine.h"

#include <QString>

#include <optional>

// What a listing row's state and scope chips say, without widgets: the view
// draws them from these values.
namespace comprobantes_fila_estado {

// The chip's colour: a fixed one, or a role the theme resolves.
enum class Tono { pendienteTema, neutroTablaTema, errorTema, pizarra, cielo, verde, celeste, violeta };
// The fixed colour, none for the theme's roles.
std::optional<facets::Argb> argbFijo(Tono tono);

enum class EstiloIcono { rounded, outlined };

// Which of the thirteen presentations a row got.
enum class Caso {
    porDefinir = 1,
    exento,
    cerradoExcepcion,
    cerradoSinSaldo,
    confirmadoEnFirme,
    borrador,
    anulado,
    otroEstado,
    sinRendido,
    rendidoNoCuadra,
    rendidoCuadra,
    borradorConSaldo,
    borradorCompleto,
};

struct Presentacion
{
    Caso caso = Caso::porDefinir;
    QString etiqueta;
    QString icono;
    EstiloIcono estiloIcono = EstiloIcono::rounded;
    Tono tono = Tono::pendienteTema;
    QString ayuda;
    bool operator==(const Presentacion &) const = default;
};

Presentacion presentacion(Caso caso, const QString &estadoComprobante = QString());
// Paid and justified: nothing justified (0.50 or less), not yet matching,
// or matching within a cent.
Presentacion desdeRendicionMontos(Decimal pagado, Decimal rendido);
// With a draft voucher on the line: complete only above 0.50 paid.
Presentacion borradorConMontos(Decimal pagado, Decimal rendido);

// The outstanding amount of a table cell; `sinSaldo` reads "—".
struct PorRendirCelda
{
    bool sinSaldo = true;
    Decimal monto;
    bool operator==(const PorRendirCelda &) const = default;
};

struct ChipAmbito
{
    QString etiqueta;
    QString icono;
    EstiloIcono estiloIcono = EstiloIcono::rounded;
    Tono tono = Tono::cielo;
    QString ayuda;
    bool operator==(const ChipAmbito &) const = default;
};

} // namespace comprobantes_fila_estado
