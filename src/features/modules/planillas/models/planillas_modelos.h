#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The payroll records as the service sends them. Plain values; fromJson
// reads each by the reading rules of reglas_lectura: a value of a type a
// rule does not accept, even in a key read only to be checked, throws
// DecodeException.

// One payroll month of the period listing: every key is checked; the month
// and its state are kept for telling a close that lost its answer.
struct PeriodoPlanilla
{
    std::optional<QString> periodo;
    std::optional<QString> estado;

    static PeriodoPlanilla fromJson(const QJsonObject &o);
    bool estaCerrado() const;
};

// The totals of one payroll month.
struct ResumenPeriodo
{
    std::optional<QString> estado;
    Decimal totalIngresos;
    Decimal totalAporteEmpleador;
    Decimal totalNeto;
    Decimal totalCostoEmpresa;
    qint64 cantidadTrabajadores = 0;

    static ResumenPeriodo fromJson(const QJsonObject &o);
    bool estaCerrado() const;
    bool operator==(const ResumenPeriodo &) const = default;
};

// One worker of the payroll register.
struct TrabajadorPlanilla
{
    qint64 idTrabajador = 0;
    QString tipoDocumento = QStringLiteral("DNI");
    QString numeroDocumento;
    QString nombreCompleto;
    std::optional<QString> razonSocial;
    std::optional<QString> fechaIngreso;
    std::optional<QString> fechaCese;
    std::optional<QString> fechaNacimiento;
    QString tipoTrabajador = QStringLiteral("dependiente");
    std::optional<QString> categoriaLaboral;
    QString modalidadLaboral = QStringLiteral("planilla");
    QString situacionLaboral = QStringLiteral("activo");
    QString regimenPensionario = QStringLiteral("ONP");
    std::optional<QString> afp;
    std::optional<QString> tipoComisionAfp;
    QString tipoSeguroSalud = QStringLiteral("ESSALUD");
    std::optional<QString> sctr;
    std::optional<Decimal> jornadaDiasSemana;
    std::optional<Decimal> jornadaHorasDia;
    Decimal remuneracionBasica;
    QString periodicidadPago = QStringLiteral("mensual");
    bool esActivo = true;
    bool asignacionFamiliar = false;
    bool aplicaRetencion4ta = false;
    bool otrosIngresos5ta = false;

    static TrabajadorPlanilla fromJson(const QJsonObject &o);
    // The 24 keys of the register in the service's order, every one written
    // (none as null); the id is never written.
    OrderedJsonObject toJson() const;
    QString displayName() const;
    qint64 recordId() const { return idTrabajador; }
    bool operator==(const TrabajadorPlanilla &) const = default;
};

// The one change of a worker that stands alone: the family allowance.
OrderedJsonObject asignacionFamiliarBody(bool asignacionFamiliar);

struct DetalleIngresoItem
{
    QString codigoConcepto;
    Decimal monto;
    bool operator==(const DetalleIngresoItem &) const = default;
};

struct DetalleDescuentoItem
{
    QString codigoConcepto;
    Decimal monto;
    bool operator==(const DetalleDescuentoItem &) const = default;
};

struct DetalleAporteItem
{
    QString codigoConcepto;
    Decimal montoTrabajador;
    Decimal montoEmpleador;
    bool operator==(const DetalleAporteItem &) const = default;
};

// The technical breakdown of a payroll line; the empty one has three empty lists.
struct DetalleTecnicoPlanilla
{
    QList<DetalleIngresoItem> ingresos;
    QList<DetalleDescuentoItem> descuentos;
    QList<DetalleAporteItem> aportes;

    static DetalleTecnicoPlanilla fromJson(const QJsonObject &o);
    bool operator==(const DetalleTecnicoPlanilla &) const = default;
};

