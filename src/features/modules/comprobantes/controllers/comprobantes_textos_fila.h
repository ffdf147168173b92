#pragma once

#include "features/finance/models/gasto_pendiente.h"
#include "features/modules/comprobantes/models/comprobantes_listado_item.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ComprobantesApi;
class ComprobantesListadoModel;

// The texts a row of the vouchers listing is described with (cards, table,
// groups): descriptions from item lines, the economic classification, the
// expense and payment references, the expediente and the row's documents.
// Parts are joined with " · "; "—" stands for nothing and is never joined.
// Every text reads the model's loaded state and is computed when asked for.
namespace comprobantes_textos {

inline const QString kSeparador = QStringLiteral(" · ");
inline const QString kNada = QStringLiteral("—");

// --- Descriptions ---------------------------------------------------------
// The voucher's item lines by "orden" (a line without one takes the count of
// lines kept before it; ties keep list order); "—" without lines.
QString descripcionLineasDetalle(const QJsonObject &comprobante);
// The same, else the lines of its "meta_json".
QString descripcionLineasComprobante(const QJsonObject &comprobante);
// Several vouchers by issue date (undated last, then by id): their distinct parts.
QString descripcionDetalleFiscalDesdeLista(const QList<QJsonObject> &comprobantes);
// The confirmed vouchers linked to the expense's line.
QString descripcionAgregadoGasto(const ComprobantesListadoModel &m, const GastoPendiente &gasto);
// The confirmed purchase vouchers of a payment.
QString descripcionAgregadoPago(const ComprobantesListadoModel &m, qint64 idPago);
// The row's description as the listing shows it in the model's state tab.
QString descripcionItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item);

// --- Economic classification -----------------------------------------------
// Distinct trimmed texts in the order first added; blanks and "—" dropped.
class ColectorTextos
{
public:
    void agregar(const std::optional<QString> &texto);
    // Each trimmed part of a joined text.
    void agregarPartes(const QString &texto);
    bool vacio() const { return m_textos.isEmpty(); }
    QString unido() const;

private:
    QStringList m_textos;
};

using LectorEconomico = std::function<std::optional<QString>(const GastoPendiente &)>;
std::optional<QString> genericaDe(const GastoPendiente &gasto);
std::optional<QString> especificaDe(const GastoPendiente &gasto);
inline const QString kClaveGenerica = QStringLiteral("economico_generica");
inline const QString kClaveEspecifica = QStringLiteral("economico_especifica");

// The classification of the row's referenced expenses, then its voucher's
// snapshots (of those expenses only), then fallbacks.
QString economicosUnicosItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                             const QString &claveSnapshot, const LectorEconomico &lector,
                             bool descripcionSiVacio = false);
QString genericaItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item);
// Falls back to the descriptions.
QString especificaItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item);
QString economicosUnicosGrupo(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas,
                              const QString &claveSnapshot, const LectorEconomico &lector,
                              bool descripcionSiVacio = false);
// Genérica then específica parts, for a row or its group of two or more.
QString clasificacionCompactaItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                                  const QList<ComprobantesListadoItem> *grupo = nullptr);

// The row is drawn as an expense card: it has an expense, or in "Parcial" its
// voucher's expense for filters.
std::optional<GastoPendiente> gastoParaCardCompacta(const ComprobantesListadoModel &m,
                                                    const ComprobantesListadoItem &item);

// --- References --------------------------------------------------------------
QList<qint64> idsGastoReferenciaItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item);
QList<qint64> idsGastoDocumentoOperacion(const ComprobantesListadoModel &m, const GastoPendiente &gasto);
// "Gasto 3", "Gastos 3, 5" or "—".
QString textoGastos(const QList<qint64> &ids);
QString referenciaDesdeGasto(const ComprobantesListadoModel &m, const GastoPendiente &gasto,
                             std::optional<qint64> idPagoFallback = std::nullopt);
QString referenciaDesdeComprobante(const ComprobantesListadoModel &m, const QJsonObject &comprobante);
// "Gastos 3, 5 · Pago 7", "Gasto 9", "Pago 4" or "—".
QString referenciaItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item);
QString referenciaSoloGasto(const GastoPendiente &gasto);

// --- Expediente --------------------------------------------------------------
// The service codes of the row's expenses (several in text order), else
// "EVE-" and the smallest eventual expense id, else "—".
QString expedienteItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                       const std::optional<GastoPendiente> &gasto = std::nullopt);
// The expenses the expediente is read from; `deReferencias` tells whether
// they are the row's referenced expenses (not a fallback).
struct GastosExpediente
{
    QList<GastoPendiente> gastos;
    bool deReferencias = false;
};
GastosExpediente gastosExpedienteItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                                      const std::optional<GastoPendiente> &gasto = std::nullopt);
QString expedienteDeGastos(const QList<GastoPendiente> &gastos);

// --- Documents ---------------------------------------------------------------
using CargadorDocumento = std::function<QCoro::Task<std::optional<QByteArray>>()>;
// Fetches one file's bytes; none when it failed or there is nothing.
using DescargaArchivo = std::function<QCoro::Task<std::optional<QByteArray>>(qint64 idArchivo)>;

// One voucher file of a row, as the documents hub takes it.
struct DocumentoFila
{
    QString id; // one per file: the hub keys thumbnails by it
    QString titulo;
    QString subtitulo;
    QString nombreArchivo;
    QString dialogGuardarTitulo;
    // Asked again each time the hub wants the bytes.
    CargadorDocumento cargarBytes;
};

// The model's attachment reader (bytes of this login kept by file id).
DescargaArchivo descargaDelModelo(ComprobantesListadoModel &m);
// The service's download itself, nothing kept.
DescargaArchivo descargaDelServicio(ComprobantesApi &api);

// Purchase vouchers with a file, each file once.
QList<DocumentoFila> documentosDesdeComprobantes(const ComprobantesListadoModel &m, const QList<QJsonObject> &comprobantes,
                                                 const std::optional<GastoPendiente> &gasto, DescargaArchivo descarga);
QList<DocumentoFila> documentosItem(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                                    DescargaArchivo descarga);
// The file of the first voucher linked to the line that has one.
std::optional<qint64> idArchivoParaGastoLinea(const ComprobantesListadoModel &m, const GastoPendiente &gasto);

// The files tried in order: the voucher's own, then those of the line's
// vouchers (with an expense) or of its linked vouchers (without one).
QList<qint64> candidatosArchivo(const ComprobantesListadoModel &m, const QJsonObject &comprobante,
                                const std::optional<GastoPendiente> &gasto);
// Tries the candidates one after the other; the first non-empty answer wins.
QCoro::Task<std::optional<QByteArray>> descargarPrimero(QList<qint64> candidatos, DescargaArchivo descarga);

// What opening a row's documents shows.
struct AperturaDocumentos
{
    QList<DocumentoFila> documentos;
    QString titulo;
    std::optional<QString> subtitulo;
    // Told when an expense row has no document; none for voucher rows.
    std::optional<QString> avisoSinDocumentos;
};
AperturaDocumentos aperturaDocumentos(const ComprobantesListadoModel &m, const ComprobantesListadoItem &item,
                                      DescargaArchivo descarga);

} // namespace comprobantes_textos
