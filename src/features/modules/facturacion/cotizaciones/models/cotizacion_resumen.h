#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Reading rules shared by every quote record, public because the list rows
// and the editor read raw quote maps the same way.
namespace cotizacion_lectura {

// Text form of a value; none for absent or null.
std::optional<QString> texto(const QJsonValue &v);
// The first key whose value is present (neither absent nor null).
QJsonValue primero(const QJsonObject &m, std::initializer_list<const char *> keys);
// A whole number as is, another number truncated toward zero, or a text holding
// a decimal integer.
std::optional<qint64> entero(const QJsonValue &v);
// A number, or its text parsed as one; none otherwise.
std::optional<double> dobleONulo(const QJsonValue &v);
// dobleONulo() held as an amount; `fallback` when unreadable.
Decimal montoO(const QJsonValue &v, Decimal fallback = Decimal());
// The value's text cut to its first ten characters ("" for none).
QString fechaCorta(const QJsonValue &v);
// "2025-03-14" as "14/03/2025"; a shorter text unchanged.
QString fmtIsoFechaLista(const QString &iso);
// A strict "YYYY-MM-DD" date; never rolled over into the next month.
std::optional<QDate> fechaIso(const QString &text);

} // namespace cotizacion_lectura

struct CotizacionFormulario;

struct CotizacionCliente
{
    QString tipoDocumento;
    QString numeroDocumento;
    QString razonSocial;
    std::optional<QString> nombreComercial;
    std::optional<QString> direccion;
    std::optional<QString> ubigeo;
    std::optional<QString> distrito;
    std::optional<QString> provincia;
    std::optional<QString> departamento;
    std::optional<QString> telefono;
    std::optional<QString> email;

    static CotizacionCliente fromJson(const QJsonObject &m);
    QString displayName() const;
    QJsonObject toRequestJson() const;

    friend bool operator==(const CotizacionCliente &, const CotizacionCliente &) = default;
};

struct CotizacionTotales
{
    Decimal valorVenta;
    Decimal mtoOperGravadas;
    Decimal mtoOperExoneradas;
    Decimal mtoOperInafectas;
    Decimal mtoOperExportacion;
    Decimal mtoOperGratuitas;
    Decimal mtoIgvGratuitas;
    Decimal mtoIgv;
    Decimal mtoBaseIvap;
    Decimal mtoIvap;
    Decimal mtoIsc;
    Decimal mtoIcbper;
    Decimal mtoOtrosTributos;
    Decimal totalImpuestos;
    Decimal subTotal;
    Decimal mtoDescuentos;
    Decimal descuentoGlobal;
    Decimal redondeo;
    Decimal mtoAnticipos;
    Decimal mtoImpVenta;

    static CotizacionTotales fromJson(const QJsonObject &m);

    // mtoImpVenta, else subTotal, else valorVenta (the first above 0).
    Decimal totalEfectivo() const;
    // The taxable base and the IGV a screen shows, recovered from whichever
    // fields the service filled; neither rounds.
    Decimal subtotalParaUi() const;
    Decimal igvParaUi() const;

    friend bool operator==(const CotizacionTotales &, const CotizacionTotales &) = default;
};

struct CotizacionArchivos
{
    std::optional<QString> pdf;
    bool pdfExiste = false;

    static CotizacionArchivos fromJson(const QJsonValue &v);
    friend bool operator==(const CotizacionArchivos &, const CotizacionArchivos &) = default;
};

struct CotizacionConversionInfo
{
    std::optional<QString> documentoConvertidoTipo;
    std::optional<qint64> documentoConvertidoId;
    std::optional<QString> fechaConversion;
    std::optional<QString> usuarioConversion;
    std::optional<QString> numeroCompleto;
    std::optional<QString> tipoDocumento;

    static CotizacionConversionInfo fromJson(const QJsonValue &v);
    friend bool operator==(const CotizacionConversionInfo &, const CotizacionConversionInfo &) = default;
};

struct CotizacionContacto
{
    std::optional<QString> nombre;
    std::optional<QString> telefono;
    std::optional<QString> email;

    static CotizacionContacto fromJson(const QJsonObject &m);
    bool tieneDatos() const;
    friend bool operator==(const CotizacionContacto &, const CotizacionContacto &) = default;
};

struct CotizacionDetalleLinea
{
    QString descripcion;

    static CotizacionDetalleLinea fromJson(const QJsonObject &m);
    friend bool operator==(const CotizacionDetalleLinea &, const CotizacionDetalleLinea &) = default;
};

// One row of the quotes list, read from a normalised quote row.
struct CotizacionResumen
{
    qint64 id = 0;
    std::optional<qint64> companyId;
    std::optional<qint64> branchId;
    QString numeroCompleto;
    std::optional<QString> serie;
    QJsonValue correlativo;
    std::optional<QString> tipoDocumento;
    QString fechaEmision;
    std::optional<QString> fechaValidez;
    std::optional<qint64> diasValidez;
    std::optional<qint64> diasRestantes;
    std::optional<bool> estaVigente;
    QString moneda = QStringLiteral("PEN");
    QString estado;
    std::optional<QString> estadoColor;
    std::optional<CotizacionCliente> cliente;
    CotizacionTotales totales;
    std::optional<Decimal> monto;
    CotizacionArchivos archivos;
    std::optional<CotizacionConversionInfo> conversion;
    bool puedeConvertirse = false;
    bool puedeEnviarse = false;
    bool puedeAceptarse = false;
    bool puedeEditarse = false;
    bool puedeRechazarse = false;
    std::optional<QString> creadoEn;

