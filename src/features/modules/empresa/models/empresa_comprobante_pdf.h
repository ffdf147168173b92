#pragma once

#include "core/api/operation.h"
#include "core/api/ordered_json.h"
#include "features/finance/models/billetera_digital.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/modules/empresa/models/empresa_datos.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class EmpresaRepository;

// What the company prints on its vouchers besides the fiscal content: the
// sections, the preview's type and format, the printed accounts and wallets
// and the settings kept under `fiscal_laravel_avanzado`. No widgets here.

enum class ComprobantePdfSection { contacto, redes, textos, logo, cuentas, billeteras };
const QList<ComprobantePdfSection> &comprobantePdfSections();
QString comprobantePdfSectionLabel(ComprobantePdfSection section);
// Material icon name ("contact_phone_outlined").
QString comprobantePdfSectionIcon(ComprobantePdfSection section);

enum class EmpresaComprobantePreviewTipo { factura, boleta, notaCredito, notaDebito };
const QList<EmpresaComprobantePreviewTipo> &empresaComprobantePreviewTipos();
// SUNAT document type ("01").
QString previewTipoCodigo(EmpresaComprobantePreviewTipo tipo);
QString previewTipoEtiqueta(EmpresaComprobantePreviewTipo tipo);
QString previewTipoSerieDefecto(EmpresaComprobantePreviewTipo tipo);
QString previewTipoIcono(EmpresaComprobantePreviewTipo tipo);

enum class EmpresaComprobantePreviewFormato { a4, a5, ticket80, ticket58 };
const QList<EmpresaComprobantePreviewFormato> &empresaComprobantePreviewFormatos();
// Sent as "format" ("ticket-80").
QString previewFormatoCodigo(EmpresaComprobantePreviewFormato formato);
QString previewFormatoEtiqueta(EmpresaComprobantePreviewFormato formato);
bool previewFormatoEsTicket(EmpresaComprobantePreviewFormato formato);

// One wallet as the voucher prints it.
struct ComprobantePdfBilleteraItem
{
    // "id:<id_billetera>" for a linked wallet, "YAPE" or "PLIN" for a number kept in the settings.
    QString key;
    QString label;
    QString numero;
    std::optional<QString> detalle;

    bool operator==(const ComprobantePdfBilleteraItem &) const = default;
};

// The six show flags.
struct ComprobantePdfFlags
{
    bool mostrarContactos = true;
    bool mostrarRedes = false;
    bool mostrarTextos = true;
    bool mostrarLogo = true;
    bool mostrarCuentas = true;
    bool mostrarBilleteras = true;

    bool flag(ComprobantePdfSection section) const;
    void set(ComprobantePdfSection section, bool on);
    bool operator==(const ComprobantePdfFlags &) const = default;
};

// The fourteen editor texts, under their saved keys.
struct ComprobantePdfTextos
{
    QString telefono2;
    QString telefono3;
    QString whatsapp;
    QString emailVentas;
    QString emailSoporte;
    QString web;
    QString facebook;
    QString instagram;
    QString twitter;
    QString linkedin;
    QString tiktok;
    QString mensajePdf;
    QString terminosCondicionesPdf;
    QString politicaGarantia;

    bool operator==(const ComprobantePdfTextos &) const = default;
};

enum class ComprobantePdfTeclado { texto, telefono, email, url };

// One editor text field: which editor shows it, its label, saved key and look.
struct ComprobantePdfCampoTexto
{
    ComprobantePdfSection editor;
    QString label;
    QString key;
    ComprobantePdfTeclado teclado;
    QString icon;
    // 1 for a single line; else the visible lines of a multi-line field.
    int lineas;
    QString ComprobantePdfTextos::*campo;
};
// The fourteen fields, in the saved order.
const QList<ComprobantePdfCampoTexto> &comprobantePdfCamposTexto();
QList<ComprobantePdfCampoTexto> comprobantePdfCamposDe(ComprobantePdfSection editor);

// The district and province of the fiscal address pick.
struct ComprobantePdfUbicacion
{
    QString distrito;
    QString provincia;
};

// What the identity and branch sections hold that the voucher prints.
struct ComprobantePdfIdentidad
{
    QString ruc;
    QString razonSocial;
    QString nombreComercial;
    QString domicilioFiscal;
    QString emailContacto;
    QString telefonoContacto;
    std::optional<ComprobantePdfUbicacion> ubicacionFiscal;
    // The series fields "Factura", "Boleta", "Nota de crédito", "Nota de débito".
    QString serieFactura;
    QString serieBoleta;
    QString serieNotaCredito;
    QString serieNotaDebito;
};

