#pragma once

#include "core/api/ordered_json.h"

#include "core/api/api_client.h"
#include "core/formatting/decimal.h"
#include "features/finance/models/billetera_digital.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/finance/models/instrumento_financiero.h"
#include "features/modules/empresa/models/empresa_datos.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <chrono>
#include <optional>

// The company endpoints under "/api/auth/empresa". Only 200 is a success
// (with the few exceptions each call names); every call keeps the client's
// whole-call deadline. Calls that carry a secret name it to the base, which
// redacts it from a refusal; they word their errors from the status and the
// answer's `detail` only, and keep no body in the exception.
class EmpresaApi : public ApiClient
{
public:
    static constexpr std::chrono::milliseconds defaultDeadline{60000};

    EmpresaApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
               std::chrono::milliseconds deadline = defaultDeadline);

    struct DatosCambios
    {
        std::optional<QString> razonSocial;
        std::optional<QString> nombreComercial;
        std::optional<QString> domicilioFiscal;
        std::optional<qint64> idUbigeo;
        bool incluirUbicacion = true;
        std::optional<QString> emailContacto;
        std::optional<QString> telefonoContacto;
        std::optional<QString> regimenTributario;
        std::optional<double> coeficienteRenta;
        std::optional<QJsonObject> fiscalLaravelAvanzado;
        // The same map with its keys in the order given; sent in place of the one above.
        std::optional<OrderedJsonObject> fiscalLaravelAvanzadoOrdenado;
    };

    struct CuentaNueva
    {
        QString banco;
        std::optional<QString> cci;
        QString moneda = QStringLiteral("PEN");
        std::optional<QString> numeroCuenta;
        std::optional<Decimal> saldoInicial;
        QString tipoCuenta = QStringLiteral("corriente");
        QString titular;
    };

    // The series lists of a branch; a list left as none is not sent.
    struct SeriesSucursal
    {
        std::optional<QStringList> boleta;
        std::optional<QStringList> factura;
        std::optional<QStringList> guiaRemision;
        std::optional<QStringList> notaCredito;
        std::optional<QStringList> notaDebito;
    };

    struct SucursalPrincipal
    {
        std::optional<QString> direccion;
        std::optional<QString> email;
        bool fillDefaultSeries = false;
        SeriesSucursal series;
        std::optional<QString> telefono;
    };

    struct SucursalNueva
    {
        bool activo = true;
        QString codigo;
        std::optional<QString> direccion;
        std::optional<QString> email;
        bool fillDefaultSeries = false;
        QString nombre;
        SeriesSucursal series;
        std::optional<QString> telefono;
    };

    QCoro::Task<EmpresaDatos> getDatos();
    QCoro::Task<EmpresaDatos> putDatos(DatosCambios cambios);

    QCoro::Task<QList<CuentaBancaria>> listCuentas();
    // 200 or 201.
    QCoro::Task<CuentaBancaria> createCuenta(CuentaNueva cuenta);
    QCoro::Task<CuentaBancaria> updateCuenta(qint64 idCuenta, std::optional<QString> numeroCuenta,
                                             std::optional<Decimal> saldoInicial);
    // 200 or 204.
    QCoro::Task<void> deleteCuenta(qint64 idCuenta);

    // Every instrument, or those of one type (a non-empty `tipo`).
    QCoro::Task<QList<InstrumentoFinanciero>> listInstrumentosFinancieros(std::optional<QString> tipo = std::nullopt);
    // One request per type, one after the other: the active instruments,
    // each once (its first occurrence), sorted by type and alias by code.
    QCoro::Task<QList<InstrumentoFinanciero>> listInstrumentosPorTipos(QStringList tipos);
    QCoro::Task<InstrumentoDetalle> getInstrumentoDetalle(qint64 idInstrumento);
    QCoro::Task<InstrumentoFinanciero> createInstrumentoFinanciero(QString alias, std::optional<QString> banco,
                                                                   QJsonObject meta, QString moneda, QString tipo);
    // The same with the terms written in the order given.
    QCoro::Task<InstrumentoFinanciero> createInstrumentoFinancieroOrdenado(QString alias, std::optional<QString> banco,
                                                                          OrderedJsonObject meta, QString moneda,
                                                                          QString tipo);
    // 200 or 204.
    QCoro::Task<void> deleteInstrumentoFinanciero(qint64 idInstrumento);

    QCoro::Task<QList<BilleteraDigital>> listBilleterasInstrumentos();
    QCoro::Task<BilleteraDigital> createBilleteraInstrumento(std::optional<QString> alias, qint64 idCuentaBancaria,
                                                             QString plataforma);
    // 200 or 204.
    QCoro::Task<void> deleteBilleteraInstrumento(qint64 idBilletera);

    QCoro::Task<QJsonObject> listLaravelBranches();
    // A 200 answer counts only when its "ok" is true.
    QCoro::Task<QJsonObject> upsertLaravelPrincipalBranch(SucursalPrincipal sucursal);
    QCoro::Task<QJsonObject> createLaravelBranch(SucursalNueva sucursal);
    // The type goes into the query trimmed, lower-cased and percent-encoded.
    QCoro::Task<QJsonObject> listSeriesComprobantes(QString tipo, bool ensureDefaults = false);
    QCoro::Task<QJsonObject> listSeriesGuiaRemision();
    QCoro::Task<QJsonObject> listSeriesGuiaTransportista();
    QCoro::Task<QJsonObject> importarSunatEstablecimientos();

    QCoro::Task<QJsonObject> getCredencialesFiscora();
    QCoro::Task<QJsonObject> saveCredencialesFiscora(qint64 fiscoraBranchId, qint64 fiscoraCompanyId, QString baseUrl,
                                                     QString email, std::optional<bool> modoProduccion,
                                                     QString password);
    QCoro::Task<QJsonObject> probarCredencialesFiscora();
    QCoro::Task<QJsonObject> setModoProduccionFiscora(bool modoProduccion, QString confirmPassword);

    QCoro::Task<QJsonObject> getCredencialesSire();
    QCoro::Task<void> saveCredencialesSire(QString claveSol, QString clientId, QString clientSecret, QString usuarioSol);
    QCoro::Task<QJsonObject> probarCredencialesSire();

    QCoro::Task<QJsonObject> getFiscalElectronicaEstado();
    QCoro::Task<QJsonObject> uploadCertificadoFacturacion(QString certificadoPassword, QByteArray bytes,
                                                          QString fileName);

    QCoro::Task<QJsonObject> getBrandingLogo();
    QCoro::Task<QJsonObject> uploadBrandingLogo(QByteArray bytes, QString fileName);
    // None for 404 or an empty 200.
    QCoro::Task<std::optional<QByteArray>> fetchBrandingLogoImageBytes();
    QCoro::Task<QByteArray> fetchComprobantePdfPreview(QJsonObject request);
    // The same call with the body's keys kept in the order given.
    QCoro::Task<QByteArray> fetchComprobantePdfPreviewBody(OrderedJsonObject request);

    // "Error <status>: <body>".
    QString statusMessage(int status, const QByteArray &body) const override;
    bool isSuccessStatus(int status) const override { return status == 200; }

    // The service's `detail` (a list joined with "; "), else the fallback,
    // else "Error <status>".
    static QString serviceErrorText(int status, const QByteArray &body, const QString &fallback = QString());
    // For calls that carry a secret, from an answer already redacted: "Error
    // <status>", with ": <detail>" when the answer has one (a validation list
    // as one worded line per field); the rest of the body is never used.
    static QString secretCallErrorText(int status, const QByteArray &body);
    // The detail part of that text alone, when there is one.
    static std::optional<QString> secretCallDetail(const QByteArray &body);

    static OrderedJsonObject datosBody(const DatosCambios &cambios);
    static OrderedJsonObject cuentaBody(const CuentaNueva &cuenta);

private:
    QCoro::Task<QByteArray> fetchComprobantePdfPreviewJson(QByteArray body);
    CallOptions options() const;
    // The options of a call that sends these secrets.
    CallOptions secretOptions(QList<SecretField> secrets) const;
    QCoro::Task<QJsonObject> getMap(QString path);
    QCoro::Task<QJsonObject> sendMap(QByteArray method, QString path, std::optional<QByteArray> body);
    QCoro::Task<QJsonObject> branchChange(QByteArray method, QString path, QByteArray body, QString syncKeys,
                                          QString fallback);

    std::chrono::milliseconds m_deadline;
};
