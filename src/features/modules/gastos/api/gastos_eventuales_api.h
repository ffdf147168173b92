#pragma once

#include "core/api/api_client.h"
#include "core/api/token_wait.h"
#include "core/formatting/decimal.h"
#include "features/modules/gastos/models/gasto_admin_presupuesto_linea.h"
#include "features/modules/gastos/models/gasto_eventual.h"
#include "features/modules/gastos/models/gasto_recurrente_item.h"
#include "features/modules/servicios/api/servicios_api_gastos.h"

#include <QStringList>

#include <chrono>
#include <optional>

// The client's limits; tests shorten them.
struct GastosEventualesApiTimes
{
    std::chrono::milliseconds tokenRetryWait{250};
    std::chrono::milliseconds lists{20000};
    std::chrono::milliseconds writes{60000};
    std::chrono::milliseconds recurrentes{60000};
    std::chrono::milliseconds presupuesto{60000};
};

// Every eventual expense of a range, read page by page.
struct GastosEventualesLista
{
    QList<GastoEventual> items;
    // The service's count of the first page (the count read when it gave none).
    qint64 total = 0;
    int pages = 0;
    // The read stopped at the client's ceiling before the service's end.
    bool cortada = false;
};

// What a new or corrected draft sends: the typed values of the form.
struct GastoEventualEntrada
{
    std::optional<QString> descripcion;
    // "YYYY-MM-DD"; an update leaves it out when blank.
    QString fechaGasto;
    qint64 idEconomico = 0;
    std::optional<qint64> idEjecutora;
    Decimal monto;
};

// A create answered 2xx without a readable `id_gasto`: the draft may exist,
// so its outcome is unknown, like a lost answer (a DecodeException to the
// outcome rule). The text is the reply's.
class GastoSinIdException : public DecodeException
{
public:
    using DecodeException::DecodeException;
};

// The eventual expenses under "/api/auth/servicios/gastos-eventuales" and
// the recurring expenses of one service under "/api/auth/servicios/<id>/
// gastos-recurrentes" (gastos_recurrentes_api.cpp): the service routes them
// beside the services, so the base URL, the token wait
// (eight asks), the form-encoded queries and the error wording
// "<label> falló (<status>): <detail>" are the services client's.
class GastosEventualesApi : public ApiClient
{
public:
    using Times = GastosEventualesApiTimes;

    static constexpr int pageSize = 100;
    // The most rows a full read takes, whatever the service's total says.
    static constexpr qsizetype defaultMaxRows = 50000;

    GastosEventualesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, Times times = Times(),
                        qsizetype maxRows = defaultMaxRows);

    const Times &times() const { return m_times; }
    qsizetype maxRows() const { return m_maxRows; }
    using ApiClient::lifetime;

    // One page (from 1) of 100; the dates only when given and not empty.
    QCoro::Task<ServiciosMapPage> listGastosEventuales(std::optional<QString> fechaDesde,
                                                       std::optional<QString> fechaHasta, int page);
    // Every page up to the first page's `total`, a short or empty page, or
    // maxRows() (then `cortada`, the rows cut to it); each page under the list limit. A row that cannot be read
    // fails the whole list.
    QCoro::Task<GastosEventualesLista> listGastosEventualesTodos(std::optional<QString> fechaDesde,
                                                                 std::optional<QString> fechaHasta);
    // The new `id_gasto`; GastoSinIdException for a 2xx answer without it.
    QCoro::Task<qint64> crearGastoEventual(GastoEventualEntrada entrada);
    // `clearEjecutora` sends `id_ejecutora` null; otherwise the unit only when given.
    QCoro::Task<void> actualizarGastoEventual(qint64 idGasto, GastoEventualEntrada entrada, bool clearEjecutora = false);
    QCoro::Task<void> confirmarGastoEventual(qint64 idGasto);
    // Earlier descriptions of a concept, blanks collapsed, empty ones dropped.
    QCoro::Task<QStringList> listDescripcionesGastosEventuales(qint64 idEconomico);

    // ---- gastos_recurrentes_api.cpp, each under the `recurrentes` limit ----
    // The saved assignment, one element per element of `items` (none when
    // absent), each telling whether its `id_economico` was written 12.0.
    QCoro::Task<QList<GastoRecurrenteAsignado>> listGastosRecurrentes(qint64 idServicio);
    // The whole assignment (an empty list removes it); only amounts above 0 go.
    QCoro::Task<void> asignarGastosRecurrentes(qint64 idServicio, QList<GastoRecurrenteItem> items);
    QCoro::Task<void> confirmarGastosRecurrentes(qint64 idServicio);

    // ---- gastos_presupuesto_api.cpp, each under the `presupuesto` limit ----
    // The year's administrative budget; a line that does not read fails the load.
    QCoro::Task<QList<GastoAdminPresupuestoLinea>> listPresupuestoGastosAdmin(int anio);
    // Replaces the year's budget with `items`, in their order (none empties it).
    QCoro::Task<void> guardarPresupuestoGastosAdmin(int anio, QList<GastoAdminPresupuestoItem> items);

private:
    GastosEventualesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, Times times, qsizetype maxRows,
                        TokenWait wait);

    QCoro::Task<QJsonObject> objectCall(QByteArray method, QUrl url, std::optional<QByteArray> body, QString label,
                                        std::chrono::milliseconds limit);
    QCoro::Task<void> voidCall(QByteArray method, QUrl url, std::optional<QByteArray> body, QString label,
                               std::optional<std::chrono::milliseconds> limit = std::nullopt);
    QUrl gastosUrl(const QString &rest, const url_rules::QueryItems &query = {}) const;

    Times m_times;
    qsizetype m_maxRows;
    TokenWait m_tokenWait;
};