// A copy of the settings for the preview, taken at every change.
struct EmpresaComprobantePdfPreviewSnapshot
{
    EmpresaComprobantePreviewTipo tipo = EmpresaComprobantePreviewTipo::factura;
    EmpresaComprobantePreviewFormato formato = EmpresaComprobantePreviewFormato::a4;
    QString ruc;
    QString razonSocial;
    QString nombreComercial;
    QString direccion;
    QString telefono;
    QString email;
    QString serie;
    QString mensajePdf;
    QString terminosCondicionesPdf;
    QString politicaGarantia;
    ComprobantePdfFlags flags;
    QList<CuentaBancaria> cuentas;
    QSet<qint64> cuentasSeleccionadas;
    QList<ComprobantePdfBilleteraItem> billeterasDisponibles;
    QSet<QString> billeterasSeleccionadas;
    QString telefono2;
    QString telefono3;
    QString whatsapp;
    QString web;
    QString emailVentas;
    QString emailSoporte;
    QString facebook;
    QString instagram;
    QString twitter;
    QString linkedin;
    QString tiktok;
    std::optional<QByteArray> logoBytes;

    bool mostrarLogo() const { return flags.mostrarLogo; }
    bool mostrarCuentas() const { return flags.mostrarCuentas; }
    bool mostrarBilleteras() const { return flags.mostrarBilleteras; }
    bool mostrarRedes() const { return flags.mostrarRedes; }
    bool mostrarContactos() const { return flags.mostrarContactos; }
    bool mostrarTextos() const { return flags.mostrarTextos; }

    QList<CuentaBancaria> cuentasActivas() const;
    QList<CuentaBancaria> cuentasParaPdf() const;
    QList<ComprobantePdfBilleteraItem> billeterasParaPdf() const;
    // Changes replace the preview view; other changes reach it as a new snapshot.
    QString previewCacheKey() const;
};

// The settings read from a saved map.
struct ComprobantePdfAjustesLeidos
{
    ComprobantePdfTextos textos;
    QString yapeOculto;
    QString plinOculto;
    ComprobantePdfFlags flags;
    QSet<qint64> cuentasSeleccionadas;
    bool cuentasExplicitas = false;
    QSet<QString> billeterasSeleccionadas;
    bool billeterasExplicitas = false;
};
ComprobantePdfAjustesLeidos leerAjustesComprobantePdf(const QJsonObject &map);

// "Niubiz / VisaNet" for niubiz, the platform in upper case when unknown, "Billetera" when empty.
QString etiquetaPlataformaBilletera(const QString &plataforma);
// The wallets that can be printed: active linked ones with a number, then the
// kept Yape and Plin numbers whose platform has no linked wallet.
QList<ComprobantePdfBilleteraItem> billeterasPdfDisponibles(const QList<BilleteraDigital> &billeteras,
                                                            const QString &yapeOculto, const QString &plinOculto);
// Active ordinary accounts (neither petty cash nor the detraction account).
QSet<qint64> idsCuentasMediosPagoPorDefecto(const QList<CuentaBancaria> &cuentas);
// The series printed: the first of the type's field, else the type's default.
QString serieParaPreview(EmpresaComprobantePreviewTipo tipo, const ComprobantePdfIdentidad &identidad);
QString direccionParaPreview(const ComprobantePdfIdentidad &identidad);

// The state of the "Comprobantes PDF" group, owned by the company screen.
// Loads of the company data, accounts, wallets and logo may end in any order:
// the choices and flags read from the settings are reconciled and adjusted
// only against lists and a logo state that have really been loaded, so a
// slow load never wipes a saved choice.
class EmpresaComprobantePdfState : public QObject
{
    Q_OBJECT
public:
    explicit EmpresaComprobantePdfState(QObject *parent = nullptr);

    // --- Inputs from the rest of the screen ---
    void setIdentidad(const ComprobantePdfIdentidad &identidad);
    const ComprobantePdfIdentidad &identidad() const { return m_identidad; }
    // Reads the saved settings. While there are unsaved edits the state on
    // screen is kept (only the stored map is taken for the next save); `forzar`
    // reads anyway. Returns whether the settings were read into the state.
    bool applyFiscalAvanzadoFromDatos(const EmpresaDatos &datos, bool forzar = false);
    // After each successful load of the accounts / wallets.
    void setCuentasEmpresa(const QList<CuentaBancaria> &cuentas);
    void setBilleterasDigitales(const QList<BilleteraDigital> &billeteras);
    // The logo read back: `leido` false for a failed read (nothing is adjusted by it).
    void setLogoLoading(bool on);
    void setLogoLeido(bool tieneLogo, const std::optional<QByteArray> &bytes);
    void setLogoFallido();
    void setLogoUploading(bool on);
    // A new logo uploaded: shown, and the show-logo flag on (saved only with "Guardar cambios").
    void logoSubido(const QByteArray &bytes);

