#pragma once

#include "core/api/api_client.h"
#include "features/modules/reportes/models/cuentas_reporte.h"
#include "features/modules/reportes/models/devolucion_isc_reporte.h"
#include "features/modules/reportes/models/subsidio_diesel_reporte.h"
#include "features/modules/reportes/models/subsidio_grifo.h"
#include "features/modules/reportes/models/trazabilidad_reporte.h"

#include <QByteArray>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// Each call's whole deadline; tests shorten them.
struct ReportesApiTiempos
{
    // The three reports and the two subsidy queries.
    std::chrono::milliseconds reportes{45000};
    std::chrono::milliseconds devolucionIsc{60000};
    std::chrono::milliseconds crearGrifo{20000};
    std::chrono::milliseconds plantillaAtu{90000};
    // The column preferences have no limit of their own: the standing one.
    std::chrono::milliseconds preferencias{60000};
};

// The reports client, under "/api/auth" (not doubled when the base URL ends
// with it). One per login, no state besides its construction values. Any
// status below 400 is success; a failure says "<prefix> (<status>)" and ": "
// with the answer's detail when it has one; a time-out or a lost connection
// is worded in Spanish, never in Qt's words; an answer that is not the JSON
// the report promises fails naming the report. Every call writes its own
// query and body.
class ReportesApi : public ApiClient
{
public:
    ReportesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, ReportesApiTiempos tiempos = {});

    // `meses` ("YYYY-MM") go sorted, once each, as the first parameter; none when empty.
    QCoro::Task<TrazabilidadServiciosResponse> getTrazabilidadServicios(QStringList meses, QStringList bloques);
    QCoro::Task<TrazabilidadEventualesResponse> getTrazabilidadEventuales(std::optional<QString> ambito,
                                                                          QStringList meses);
    QCoro::Task<ReporteCuentasResponse> getReporteCuentas(QString lado, QStringList meses);

    // The stored selection of each report ("bloques_activos"), as texts in the order received.
    QCoro::Task<QStringList> getBloquesServiciosPrefs();
    QCoro::Task<QStringList> getBloquesEventualesPrefs();
    QCoro::Task<QStringList> getBloquesCuentasPrefs();
    QCoro::Task<QStringList> saveBloquesServiciosPrefs(QStringList bloques);
    QCoro::Task<QStringList> saveBloquesEventualesPrefs(QStringList bloques);
    QCoro::Task<QStringList> saveBloquesCuentasPrefs(QStringList bloques);

    QCoro::Task<ReporteDevolucionIscResponse> getReporteDevolucionIsc(QString trimestre);
    QCoro::Task<ReporteSubsidioDieselResponse> getReporteSubsidioS4();
    QCoro::Task<SubsidioGrifosPendientesResponse> getGrifosPendientesSubsidioS4();
    // The one create: sent once; a refusal (a 4xx, a 2xx whose `ok`, `exito`,
    // `success` or `estado` is false) carries the service's words, or "No se
    // pudo guardar el grifo"; a 2xx without a `data` object is a lost answer
    // (DecodeException). Run it through crearGrifoSubsidioUnaVez.
    QCoro::Task<SubsidioGrifo> crearGrifoSubsidioS4(QString rucGrifo, QString direccion, qint64 idUbigeo);
    // The service's spreadsheet, as sent (no Content-Type asked, nothing decoded).
    QCoro::Task<QByteArray> downloadPlantillaAtuSubsidioS4();

    const ReportesApiTiempos &tiempos() const { return m_tiempos; }

    // A failed answer's detail: a JSON `detail` that is not null, whole (a
    // text as it is, anything else as compact JSON); else the trimmed body,
    // cut after 180 UTF-16 units with "…" (never inside a surrogate pair);
    // none for an empty body.
    static std::optional<QString> detailFromBody(const QByteArray &body);

    bool isSuccessStatus(int status) const override { return status < 400; }

private:
    struct Pedido;
    QCoro::Task<HttpResponse> pedir(Pedido pedido);
    // The answer read as R by its JSON constructor; `nombre` names it in a failure.
    template<typename R>
    QCoro::Task<R> pedirRegistro(Pedido pedido, QString nombre);
    QCoro::Task<QStringList> preferencias(QString scope);
    QCoro::Task<QStringList> guardarPreferencias(QString scope, QStringList bloques);

    ReportesApiTiempos m_tiempos;
};
