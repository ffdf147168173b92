#pragma once

#include "core/api/api_client.h"
#include "core/api/paged_list.h"
#include "features/modules/servicios/models/servicio.h"
#include "features/operador/models/inicio_operador.h"

#include <QDate>
#include <QJsonObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <optional>

using MesesOperador = std::optional<QStringList>;

// The operator app's read-only client: the driver's trips, their windows and
// weights, the executing units' names and six months of fuel. No driver id is
// sent: the service scopes every answer by the token. Each screen that needs
// it makes its own instance.
class OperadorViajesApi : public ApiClient
{
public:
    static constexpr int kPageSize = 100;
    // The expenses endpoint has no paging: one month is at most this many rows.
    static constexpr int kGastosLimite = 1000;

    OperadorViajesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                      std::chrono::milliseconds deadline = std::chrono::seconds(25));

    QCoro::Task<InicioOperador> cargarInicio(MesesOperador meses);
    QCoro::Task<CombustibleInicio> cargarCombustible(QString mesAncla);
    QCoro::Task<QList<Servicio>> serviciosDeMeses(MesesOperador meses);
    // Never fails: a failure gives an empty map.
    QCoro::Task<QHash<qint64, QString>> nombres();

    QString statusMessage(int status, const QByteArray &body) const override;

private:
    struct ResumenServicios
    {
        QSet<QString> meses;
        QHash<qint64, Decimal> pesos;
    };

    CallOptions options() const;
    QCoro::Task<QJsonObject> get(QString path, url_rules::QueryItems query);
    QCoro::Task<QJsonValue> getAny(url_rules::QueryItems query);
    // Every row of a paged register, read to its end.
    QCoro::Task<QList<QJsonObject>> todasLasFilas(QString path, bool includeInactive, QString idKey,
                                                  QString failureText);
    QCoro::Task<QList<QJsonObject>> filasServicios();
    QCoro::Task<ResumenServicios> resumenServicios();
    QCoro::Task<QList<ProductividadVentana>> ventanas(QStringList meses);
    QCoro::Task<QHash<qint64, QString>> genericasEconomico();
    QCoro::Task<QHash<QString, QSet<qint64>>> idsServicioPorMes(QStringList meses);

    std::chrono::milliseconds m_deadline;
};

// Rules of the client, pure and tested by tables.
namespace operador_viajes {

// One page of a paged register: `items` a list of objects (missing or null:
// empty), `total` a number (missing or null: none); anything else throws.
ListPage<QJsonObject> leerPagina(const QJsonObject &answer);
// The rows of an expenses answer: a bare list or an object's `items`; rows
// that are not objects are skipped, any other shape gives none.
QList<QJsonObject> filas(const QJsonValue &answer);
// The six months ending at `ancla` ("YYYY-MM"), oldest first; a missing or
// out-of-range part takes `hoy`'s.
QStringList seisMesesHasta(const QString &ancla, const QDate &hoy);
bool esCombustible(const QJsonObject &row, const QHash<qint64, QString> &genericas);
std::optional<qint64> entero(const QJsonValue &v);
std::optional<Decimal> num(const QJsonValue &v);
// "YYYY-MM" of a trip's `fecha_servicio` text, when it has 7 characters or more.
std::optional<QString> mesDeFecha(const QJsonValue &fecha);

} // namespace operador_viajes