    // --- State ---
    const ComprobantePdfFlags &flags() const { return m_flags; }
    const ComprobantePdfTextos &textos() const { return m_textos; }
    QString texto(const QString &key) const;
    void setTexto(const QString &key, const QString &value);
    const QSet<qint64> &cuentasSeleccionadas() const { return m_cuentas; }
    bool cuentasExplicitas() const { return m_cuentasExplicitas; }
    const QSet<QString> &billeterasSeleccionadas() const { return m_billeteras; }
    bool billeterasExplicitas() const { return m_billeterasExplicitas; }
    const QString &yapeOculto() const { return m_yape; }
    const QString &plinOculto() const { return m_plin; }
    const QList<CuentaBancaria> &cuentasEmpresa() const { return m_cuentasEmpresa; }
    const QList<BilleteraDigital> &billeterasDigitales() const { return m_billeterasDigitales; }
    bool cuentasCargadas() const { return m_cuentasCargadas; }
    bool billeterasCargadas() const { return m_billeterasCargadas; }
    bool logoCargado() const { return m_logoCargado; }
    bool logoLoading() const { return m_logoLoading; }
    bool logoUploading() const { return m_logoUploading; }
    bool hasLogo() const { return m_hasLogo; }
    const std::optional<QByteArray> &logoBytes() const { return m_logoBytes; }
    bool saving() const { return m_saving; }
    // Edits made since the settings were last read or saved.
    bool cambiosSinGuardar() const { return m_cambios; }
    const std::optional<ComprobantePdfSection> &openSection() const { return m_openSection; }
    void setOpenSection(std::optional<ComprobantePdfSection> section);
    EmpresaComprobantePreviewTipo previewTipo() const { return m_tipo; }
    void setPreviewTipo(EmpresaComprobantePreviewTipo tipo);
    EmpresaComprobantePreviewFormato previewFormato() const { return m_formato; }
    void setPreviewFormato(EmpresaComprobantePreviewFormato formato);

    // --- Rules ---
    bool seccionActivaEnPdf(ComprobantePdfSection section) const;
    bool tieneDatosParaSeccionPdf(ComprobantePdfSection section) const;
    void setVisibilidadSeccionPdf(ComprobantePdfSection section, bool on);
    // A tap on a tile; returns the warning to show, if any.
    std::optional<QString> onComprobantePdfSectionTap(ComprobantePdfSection section);
    void toggleCuentaVisibleEnPdf(qint64 idCuenta, bool on);
    void toggleBilleteraVisibleEnPdf(const QString &key, bool on);
    void reconciliarCuentasVisiblesEnPdf();
    void reconciliarBilleterasVisiblesEnPdf();
    void ajustarTogglesAvanzadosPorDatos();
    QList<ComprobantePdfBilleteraItem> billeterasPdfDisponibles() const;
    QSet<qint64> idsCuentasMediosPagoPorDefecto() const;

    // The map to save: the 23 keys in their order, then every other key of
    // the stored map as it was read, so nothing else kept there is lost.
    OrderedJsonObject fiscalAvanzadoParaGuardar() const;
    OrderedJsonArray billeterasDigitalesParaGuardar() const;
    // "Guardar cambios": adjusts and sends the map; a failure comes worded,
    // the end of the login as stopped with the mark down. Does not reload
    // the company data (the caller does).
    QCoro::Task<OperationOutcome<void>> guardarFiscalAvanzado(EmpresaRepository &repository);

    EmpresaComprobantePdfPreviewSnapshot comprobantePdfPreviewSnapshot() const;

    // The texts of the success and warning toasts.
    static QString mensajeGuardado();
    static QString avisoSinCuentas();
    static QString avisoSinLogo();

signals:
    void changed();

private:
    bool tieneDatosContactos() const;
    bool tieneDatosRedes() const;
    bool tieneDatosTextos() const;
    bool tieneDatosCuentas() const;
    bool tieneDatosBilleteras() const;
    bool algunaCuentaActivaElegida() const;
    bool algunaBilleteraDisponibleElegida() const;
    void ensureCuentasVisiblesPorDefectoSiVacio();
    void ensureBilleterasVisiblesPorDefectoSiVacio();
    // Reconciliations and adjustments waiting for their data.
    void aplicarPendientes();
    void marcarCambio();

    ComprobantePdfIdentidad m_identidad;
    QJsonObject m_mapaGuardado;
    bool m_ajustesLeidos = false;
    bool m_pendienteCuentas = false;
    bool m_pendienteBilleteras = false;
    bool m_pendienteLogo = false;
    ComprobantePdfFlags m_flags;
    ComprobantePdfTextos m_textos;
    QString m_yape;
    QString m_plin;
    QSet<qint64> m_cuentas;
    bool m_cuentasExplicitas = false;
    QSet<QString> m_billeteras;
    bool m_billeterasExplicitas = false;
    QList<CuentaBancaria> m_cuentasEmpresa;
    QList<BilleteraDigital> m_billeterasDigitales;
    bool m_cuentasCargadas = false;
    bool m_billeterasCargadas = false;
    bool m_logoCargado = false;
    bool m_logoLoading = false;
    bool m_logoUploading = false;
    bool m_hasLogo = false;
    std::optional<QByteArray> m_logoBytes;
    bool m_saving = false;
    bool m_cambios = false;
    quint64 m_edicion = 0;
    std::optional<ComprobantePdfSection> m_openSection;
    EmpresaComprobantePreviewTipo m_tipo = EmpresaComprobantePreviewTipo::factura;
    EmpresaComprobantePreviewFormato m_formato = EmpresaComprobantePreviewFormato::a4;
};
