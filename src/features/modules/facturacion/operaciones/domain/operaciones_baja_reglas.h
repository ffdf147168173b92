#pragma once

#include "features/modules/facturacion/operaciones/models/operacion_baja.h"
#include "features/modules/facturacion/operaciones/models/operacion_resumen.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct OperacionesBajaComprobante;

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

class OperacionesBajaRaIndice;

// Whether and how an issued voucher may be voided, which pending RA already
// covers it, and the lines and documents of a communication rebuilt from the
// period's vouchers. These verdicts only decide what the client offers; the
// service enforces the window, the eligibility and the organisation.
class OperacionesBajaReglas
{
public:
    // Calendar days back from today (Lima) within which a factura or note
    // may still be voided by communication.
    static constexpr int kPlazoDiasRa = 7;

    static bool tipoPermitidoRa(const std::optional<FactDocumentType> &tipo);
    static std::optional<OperacionesBajaCanal> canalBaja(const SunatDocumento &documento);

    static OperacionesBajaEvaluacion evaluarComprobante(const SunatDocumento &documento, const QDateTime &ahora);
    static std::optional<QString> motivoNoElegible(const SunatDocumento &documento, const QDateTime &ahora);
    static std::optional<QString> motivoNoElegibleRc(const SunatDocumento &documento);

    // Both ends inside: seven calendar days back from today, and today.
    static bool dentroPlazoAnulacion(const SunatDocumento &documento, const QDateTime &ahora);
    // The Lima calendar date of a moment.
    static QDate soloFecha(const QDateTime &momento);

    // The issue date trimmed, cut to its first 10 characters; none when blank.
    static std::optional<QString> fechaEmisionIso(const SunatDocumento &documento);

    static bool estaAceptado(const QString &estado);
    static bool estaAnulado(const SunatDocumento &documento);
    static bool anulacionEnProceso(const SunatDocumento &documento);

    // Upper-cased, left-padded with "0" or cut to 4 characters; "0000" when blank.
    static QString serieNormalizada(const QString &serie);
    // The integer's decimal text when it reads as one ("00045" is "45"),
    // else the text without its leading zeros (itself when only zeros).
    static QString correlativoNormalizado(const QString &correlativo);

    // The errors that stop a void request; empty when it may be sent.
    static QStringList preflightDarDeBaja(const QString &motivo, const QList<OperacionesBajaComprobante> &seleccion,
                                          const QDateTime &ahora);

    // Why no void line can be made for the voucher: no document type, or a
    // series that is not exactly 4 characters once trimmed (padding or
    // cutting it would name another voucher's series). None when it can.
    static std::optional<QString> rechazoLineaBaja(const SunatDocumento &documento);

    // One line per voucher that rechazoLineaBaja accepts, in order, with the
    // type's SUNAT code, the trimmed series, the correlative and the reason.
    static QList<BajaDetalle> detallesDesdeDocs(const QList<SunatDocumento> &documentos, const QString &motivo);

    // The first pending (not accepted) RA with a line for the voucher; else,
    // for a voucher whose void is in progress, the only pending one-document
    // RA without lines dated on its issue day. Two such RAs are ambiguous: none.
    static std::optional<OperacionBaja> bajaRaParaDocumento(const SunatDocumento &documento,
                                                            const QList<OperacionBaja> &bajas);
    static bool puedeContinuarAnulacion(const OperacionesBajaComprobante &fila, const QList<OperacionBaja> &bajas);
    static bool puedeContinuarAnulacion(const OperacionesBajaComprobante &fila, const OperacionesBajaRaIndice &indice);

    // Whether a typed number ("F001-45", "f1-00045") names the voucher.
    static bool coincideNumeroCpe(const QString &numero, const SunatDocumento &documento);

    static QList<OperacionBajaDetalleLinea> detallesRaResueltos(const OperacionBaja &baja,
                                                                const QList<OperacionesBajaComprobante> &filas);
    static OperacionBajaDetalleLinea lineaDesdeDocumentoRa(const SunatDocumento &documento, const QString &motivo);
    static QList<OperacionBajaDetalleLinea> enriquecerDetallesRa(const QList<OperacionBajaDetalleLinea> &lineas,
                                                                 const QList<OperacionesBajaComprobante> &filas);
    static OperacionBajaDetalleLinea enriquecerDetalleRa(const OperacionBajaDetalleLinea &linea,
                                                         const std::optional<SunatDocumento> &documento);
    static std::optional<SunatDocumento> comprobanteParaDetalleRa(const OperacionBajaDetalleLinea &linea,
                                                                  const QList<OperacionesBajaComprobante> &filas);

    static QList<ResumenRcDocumento> documentosRcResueltos(const OperacionResumen &resumen,
                                                           const QList<ResumenRcDocumento> &documentos,
                                                           const QList<OperacionesBajaComprobante> &filas);
    static ResumenRcDocumento documentoRcDesdeBoleta(const SunatDocumento &boleta);
    static QList<ResumenRcDocumento> enriquecerDocumentosRc(const QList<ResumenRcDocumento> &documentos,
                                                            const QList<OperacionesBajaComprobante> &filas);
    static ResumenRcDocumento enriquecerBoletaRc(const ResumenRcDocumento &documento,
                                                 const std::optional<SunatDocumento> &boleta);
    static std::optional<SunatDocumento> comprobanteParaBoletaRc(const ResumenRcDocumento &documento,
                                                                 const QList<OperacionesBajaComprobante> &filas);

    // The key of a voucher's notice: its type's SUNAT code ("??" without a
    // type), ":" and its id.
    static QString claveAviso(const SunatDocumento &documento);
};

// The period's communications looked up by line (type code, normalised
// series and correlative) and, for those without lines, by date: built once
// per load so every row's pending-RA search is a hash lookup. Answers as
// bajaRaParaDocumento over the same list, first match in list order.
class OperacionesBajaRaIndice
{
public:
    OperacionesBajaRaIndice() = default;
    explicit OperacionesBajaRaIndice(const QList<OperacionBaja> &bajas);

    const QList<OperacionBaja> &bajas() const { return m_bajas; }
    // Points into bajas(); null when none covers the voucher.
    const OperacionBaja *pendientePara(const SunatDocumento &documento) const;

private:
    struct PorFecha
    {
        qsizetype primera = -1;
        int cuantas = 0;
    };
    QList<OperacionBaja> m_bajas;
    QHash<QString, qsizetype> m_porLinea;
    QHash<QString, PorFecha> m_sinLineasPorFecha;
};

// A notice for every voucher of the list, under claveAviso: voided ones,
// duplicates (the one kept, the live copies to void, the copies whose void
// is in progress), SUNAT observations, else "ok".
QMap<QString, AvisoBajaOperativo> evaluarAvisosOperativosBajas(const QList<SunatDocumento> &documentos);

// True only for the kinds that call for an attention alert: "cpe_huerfano",
// "cpe_duplicado" and "sunat_observacion".
bool debeNotificarAvisoBajas(const std::optional<AvisoBajaOperativo> &aviso);
