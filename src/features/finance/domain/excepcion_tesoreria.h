#pragma once

#include "core/formatting/decimal.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Where a treasury operation is closed "por excepción"; it picks the texts.
enum class ExcepcionSheetContexto { pagos, comprobantes, cobros };

enum class ExcepcionTesoreriaTipoDesfase {
    abonoMayor, // more was applied than committed
    abonoMenor, // less was applied than committed
};

// One mismatched expense, as the caller found it.
struct ExcepcionTesoreriaLinea
{
    ExcepcionTesoreriaTipoDesfase tipo = ExcepcionTesoreriaTipoDesfase::abonoMenor;
    Decimal montoComprometido;
    Decimal montoAbonado;
    QString descripcion;
    QString moneda;
};

struct ExcepcionTesoreriaResumen
{
    QList<ExcepcionTesoreriaLinea> lineas;

    bool tieneAbonoMayor() const;
    bool tieneAbonoMenor() const;
    // The same payment paid more on some expenses and less on others.
    bool esRedistribucion() const { return tieneAbonoMayor() && tieneAbonoMenor(); }
};

// What the confirmation says and what it returns as the closing's reason.
struct ExcepcionSheetTextos
{
    QString titulo;
    QString cuerpo;
    QString confirmar;
    QString motivo;
};

// The summary picks the texts only for `pagos`; `cobroEsExceso` is read only for `cobros`.
ExcepcionSheetTextos excepcionSheetTextos(ExcepcionSheetContexto contexto, bool cobroEsExceso,
                                          const std::optional<ExcepcionTesoreriaResumen> &tesoreria);

// One detail paragraph: description and kind, a line break, then the
// committed and applied amounts in the line's own currency and the signed
// difference. The sign comes from the kind, never from the numbers.
QString excepcionTesoreriaDetalle(const ExcepcionTesoreriaLinea &linea);
// The paragraphs of every line of the summary, in its order; none without one.
QStringList excepcionTesoreriaDetalles(const std::optional<ExcepcionTesoreriaResumen> &tesoreria);
