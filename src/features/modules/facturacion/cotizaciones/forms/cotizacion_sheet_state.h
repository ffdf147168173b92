#pragma once

#include "features/general/form_state.h"
#include "core/api/issue_once.h"
#include "core/formatting/decimal.h"
#include "core/formatting/number_field_rule.h"
#include "features/modules/clientes/models/cliente.h"
#include "features/modules/facturacion/cotizaciones/models/cotizacion_formulario.h"
#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One quoted line as typed: its SUNAT code mode, code, unit, description and
// the quantity and price-with-IGV texts. A loaded line keeps the IGV code and
// rate it came with, so saving it never taxes it anew.
struct CotizacionLineaDetalle
{
    enum Modo { sinCodigo = 0, servicio = 1, producto = 2, otros = 3, manual = 4 };

    // The mode is clamped to 0..4 and the unit normalised for its item type.
    explicit CotizacionLineaDetalle(const QString &cantidad = QStringLiteral("1"), const QString &codigo = QString(),
                                    int codigoModo = sinCodigo, const QString &descripcion = QString(),
                                    const QString &precio = QString(), const QString &unidad = QStringLiteral("NIU"));

    static CotizacionLineaDetalle fromMap(const QJsonObject &row);
    // The price with IGV a loaded row stands for, as text.
    static QString precioConIgvDesdeMap(const QJsonObject &row);
    static int inferCodigoModo(const QString &codigo);
    static QStringList etiquetasModo();

    int codigoModo() const { return m_codigoModo; }
    QString tipoItem() const;
    void aplicarCodigoModoYUnidad(int modo);
    void aplicarCodigoPorModo();
    // Normalised for the item type of the mode and the unit given.
    void setUnidad(const QString &unidad);

    // Unreadable, blank or refused texts count 0.
    Decimal cantidadEstimada() const;
    Decimal precioConIgvIngresado() const;
    bool tieneDescripcion() const { return !descripcion.trimmed().isEmpty(); }
    // The rule's refusal of a described line's quantity or price; none when both read.
    std::optional<QString> errorCantidad() const;
    std::optional<QString> errorPrecio() const;

    // The line as saved; described lines only are sent.
    CotizacionFormularioLinea detalle() const;

    QString codigo;
    QString descripcion;
    QString unidad;
    QString cantidad;
    QString precio;
    QString tipAfeIgv = QStringLiteral("10");
    Decimal porcentajeIgv = Decimal::fromInteger(18);

private:
    int m_codigoModo = sinCodigo;
};

// What the editor's controls may do now: the busy and editable rules in one place.
struct CotizacionSheetControles
{
    bool emision = false;           // date picker, currency and payment segments
    bool textosEscribibles = false; // client, validity and line texts take typing
    bool textosHabilitados = false; // client and validity fields, off while busy
    bool selectoresCliente = false; // catalogue, "Nuevo cliente", type, "Añadir contacto"
    bool contactoEscribible = false;
    bool quitarContacto = false;
    bool agregarLineaVisible = false;
    bool agregarLinea = false;
    bool quitarLinea = false;       // shown with more than one line; stays on while busy
    bool selectoresLinea = false;   // mode and unit; stay on while busy
    bool informacionAdicional = false;
    bool guardar = false;
    bool cancelar = false;
    bool enviar = false;
    bool aceptar = false;
    bool soloCerrar = false;        // an existing quote that is not editable: "Cerrar" only
    bool banner = false;
};

// The quote editor apart from its widgets: every field as typed, the lines,
// the flags of a loaded quote and the rules (loading a detail, the client
// catalogue, the summary, the checks, the saved values). Today is handed in.
class CotizacionSheetState
{
public:
    struct Entradas
    {
        qint64 companyId = 0;
        qint64 branchId = 0;
        std::optional<qint64> cotizacionId;
        QString serieDefault;
        QString monedaInicial = QStringLiteral("PEN");
    };

    static const NumberFieldRule &reglaCantidad();
    static const NumberFieldRule &reglaPrecio();

    CotizacionSheetState(const Entradas &entradas, QDate hoy);

    bool esEdicion() const { return m_entradas.cotizacionId.has_value(); }
    std::optional<qint64> cotizacionId() const { return m_entradas.cotizacionId; }

    // ---- Loading a detail
    void iniciarCarga();
    // The detail's fields, flags and lines; the client and contact only when they are maps.
    void aplicarDetalle(const QJsonObject &row);
    // The end of a good load: the shown flags, the catalogue entry of the document.
    void terminarCarga(const QList<Cliente> &clientes);
    void fallarCarga(const QString &mensaje);
    bool cargando() const { return m_busy.loading(); }
    // An existing quote can be saved or moved only once its detail was read.
    bool detalleLeido() const { return m_detalleLeido; }
    const std::optional<QString> &errorCarga() const { return m_errorCarga; }

