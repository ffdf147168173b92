#pragma once

#include "core/api/issue_once.h"
#include "core/formatting/decimal.h"
#include "features/modules/facturacion/cotizaciones/models/cotizacion_formulario.h"
#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class CotizacionesFacturacionRepository;

// What a quote create carries that a listed quote must match.
struct CotizacionEnviada
{
    QString numDoc;
    QString moneda;
    QString fechaEmision; // "yyyy-MM-dd"
    Decimal total;

    // Read from the editor's values; the total is the editor's own estimate.
    static CotizacionEnviada deFormulario(const CotizacionFormulario &form, Decimal total);
};

IssueWords palabrasCotizacion();

// The quote in `ahora` that `antes` did not list and matches the send: the
// client's document, the currency, the issue day and the total (to the
// cent). Two such quotes cannot be told apart.
IssueMatch<CotizacionResumen> cotizacionNueva(const CotizacionEnviada &enviada, const QList<CotizacionResumen> &antes,
                                              const QList<CotizacionResumen> &ahora);

// Creates the quote once on the issue-once routine: the quotes listed just
// before, the create, and after a lost answer the list read again.
QCoro::Task<IssueResult<CotizacionResumen>> crearCotizacionUnaVez(const QObject *dueno, CotizacionesFacturacionRepository &repositorio,
                                                                 CotizacionFormulario form, CotizacionEnviada enviada,
                                                                 std::function<void(const QString &)> comprobando = {});
