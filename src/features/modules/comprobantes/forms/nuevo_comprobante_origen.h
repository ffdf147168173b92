#pragma once

#include "core/formatting/decimal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class NuevoComprobanteSheetState;
class OneShotTimer;

// The purchase register's rules of the first step, as pure functions.
namespace nuevo_comprobante_libro {

inline constexpr double kScoreAutoseleccion = 55;
inline constexpr double kScoreSaturado = 90;
inline constexpr int kLimitePorFechas = 500;
inline constexpr int kLimiteBusqueda = 250;
inline constexpr int kLimiteHistorial = 300;
inline constexpr int kLimiteRazonSocial = 120;
inline constexpr int kDiasVentana = 15;
inline constexpr std::chrono::milliseconds kPausaBusqueda{420};

// What a row's match score is measured against.
struct ContextoScore
{
    QString monedaSheet;
    QString monedaGasto;
    // What was paid for the selected expenses.
    Decimal pagado;
    std::optional<QDate> fechaGasto;
    QDate hoy;
    QString ruc;
    // Normalised RUC → 0..1.
    QHash<QString, double> pesos;
    QString serie;
    QString numero;
};

// 0 to 148, to two decimals.
double scoreCompra(const QJsonObject &fila, const ContextoScore &c);
// Scored copies: rows not yet justified first, then by score (equal scores by row id).
QList<QJsonObject> ordenarComprasPorMatch(const QList<QJsonObject> &filas, const ContextoScore &c);
double scoreDe(const QJsonObject &fila);
bool yaFueRendido(const QJsonObject &fila);
// The same row: by "id_row" when both carry one, else by serie and número.
bool esMismaCompra(const QJsonObject &a, const QJsonObject &b);
// The chosen row first when it is selectable and missing.
QList<QJsonObject> insertarSeleccionadaSiFalta(QList<QJsonObject> filas, const std::optional<QJsonObject> &sel,
                                               const ContextoScore &c);
// The voucher number a search names: "118", "F001-118", "E001 - 00045"; none for "F001-8" or a name.
std::optional<QString> numeroDesdeBusqueda(const QString &texto);
// Trimmed, leading zeros dropped; "0" when nothing is left.
QString normalizarNumero(const QString &numero);
QList<QJsonObject> filtrarPrefijoNumero(const QList<QJsonObject> &filas, const QString &texto);
QDate dateFromIsoOrFallback(const QString &texto, const QDate &fallback);
QString isoDate(const QDate &d);
// 15 days either side of the base date.
std::pair<QString, QString> ventanaAlrededor(const QDate &base);
QDate fechaMinima();
QDate fechaMaxima(const QDate &hoy);
// Day/month/year (a day the month lacks is no date), else the first ten
// characters as an ISO date; `ahora` otherwise.
QDateTime parseFecha(const QJsonValue &valor, const QDateTime &ahora);
QString tipoDesdeTextoExtraido(const QString &texto);
// The register's SUNAT document code.
QString tipoDesdeCodigo(const QString &codigo);
QString nombreArchivoCapturaParaExtraer(const QByteArray &bytes);
QString texto(const QJsonObject &m, const QString &clave);

} // namespace nuevo_comprobante_libro

namespace nuevo_comprobante_borrador {

// Replaces the row with the same id_comprobante in `lista`, or appends it; a
// row without a numeric id changes nothing.
void upsertComprobanteEnLista(QList<QJsonObject> &lista, const QJsonObject &fila);

} // namespace nuevo_comprobante_borrador

// The first step's flows over the sheet's state: the purchase register's
// window, read, search and choice, the captured voucher of a chosen row, the
// extraction of a picked file, the supplier name, the payment suggestion and
// the lines copied from another voucher. Every answer is dropped when the
// window, the expenses or the search text changed since it was asked.
class NuevoComprobanteOrigen : public QObject
{
    Q_OBJECT
public:
    explicit NuevoComprobanteOrigen(NuevoComprobanteSheetState &state);
    ~NuevoComprobanteOrigen() override;

    // ---- the register's window ----
    const std::optional<QString> &desde() const { return m_desde; }
    const std::optional<QString> &hasta() const { return m_hasta; }
    QDate desdeMostrada() const;
    QDate hastaMostrada() const;
    QDate fechaMaxima() const;
    // The user's date change; the other end follows; the lists are emptied.
    void setDesde(const QDate &d);
    void setHasta(const QDate &d);
    void moverDesde(int dias) { setDesde(desdeMostrada().addDays(dias)); }
    void moverHasta(int dias) { setHasta(hastaMostrada().addDays(dias)); }
    QCoro::Task<void> asegurarVentanaSugerida(bool indicador = true);
    // "Consultar libro de compras".
    QCoro::Task<void> cargarVentanaYCompras();
    QCoro::Task<void> cargarHistorialEconomico();