    // Throws DecodeException when esta_vigente is present but not a boolean:
    // such a row makes the whole reply unreadable.
    static CotizacionResumen fromJson(const QJsonObject &row);
    // An upstream row read as fromJson(normalizeCotizacionRow(row)) reads
    // it, without the copy; throws where fromJson does.
    static CotizacionResumen fromFila(const QJsonObject &row);

    QString codigoDisplay() const;
    QString clienteDisplay() const;
    QString clienteRucDisplay() const;
    QString clienteDocDisplay() const;
    QString fechaEmisionLista() const;
    // The service's validity date, else the issue date plus the validity
    // days (15 by default), on calendar days.
    QString fechaValidezLista() const;
    Decimal totalDisplay() const;

    friend bool operator==(const CotizacionResumen &, const CotizacionResumen &) = default;

protected:
    void leer(const QJsonObject &row);
};

// The detail of one quote: the row's fields and its contact, lines and texts.
struct CotizacionDocumento : CotizacionResumen
{
    std::optional<CotizacionContacto> contacto;
    QList<CotizacionDetalleLinea> detalles;
    std::optional<QString> condiciones;
    std::optional<QString> notas;
    std::optional<QString> observaciones;

    static CotizacionDocumento fromJson(const QJsonObject &m);
    friend bool operator==(const CotizacionDocumento &, const CotizacionDocumento &) = default;
};

// ---- states ----

QString cotizacionEstadoEtiqueta(const QString &estado);
bool cotizacionEstadoPermiteEdicion(const QString &estado);
bool cotizacionEstadoUsaVistaDetalle(const QString &estado);
// The targets a quote may be moved to, from the fixed order vigente,
// aceptada, rechazada, vencida; the service applies or refuses each change.
QStringList cotizacionEstadosDisponiblesParaCambio(const QString &estado);
// COT-000012-000345 as COT-000345; any other number trimmed, unchanged.
QString cotizacionNumeroDisplay(const QString &numeroCompleto);
// dias_validez when above 0, else the whole days from the issue date to the
// validity date when above 0.
std::optional<qint64> cotizacionDiasValidezDesdeMap(const QJsonObject &row);

// ---- upstream answers ----

// The upstream quotation service's own verdict: "success" the JSON true, or
// "estado" the text "exito".
bool laravelCotizacionSucceeded(const QJsonObject &answer);
// The same test, applied to the relay envelope's "data".
bool cotizacionProxyEnvelopeSucceeded(const QJsonObject &answer);

// How a send or a state change went, read from the relay's reply: `ok` not
// true fails with its `error`; an answer object that succeeded is a success
// with its `message` or `mensaje`; any other answer object fails with its
// `message`, `mensaje` or `error`; an answer that is no object is unexpected.
// The defaults stand in where the reply says nothing.
struct CotizacionAccionRespuesta
{
    bool exito = false;
    QString mensaje;
};
// `sinOkDefecto` stands in for a refused relay without `error` ("Error de
// conexión con el servidor." unless given).
CotizacionAccionRespuesta leerRespuestaAccionCotizacion(const QJsonObject &reply, const QString &exitoDefecto,
                                                        const QString &rechazoDefecto,
                                                        const std::optional<QString> &sinOkDefecto = std::nullopt);

// The quote of an upstream answer, normalised for the screens; an empty map
// when the answer holds none.
QJsonObject extractLaravelCotizacionData(const QJsonObject &answer);

// The quotes of a relay envelope; none unless the relay worked ("ok" true)
// and carried an answer object. Throws where CotizacionResumen::fromJson does.
QList<CotizacionResumen> parseCotizacionesListFromProxyEnvelope(const QJsonObject &envelope);

// The number of quotes the relay's answer says the list has (`total` of the
// answer, or of its paged `data` or `datos` object); none when it says none.
std::optional<qint64> cotizacionesTotalDeEnvoltorio(const QJsonObject &envelope);

// The rows of a list payload nested up to two levels under "datos" or
// "data" ("datos" first at each level); non-object elements skipped.
QList<QJsonObject> extractQuotationRowsFromLaravelDatos(const QJsonValue &payload);

// An upstream row with the keys the records read filled in; flags are
// derived from the state only where the row leaves them out.
QJsonObject normalizeCotizacionRow(QJsonObject row);

// A list row back as a normalised row map (the detail's first view).
QJsonObject cotizacionMapDesdeResumen(const CotizacionResumen &r);

// A quote form map (either spelling of its keys) as the upstream quotation API takes it.
OrderedJsonObject mapCotizacionBodyToQuotationApi(const QJsonObject &form);
// The editor's values written to that body by the same rules: what the repository sends.
OrderedJsonObject mapCotizacionBodyToQuotationApi(const CotizacionFormulario &form);
