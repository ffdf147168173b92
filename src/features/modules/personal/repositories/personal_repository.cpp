/*
 * Awaits the reconciliation and reads it into its record; an exception from either step reaches
 * the caller.
 */
#include "features/modules/personal/repositories/personal_repository.h"

QCoro::Task<CompensacionConciliacion> PersonalRepository::getConciliacion(QString periodo)
{
    QCoro::Task<QJsonObject> asking = m_api.getConciliacion(std::move(periodo));
    const QJsonObject answer = co_await std::move(asking);
    co_return CompensacionConciliacion::fromJson(answer);
}