    bool cargandoVentana() const { return m_cargandoVentana; }
    bool cargandoLibro() const { return m_cargandoLibro; }
    bool libroConsultado() const { return m_libroConsultado; }
    bool buscandoLibro() const { return m_buscandoLibro; }
    const QList<QJsonObject> &comprasLibroVentana() const { return m_comprasVentana; }
    const QList<QJsonObject> &comprasLibroSugeridas() const { return m_comprasSugeridas; }
    const QList<QJsonObject> &resultadosBusqueda() const { return m_resultadosBusqueda; }
    const QHash<QString, double> &pesos() const { return m_pesos; }
    const QSet<QString> &rucsExcluidos() const { return m_excluidos; }
    // "primeros N" when the last read filled its limit; empty otherwise.
    QString notaCorte() const;

    // ---- the search ----
    const QString &busqueda() const { return m_busqueda; }
    // Each change restarts the 420 ms pause.
    void setBusqueda(const QString &texto);
    bool busquedaPorNumero() const;
    QString pistaBusqueda() const;

    // ---- what the panel lists ----
    nuevo_comprobante_libro::ContextoScore contextoScore() const;
    QList<QJsonObject> comprasLibroFiltradas() const;
    bool isCompraSel(const QJsonObject &fila) const;
    bool mostrarResultados() const;
    QString encabezadoResultados() const;
    QString contadorResultados() const;
    // Empty when rows are listed or a search runs.
    QString mensajeResultados() const;
    bool mostrarAvisoSinFilas() const;
    // Applies the row (refused when already justified).
    void aplicarCompraDelLibro(const QJsonObject &fila);
    bool rucExcluido(const QJsonObject &fila) const;

    // ---- extraction of a picked file ----
    bool recorteActivo() const { return m_recorteActivo; }
    void setRecorteActivo(bool on);
    bool extrayendo() const { return m_extrayendo; }
    // A Spanish refusal when the file is above the ceiling.
    std::optional<QString> problemaTamano(qint64 bytes) const;
    // The extraction and its toasts (through `avisar`).
    QCoro::Task<void> extraerYAdjuntarArchivo(QByteArray bytes, QString nombre);
    void aplicarDatosExtraidos(const QJsonObject &r);
    bool aplicarItemsExtraidosSiUsables(const QJsonObject &r, std::optional<Decimal> total);
    QCoro::Task<void> enriquecerRazonSocialTrasExtraccion();
    QCoro::Task<std::optional<QString>> razonSocialDesdeLibro(QString ruc);

    // ---- the captured voucher of the chosen row ----
    QCoro::Task<void> adjuntarCapturaDelComprobanteSel();
    // The chosen row's prices, then the lines take them.
    QCoro::Task<void> preciosTrasElegirFila();

    // ---- after each load ----
    void autoselectPagoSugerido();
    void prefillDetalleDesdeComprobanteExistente();
    std::optional<QJsonObject> elegirComprobantePrefill(const QList<qint64> &ids) const;

    // ---- a draft applied ----
    // The thumbnail of a file's bytes (the sheet gives the documents hub's);
    // without it the attachment keeps its icon.
    std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray)> miniatura;
    // Fetches the applied row's attachment in the background (its candidate
    // files in turn) and shows its thumbnail; any failure leaves the icon.
    void precargarMiniaturaBorrador(const QJsonObject &fila);

    // The sheet's toasts: success, warning or error.
    enum class Tono { exito, aviso, error };
    std::function<void(Tono, const QString &)> avisar;

signals:
    void changed();

private:
    QDateTime ahora() const;
    QDate fechaBase() const;
    void vaciarListas();
    void invalidar();
    void buscarAhora();
    QCoro::Task<void> buscar(QString texto, int generacion);
    QList<QJsonObject> filtrarPorEconomico(const QList<QJsonObject> &filas) const;
    QList<QJsonObject> filtrarPorVentana(const QList<QJsonObject> &filas) const;
    QCoro::Task<void> aplicarItemsDesdeBytesCaptura(QByteArray bytes, std::optional<Decimal> total);
    void decir(Tono tono, const QString &texto);
    QCoro::Task<void> cargarMiniaturaBorrador(QList<qint64> ids, std::optional<qint64> idArchivo, int generacion);

    NuevoComprobanteSheetState &m_state;
    std::optional<QString> m_desde;
    std::optional<QString> m_hasta;
    bool m_cargandoVentana = false;
    bool m_cargandoLibro = false;
    bool m_libroConsultado = false;
    bool m_buscandoLibro = false;
    QList<QJsonObject> m_comprasVentana;
    QList<QJsonObject> m_comprasSugeridas;
    QList<QJsonObject> m_resultadosBusqueda;
    QHash<QString, double> m_pesos;
    QSet<QString> m_excluidos;
    QString m_busqueda;
    std::unique_ptr<OneShotTimer> m_pausa;
    // A date, expense or text change makes every earlier answer stale.
    int m_generacion = 0;
    int m_generacionHistorial = 0;
    int m_cortada = 0;
    std::optional<qint64> m_idRowSireCaptura;
    bool m_recorteActivo = true;
    bool m_extrayendo = false;
    // A later draft applied makes an earlier thumbnail stale.
    int m_generacionMiniatura = 0;
};
