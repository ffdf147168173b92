#pragma once

#include "core/api/ordered_json.h"
#include "features/modules/facturacion/repositories/facturacion_repository.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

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

// The login's running quote conversions. A conversion creates a voucher and
// outlives the sheet that asked for it, so it is held here per quote id: while
// one runs no second one starts for that quote, and after any outcome but a
// success the quote's detail must be read again (its state decides) before
// the conversion is offered again.
class CotizacionConversiones : public QObject
{
    Q_OBJECT

public:
    explicit CotizacionConversiones(FacturacionRepository &repository, QObject *parent = nullptr);

    bool enCurso(qint64 cotizacionId) const { return m_enCurso.contains(cotizacionId); }
    bool lecturaPendiente(qint64 cotizacionId) const { return m_pendientes.contains(cotizacionId); }
    bool puedeOfrecer(qint64 cotizacionId) const { return !enCurso(cotizacionId) && !lecturaPendiente(cotizacionId); }

    // None when one already runs for the quote. A failed call (time-out, lost
    // answer) is rethrown after the detail read has been started.
    QCoro::Task<std::optional<CotizacionConversionRespuesta>> convertir(qint64 cotizacionId, OrderedJsonObject body);
    // Reads the detail again; a success clears the pending read. Fails as
    // the detail read does, keeping the conversion unoffered.
    QCoro::Task<QJsonObject> releerDetalle(qint64 cotizacionId);

signals:
    void changed();

private:
    void pedirLectura(qint64 cotizacionId);

    FacturacionRepository &m_repository;
    QSet<qint64> m_enCurso;
    QSet<qint64> m_pendientes;
};
