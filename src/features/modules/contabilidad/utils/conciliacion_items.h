#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Rules over the items of a saved reconciliation (one JSON object per
// voucher, classified by `estado_match`): suggestion, motive, action,
// summary buckets and the filtered view the summary counts.

bool esNotaCreditoConciliacion(const QJsonObject &item);
std::optional<QJsonObject> payloadConciliacionItem(const QJsonObject &item);
bool itemConciliacionJustificadoMutuamente(const QJsonObject &item);
bool itemConciliacionCompensadoNc(const QJsonObject &item);

// "Todo Ok", "Creditado", "Agregar a SIRE", "Falta registrar",
// "Corregir en SIRE", or "—" for a state outside those.
QString sugerenciaContableDesdeEstado(const QString &estadoMatch);
// The suggestion of an item: "Creditado" whenever it was offset by a note.
QString sugerenciaConciliacionItem(const QJsonObject &item);
QString motivoConciliacionItem(const QJsonObject &item);

// The suggested action of a match state while the internal mode is on.
// Colours are 0xAARRGGBB.
struct ConciliacionAccion
{
    QString etiqueta;
    quint32 tono = 0;
    QString descripcion;
    quint32 fondo = 0;
};
ConciliacionAccion accionDesdeEstadoMatch(const QString &estadoMatch, bool esComprasConInterna);

// The summary buckets, in this order.
enum class ConciliacionBucket { ok, porAgregar, porCorregir, porRevisar };
// The key the summary reads of an item: its bucket, none for "—".
std::optional<ConciliacionBucket> bucketConciliacionItem(const QJsonObject &item);
QString claveBucket(ConciliacionBucket bucket); // "ok", "porAgregar", …

struct ConciliacionBuckets
{
    int ok = 0;
    int porAgregar = 0;
    int porCorregir = 0;
    int porRevisar = 0;
    int de(ConciliacionBucket bucket) const;
    friend bool operator==(const ConciliacionBuckets &, const ConciliacionBuckets &) = default;
};
ConciliacionBuckets bucketsDesdeItems(const QList<QJsonObject> &items);

// The filters of the results table over the current book's items.
struct ConciliacionFiltro
{
    std::optional<QString> estadoMatchFiltro; // a suggestion text
    std::optional<int> diaMesFiltro;
    QString busqueda;
    int limitFilas = 0; // below 1: no limit
};
// Suggestion, day, search, then the row limit.
QList<QJsonObject> itemsConciliacionFiltrados(const QList<QJsonObject> &items, const ConciliacionFiltro &filtro);
// The buckets of what the table shows: after the three filters and the row limit.
ConciliacionBuckets bucketsFiltrados(const QList<QJsonObject> &items, const ConciliacionFiltro &filtro);

// An ISO date-time as local "YYYY-MM-DD HH:mm"; blank gives "—"; any other
// text comes back trimmed.
QString formatearFechaUi(const std::optional<QString> &texto);
// The date of a SIRE operation record: SUNAT's load date in its ticket
// detail or payload, else its `created_at`, through formatearFechaUi.
QString fechaOperacionParaUi(const std::optional<QJsonObject> &operacion);