    void agregarDescripcionesHistoricas(const QStringList &nuevas);
    const QStringList &descripcionesHistoricas() const { return m_descripciones; }
    QStringList sugerenciasDescripcion(const QString &texto) const;

    // ---- Flags
    bool editable() const { return m_editable; }
    bool enviable() const { return m_enviable; }
    bool aceptable() const { return m_aceptable; }
    bool guardando() const { return m_busy.saving(); }
    bool accionEnCurso() const { return m_busy.working(); }
    void setGuardando(bool on) { m_busy.setSaving(on); }
    void setAccionEnCurso(bool on) { m_busy.setWorking(on); }
    const FormBusy &busy() const { return m_busy; }
    bool ocupado() const { return m_busy.busy(); }
    CotizacionSheetControles controles() const;
    QString numeroCompleto() const { return m_numeroCompleto; }
    // The name of the quote's PDF: its display number, else "cotizacion-" and the id.
    QString nombrePdf() const;

    // ---- Issue
    QString serie;
    QString fechaEmision;
    QString diasValidez = QStringLiteral("15");
    QString moneda = QStringLiteral("PEN");
    QString formaPago = QStringLiteral("Contado");
    bool esCredito() const { return formaPago == QLatin1String("Credito"); }

    // ---- Client and contact
    QString tipoDoc = QStringLiteral("6");
    QString numDoc;
    QString razonSocial;
    QString direccion;
    QString email;
    QString telefono;
    QString contactoNombre;
    QString contactoTelefono;
    QString contactoEmail;
    bool contactoVisible = false;
    std::optional<qint64> idClienteSeleccionado;
    bool esDni() const { return tipoDoc.trimmed() == QLatin1String("1"); }

    static QList<Cliente> clientesActivosOrdenados(const QList<Cliente> &activos);
    void aplicarClienteMaestro(const Cliente &cliente);
    void onTipoDocChanged(const QString &codigo);
    // The first active client of `clientes` (the controller's order) with the document number.
    void sincronizarSeleccionDropdownConRuc(const QList<Cliente> &clientes);
    void mostrarContacto();
    void ocultarContacto();

    // ---- Optional texts
    QString condiciones;
    QString notas;
    QString observaciones;
    bool condicionesVisible = false;
    bool notasVisible = false;
    bool observacionesVisible = false;

    // ---- Lines and summary
    QList<CotizacionLineaDetalle> lineas;
    void agregarLinea();
    // False with a single line.
    bool quitarLinea(int indice);
    Decimal totalConIgvEstimado() const;
    Decimal baseImponibleEstimada() const;
    Decimal igvEstimado() const;
    Decimal totalEstimado() const;

    // ---- Saving
    std::optional<QString> validar() const;
    // The line whose quantity or price the last validar() refused; none otherwise.
    std::optional<int> lineaConError() const;
    std::optional<CotizacionFormularioCuota> cuotaCreditoPorDefecto() const;
    // The values as saved; the repository writes the upstream body from them.
    CotizacionFormulario formulario() const;
    const std::optional<QString> &errorGuardado() const { return m_errorGuardado; }
    void setErrorGuardado(std::optional<QString> mensaje) { m_errorGuardado = std::move(mensaje); }
    // How a create ended: true when the quote is there (answered or found).
    // A refusal or a create that is not there shows its text and may go
    // again; an unknown one shows its text and keeps the create closed:
    // only "Comprobar de nuevo" (comprobarAlta) is offered until it is known.
    bool tomarAlta(const IssueResult<CotizacionResumen> &resultado);
    bool altaIncierta() const { return static_cast<bool>(m_comprobarAlta); }
    // The quote the create made (its answer's, or the one the look-up found).
    std::optional<qint64> cotizacionCreada() const { return m_creada; }
    const std::function<QCoro::Task<IssueResult<CotizacionResumen>>(const QObject *)> &comprobarAlta() const
    {
        return m_comprobarAlta;
    }

private:
    Entradas m_entradas;
    QDate m_hoy;
    bool m_detalleLeido = false;
    FormBusy m_busy;
    bool m_editable = true;
    bool m_enviable = false;
    bool m_aceptable = false;
    QString m_numeroCompleto;
    std::optional<QString> m_errorCarga;
    std::optional<QString> m_errorGuardado;
    std::function<QCoro::Task<IssueResult<CotizacionResumen>>(const QObject *)> m_comprobarAlta;
    std::optional<qint64> m_creada;
    QStringList m_descripciones;
};
