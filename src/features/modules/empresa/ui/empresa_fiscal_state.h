#pragma once

#include "features/modules/empresa/models/empresa_datos.h"
#include "features/modules/empresa/models/empresa_fiscal_rules.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

class EmpresaDatosState;
class EmpresaRepository;
class UbigeosApi;

// The state of the Empresa and Fiscal sections of the company screen (tax
// regime, ubigeo lists, branches and series, SUNAT credentials, e-invoicing
// link, technical panel) and their loaders and actions. It lives as long as
// the screen: groups are built again on every selection and read it afresh.
// It reads and reloads the company record through EmpresaDatosState and
// follows each of its loads.
// Secrets typed here are sent and cleared; none is ever read back from the
// service into a field.
class EmpresaFiscalState : public QObject
{
    Q_OBJECT
public:
    // The five voucher types with series, in the form's order.
    static constexpr int seriesCount = 5;
    static QString seriesLabel(int index);
    static QString seriesKey(int index);
    static QString seriesDefault(int index);

    struct Regimen
    {
        bool formOpen = false;
        // Shared with the branch form: neither saves while the other does.
        bool saving = false;
        std::optional<QString> eleccion;
        QString coeficiente;
        QStringList departamentos, provincias, distritos;
        bool departamentosLoading = false, provinciasLoading = false, distritosLoading = false;
    };

    struct SucursalForm
    {
        bool open = false;
        bool secondary = false;
        std::optional<QJsonObject> edited;
        QString nombre;
        QString codigo;
        bool activo = true;
        std::optional<QString> departamento, provincia, distrito;
        QString direccion, telefono, email;
        std::array<QString, seriesCount> series;
        bool defaultSeries = true;
    };

    struct Sucursales
    {
        QList<QJsonObject> items;
        bool loading = false;
        std::optional<QString> error;
        bool importing = false;
        SucursalForm form;
        SucursalForm snapshot;
    };

    struct Sunat
    {
        bool loading = false, loadedOnce = false, saving = false, validating = false, validated = false;
        std::optional<QString> openSection; // "sire" or "clave_sol"
        bool sireHidden = true, solHidden = true;
        bool sireReplace = false, solReplace = false;
        bool sireSaved = false, solSaved = false;
        QString clientId, nuevoClientSecret, usuarioSol, nuevaClaveSol;
        QString sireMask, solMask;
    };

    struct Facturacion
    {
        bool loading = false;
        std::optional<QJsonObject> estado;
        bool certConfigured = false, certPanelOpen = false, certReplace = false, certUploading = false;
        bool certPasswordHidden = true;
        QString certPassword, certMask;
        bool modoProduccion = false, modeChanging = false;
        std::optional<QJsonObject> tecnico;
    };

    struct Tecnico
    {
        bool expanded = false, loading = false, saving = false, testing = false;
        bool passwordConfigured = false, passwordHidden = true;
        QString email, baseUrl, password, companyId, branchId;
    };

    EmpresaFiscalState(EmpresaDatosState &datos, EmpresaRepository &repository, UbigeosApi *ubigeos,
                       QObject *parent = nullptr);

    Regimen regimen;
    Sucursales sucursales;
    Sunat sunat;
    Facturacion facturacion;
    Tecnico tecnico;

    // Views call this after writing a field whose change others must see.
    void notify() { emit changed(); }

    // ---- Tax regime and ubigeo ----
    bool tieneTributarioRegistrado() const;
    void abrirFormTributario();
    void cerrarFormTributario();
    void elegirRegimen(const QString &regimen);
    QCoro::Task<void> guardarDatosTributarios();
    QCoro::Task<void> loadUbigeoDeps();
    QCoro::Task<void> loadUbigeoProvs(QString departamento);
    QCoro::Task<void> loadUbigeoDists(QString departamento, QString provincia);

    // ---- Branches ----
    std::optional<QJsonObject> branchPrincipalParaCard() const;
    // The listed branches other than "0000", completed for their cards.
    QList<QJsonObject> branchesSecundariosParaCard() const;
    QCoro::Task<void> cargarLaravelBranches(bool forzar = false);
    QCoro::Task<void> abrirFormUbigeo();
    QCoro::Task<void> abrirFormularioSucursalLaravel(QJsonObject branch);
    void setDefaultSeries(bool on);
    void aplicarSeriesPorDefectoVisual();
    void cancelarFormUbigeo();
    QCoro::Task<void> guardarFormUbigeo();
    QCoro::Task<void> importarPadronSunat();

    // ---- SUNAT credentials ----
    QCoro::Task<void> cargarCredencialesSunat();
    // A toggle or "Cancelar": closes an open section (leaving replace mode and
    // clearing its new secret), or opens it.
    void toggleSeccionSunat(const QString &seccion);
    void editarSecretoSunat(const QString &seccion);
    QCoro::Task<void> guardarCredencialesSire();
    QCoro::Task<void> guardarCredencialesClaveSol();
    QCoro::Task<void> probarCredencialesSire();

    // ---- E-invoicing link ----
    QCoro::Task<void> cargarFiscalEstado(bool snackbarAlTerminarValidacion = false);
    QCoro::Task<void> validarRequisitos();
    void toggleCertificadoPanel();
    void cerrarCertificadoPanel();
    void editarCertificado();
    // The certificate's password as typed, trimmed, when a file may be chosen
    // now; none (with the reason shown) when not.
    std::optional<QString> passwordCertificadoParaSubir();
    // Sends the chosen file with its password; the bytes are dropped once sent.
    QCoro::Task<void> subirCertificadoFiscal(QString password, QByteArray bytes, QString nombre);
    // Whether asking for the switch to `produccion` makes sense now.
    bool modoCambiable(bool produccion) const;
    // The BETA/PROD switch, confirmed with the user's password.
    QCoro::Task<void> cambiarModoProduccion(bool produccion, QString password);
    bool technicalPanelOffered() const;

    // ---- Technical credentials ----
    QCoro::Task<void> cargarCredencialesTecnicasParaPanel(bool mostrarErrorAlFallar = false);
    void setTecnicoExpanded(bool expanded);
    QCoro::Task<void> guardarCredencialesTecnicasFiscora();
    QCoro::Task<void> probarConexionFiscora();

signals:
    void changed();

private:
    // After each successful company-data load: the form's values, the
    // branches, the ubigeo lists and the Fiscora role.
    void onDatosCargados();
    std::optional<QString> nombreSeleccionado(int nivel) const;
    void canonizarSeleccion(int nivel);
    // Loads one level of the ubigeo lists (0 departments, 1 provinces, 2 districts) with `leer`.
    QCoro::Task<void> loadUbigeoNivel(int nivel, std::function<QCoro::Task<QStringList>(UbigeosApi *)> leer);
    QCoro::Task<void> cargarListasDeForm();
    void resolverRolTecnico();
    QCoro::Task<void> guardarSunat(bool sire);
    QCoro::Task<void> importarYRecargar();
    QCoro::Task<empresa_fiscal::PruebaConexion> probarYRecargar();
    void startLoader(QCoro::Task<void> task);

    EmpresaDatosState &m_datos;
    EmpresaRepository &m_repository;
    UbigeosApi *m_ubigeos;
};
