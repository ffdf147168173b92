#pragma once

#include "core/api/api_client.h"
#include "features/modules/personal/models/personal_compensacion.h"

#include <QJsonObject>
#include <qcoro/qcorotask.h>

// The staff-compensation endpoints, under "/api/auth". Any status below 400
// is success (redirects stay within the origin, as for every client); a
// failure says "Error personal/<operation>: <status>". No limit of its own:
// the client's standing deadline bounds each call.
class PersonalApi : public ApiClient
{
public:
    using ApiClient::ApiClient;

    QCoro::Task<CompensacionPeriodoResponse> getCompensacionPeriodo(QString periodo);
    QCoro::Task<QJsonObject> getConciliacion(QString periodo);
    QCoro::Task<QJsonObject> getResumenRenta(int anio, int mesHasta);
    QCoro::Task<CompensacionServicio> getCompensacionServicio(qint64 idServicio);
    QCoro::Task<QJsonObject> postBackfill();

    bool isSuccessStatus(int status) const override { return status < 400; }

private:
    QCoro::Task<HttpResponse> pedir(QByteArray method, QString path, url_rules::QueryItems query, QString operacion);
};
