#pragma once

#include "core/api/issue_once.h"
#include "core/api/ordered_json.h"
#include "features/modules/facturacion/cotizaciones/repositories/cotizaciones_facturacion_repository.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

enum class CotizacionConversionTipo
{
    factura,
    boleta,
};

// The fixed body of each choice; the voucher is created without sending it to SUNAT.
OrderedJsonObject cotizacionConversionBody(CotizacionConversionTipo tipo);

struct CotizacionConversionRespuesta
{
    bool exito = false;
    // The toast's text.
    QString texto;
};

// Only "success" true in the upstream answer counts as converted here.
CotizacionConversionRespuesta leerRespuestaConversion(const QJsonObject &reply);

// A conversion the service has: its words, and the quote's detail when a
// look-up read it converted.
struct CotizacionConvertida
{
    QString texto;
    std::optional<QJsonObject> detalle;
};

IssueWords palabrasConversion();
// Whether a quote's detail says it was converted: its state, or the voucher it carries.
bool cotizacionDetalleConvertida(const QJsonObject &detalle);

// The login's running quote conversions. A conversion creates a voucher and
// outlives the sheet that asked for it, so it is held here per quote id: while
// one runs no second one starts for that quote. It goes on the issue-once
// routine with the quote's detail as what is looked at (found when the detail
// reads converted). After any outcome but an answered success the detail
// read again is handed on (detalleReleido) and the conversion stays
// unoffered until such a read answered; the detail's own
// `puede_convertirse` then decides.
class CotizacionConversiones : public QObject
{
    Q_OBJECT

public:
    explicit CotizacionConversiones(CotizacionesFacturacionRepository &repository, QObject *parent = nullptr);

    bool enCurso(qint64 cotizacionId) const { return m_enCurso.contains(cotizacionId); }
    bool lecturaPendiente(qint64 cotizacionId) const { return m_pendientes.contains(cotizacionId); }
    bool puedeOfrecer(qint64 cotizacionId) const { return !enCurso(cotizacionId) && !lecturaPendiente(cotizacionId); }

    // None when one already runs for the quote. A failed detail read before
    // the send sends nothing and is thrown; the outcome is typed otherwise.
    // `comprobando` is told when the answer was lost and the look-up starts.
    QCoro::Task<std::optional<IssueResult<CotizacionConvertida>>>
    convertir(qint64 cotizacionId, OrderedJsonObject body, std::function<void(const QString &)> comprobando = {});
    // Reads the detail again ("Comprobar de nuevo" after an unknown
    // conversion); a success clears the pending read and is handed on.
    // Fails as the detail read does, keeping the conversion unoffered.
    QCoro::Task<QJsonObject> releerDetalle(qint64 cotizacionId);

signals:
    void changed();
    // The quote's detail as the service said it after a conversion that did not answer a success.
    void detalleReleido(qint64 cotizacionId, const QJsonObject &detalle);

private:
    void pedirLectura(qint64 cotizacionId);
    void tomarDetalle(qint64 cotizacionId, const QJsonObject &detalle);

    CotizacionesFacturacionRepository &m_repository;
    QSet<qint64> m_enCurso;
    QSet<qint64> m_pendientes;
};
