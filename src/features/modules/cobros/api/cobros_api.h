#pragma once

#include "core/api/api_client.h"
#include "core/api/ordered_json.h"
#include "features/modules/cobros/models/cobro.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// What a collections list asks for.
struct CobrosListQuery
{
    std::optional<qint64> idInstrumentoLibro;
    // Sent only without a ledger instrument.
    std::optional<qint64> idCuentaEmpresa;
    QString mes;
    int limit = 200;
    bool excluirFinanciero = false;
    bool soloFinanciero = false;
    bool mesPorFechaOperacion = false;
};

// A new collection as the service takes it; optional values are sent only when given.
struct CobroNuevo
{
    QDate fechaCobro;
    Decimal monto;
    QString moneda = QStringLiteral("PEN");
    QString metodo = QStringLiteral("transferencia");
    qint64 idInstrumentoLibro = 0;
    QString tipoCobro;
    std::optional<QString> origenCobro;
    std::optional<qint64> idBilletera;
    std::optional<QString> referencia;
    std::optional<QString> nombrePdfVoucher;
    std::optional<QString> cobroFileId;
    std::optional<QString> conceptoFinanciero;
    std::optional<QString> subtipoFinanciero;
    bool confirmarMontoAlto = false;
    std::optional<qint64> idEconomico;
    bool guardarBorrador = true;
};

// The receivables endpoints, always under "/api/auth".
class CobrosApi : public ApiClient
{
public:
    using ApiClient::ApiClient;

    QCoro::Task<QList<Cobro>> listCobros(CobrosListQuery query);

    // POST "/cobros/"; the reply's `data`. A treasury refusal (422 with an
    // object `detail`) is a TesoreriaApiException, any other refusal reads
    // "Error registrando cobro: <status> <body>".
    QCoro::Task<Cobro> crearCobro(CobroNuevo cobro);

    static url_rules::QueryItems listQuery(const CobrosListQuery &query);
    static OrderedJsonObject cobroBody(const CobroNuevo &cobro);
    // The reply's `items` (none: an empty list); an entry that does not read
    // as a collection fails the whole list, so no balance is built without it.
    static QList<Cobro> readCobros(const QJsonValue &reply);
};