// One worker's payroll line of one month.
struct MovimientoPlanilla
{
    qint64 idMovimiento = 0;
    qint64 idTrabajador = 0;
    Decimal ingresos;
    Decimal descuentos;
    Decimal aporteEmpleador;
    Decimal aporteTrabajador;
    Decimal netoAPagar;
    std::optional<QString> numeroDocumento;
    std::optional<QString> nombreCompleto;
    std::optional<QString> modalidadLaboral;
    std::optional<QString> familia;
    std::optional<Decimal> costoEmpresa;
    std::optional<DetalleTecnicoPlanilla> detalleJson;
    std::optional<QString> nombreArchivoSustento;
    bool requiereSustento = false;
    bool tieneSustento = true;

    // `detalle_json` never fails the line: an object or the JSON text of
    // one is the breakdown; anything else, or a breakdown that does not
    // read, gives none.
    static MovimientoPlanilla fromJson(const QJsonObject &o);
    QString displayName() const;
    bool operator==(const MovimientoPlanilla &) const = default;
};

// The monthly changes of one worker in one month; the empty record is the
// default one (no changes stored yet).
struct CambiosMesPlanilla
{
    std::optional<Decimal> diasLaborados;
    Decimal diasSubsidiados;
    Decimal diasNoLaboradosNoSubsidiados;
    Decimal horasExtra25;
    Decimal horasExtra35;
    Decimal trabajoFeriadoDescanso;
    Decimal vacaciones;
    Decimal bono;
    Decimal adelanto;
    Decimal otrosDescuentos;
    Decimal otrosIngresos;
    bool ingresoOCeseEnElMes = false;
    std::optional<QString> observacionesMes;

    static CambiosMesPlanilla fromJson(const QJsonObject &o);
    // `dias_laborados` and `observaciones_mes` only when they hold a value.
    OrderedJsonObject toJson() const;
    bool operator==(const CambiosMesPlanilla &) const = default;
};

// The boxes of the PLAME block, in the order the service wrote them.
using TotalesCasillas = QList<QPair<QString, Decimal>>;

struct DeclaracionBloque
{
    QString formulario;
    QString label;
    qint64 cantidad = 0;
    TotalesCasillas totalesCasillas;
    QList<QJsonObject> items;
};

struct DeclaracionBloqueRenta4ta
{
    QString formulario;
    QString label;
    qint64 cantidad = 0;
    Decimal totalHonorarios;
    Decimal totalRetencion;
    Decimal totalNeto;
    QList<QJsonObject> items;
};

struct DeclaracionBloqueLocacion
{
    QString formulario;
    QString label;
    qint64 cantidad = 0;
    Decimal totalMonto;
    QList<QJsonObject> items;
};

struct DeclaracionTRegistro
{
    QString formulario;
    QString label;
    qint64 cantidad = 0;
    QList<QJsonObject> altas;
    QList<QJsonObject> ceses;
};

// The declaration data of one month.
struct DeclaracionPeriodo
{
    QJsonObject totales;
    DeclaracionBloque plame0601;
    DeclaracionBloqueRenta4ta renta4ta;
    DeclaracionBloqueLocacion locacion;
    DeclaracionTRegistro tRegistroPendientes;

    // With the answer's text, the PLAME boxes keep the order it wrote them
    // in; without it, the order of the decoded object.
    static DeclaracionPeriodo fromJson(const QJsonObject &o, const QByteArray &document = {});
};

// One benefit run (gratificación, CTS, …).
struct BeneficioProceso
{
    qint64 idProceso = 0;
    QString tipo;
    QString periodoRef;
    QString estado;
    std::optional<QJsonObject> resumenJson;

    static BeneficioProceso fromJson(const QJsonObject &o);
    bool esCerrado() const;
    Decimal totalAPagar() const;
    qint64 trabajadoresCount() const;
    qint64 recordId() const { return idProceso; }
    bool operator==(const BeneficioProceso &) const = default;
};

struct BeneficioLinea
{
    QString concepto;

    static BeneficioLinea fromJson(const QJsonObject &o);
    bool operator==(const BeneficioLinea &) const = default;
};

// One benefit run with its lines.
struct BeneficioDetalle
{
    BeneficioProceso proceso;
    QList<BeneficioLinea> lineas;
    QJsonObject resumen;

    static BeneficioDetalle fromJson(const QJsonObject &o);
};
