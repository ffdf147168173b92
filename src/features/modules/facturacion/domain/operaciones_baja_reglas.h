#pragma once

#include "features/modules/facturacion/models/operacion_baja.h"
#include "features/modules/facturacion/models/sunat_documento.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// How a voucher is voided: a communication of voided documents (facturas
// and notes) or a daily summary (boletas).
enum class OperacionesBajaCanal { ra, rc };

// An operational notice of a voucher: its kind ("ok", "anulado",
// "baja_curso", "cpe_huerfano", "cpe_duplicado", "sunat_observacion") and
// the text shown.
class AvisoBajaOperativo
{
public:
    AvisoBajaOperativo(QString tipo, QString texto) : m_tipo(std::move(tipo)), m_texto(std::move(texto)) {}

    const QString &tipo() const { return m_tipo; }
    const QString &texto() const { return m_texto; }

    friend bool operator==(const AvisoBajaOperativo &, const AvisoBajaOperativo &) = default;

private:
    QString m_tipo;
    QString m_texto;
};

struct OperacionesBajaEvaluacion
{
    std::optional<OperacionesBajaCanal> canal;
    bool elegible = false;
    // Why it may not be voided now, prefixed with the voucher's full number.
    std::optional<QString> motivo;

    friend bool operator==(const OperacionesBajaEvaluacion &, const OperacionesBajaEvaluacion &) = default;
};

// Whether and how an issued voucher may be voided. These verdicts only
// decide what the client offers; the service enforces the window, the
// eligibility and the organisation of each voucher.
class OperacionesBajaReglas
{
public:
    // Calendar days back from today (Lima) within which a factura or note
    // may still be voided by communication.
    static constexpr int kPlazoDiasRa = 7;

    static OperacionesBajaEvaluacion evaluarComprobante(const SunatDocumento &documento, const QDateTime &ahora);

    // The issue date trimmed, cut to its first 10 characters; none when blank.
    static std::optional<QString> fechaEmisionIso(const SunatDocumento &documento);

    // Why no void line can be made for the voucher: no document type, or a
    // series that is not exactly 4 characters once trimmed (padding or
    // cutting it would name another voucher's series). None when it can.
    static std::optional<QString> rechazoLineaBaja(const SunatDocumento &documento);

    // One line per voucher that rechazoLineaBaja accepts, in order, with the
    // type's SUNAT code, the trimmed series, the correlative and the reason.
    static QList<BajaDetalle> detallesDesdeDocs(const QList<SunatDocumento> &documentos, const QString &motivo);

    // The key of a voucher's notice: its type's SUNAT code ("??" without a
    // type), ":" and its id.
    static QString claveAviso(const SunatDocumento &documento);
};

// A notice for every voucher of the list, under claveAviso: voided ones,
// duplicates (the one kept, the live copies to void, the copies whose void
// is in progress), SUNAT observations, else "ok".
QMap<QString, AvisoBajaOperativo> evaluarAvisosOperativosBajas(const QList<SunatDocumento> &documentos);

// True only for the kinds that call for an attention alert: "cpe_huerfano",
// "cpe_duplicado" and "sunat_observacion".
bool debeNotificarAvisoBajas(const std::optional<AvisoBajaOperativo> &aviso);
