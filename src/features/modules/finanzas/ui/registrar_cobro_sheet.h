#pragma once

#include "features/modules/finanzas/forms/registrar_cobro_sheet_control.h"
#include "features/modules/finanzas/ui/registrar_cobro_sheet_params.h"

#include <QHash>
#include <QWidget>
#include <qcoro/qcorotask.h>

class CobroDetraccionSection;
class FinanzasAdjuntoField;
class FinanzasBusyIconButton;
class FinanzasInstrumentoEmptyBanner;
class FinanzasRegistroSheetFooter;
class KorvanLabeledField;
class KorvanMoneyField;
class ModulesProviders;
class QAbstractButton;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SelectorEconomicoWidget;

// The sheet's collaborators, taken once from the login's objects.
RegistrarCobroEscrituras registrarCobroEscriturasDesde(ModulesProviders &providers,
                                                       const PermissionsNotifier *permisos);

// The register-collection sheet: the detraction decision first where the
// service needs it, then the form; every rule is its control's, the widgets
// are built once and follow it.
class RegistrarCobroSheet : public QWidget
{
    Q_OBJECT
public:
    RegistrarCobroSheet(RegistrarCobroEscrituras escrituras, RegistrarCobroSheetParams params,
                        QWidget *parent = nullptr);
    ~RegistrarCobroSheet() override;

    RegistrarCobroSheetControl &control() { return *m_control; }
    bool ocupado() const { return m_control->state().busy().writing(); }

    QStackedWidget *cuerpo() const { return m_cuerpo; }
    QWidget *pasoDetraccion() const { return m_paso; }
    QWidget *formulario() const { return m_form; }
    CobroDetraccionSection *seccionPaso() const { return m_seccionPaso; }
    KorvanMoneyField *montoField() const { return m_monto; }
    QAbstractButton *metodoButton(const QString &id) const { return m_metodos.value(id); }
    QAbstractButton *tipoButton(const QString &id) const { return m_tipos.value(id); }
    QAbstractButton *plataformaButton(const QString &id) const { return m_plataformas.value(id); }
    QComboBox *cuentaBox() const { return m_cuentaBox; }
    QComboBox *billeteraBox() const { return m_billeteraBox; }
    FinanzasRegistroSheetFooter *pie() const { return m_pie; }
    // The footer whose second button is "Aplicar excepción" (a pago-total draft of the collected view).
    FinanzasRegistroSheetFooter *pieExcepcion() const { return m_pieExcepcion; }
    QPushButton *comprobarButton() const { return m_comprobar; }
    QLabel *avisoPie() const { return m_avisoPie; }
    FinanzasAdjuntoField *voucherField() const { return m_voucherField; }
    // The confirmed collection's read-only view (none in the other modes).
    QWidget *vistaConfirmada() const { return m_vista; }

    // The voucher's pick, classify, crop, convert and upload.
    QCoro::Task<void> pickFileVoucher();

    // The footer's actions, as their buttons run them.
    QCoro::Task<void> guardar();
    QCoro::Task<void> confirmar();
    QCoro::Task<void> aplicarExcepcion();

signals:
    void guardado();
    void cerrado();
    void ocupadoChanged(bool ocupado);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ajustarEtiquetas();
    QWidget *construirPaso(QWidget *parent);
    QWidget *construirFormulario(QWidget *parent);
    QWidget *construirCabecera(QWidget *parent);
    QWidget *construirOperacion(QWidget *parent);
    QWidget *construirDetalles(QWidget *parent);
    QWidget *construirPie(QWidget *parent);
    void refrescar();
    void refrescarCabecera();
    void refrescarMetodos();
    void refrescarCuenta();
    void refrescarPie();
    void refrescarVoucher();
    QWidget *construirVista(QWidget *parent);
    void refrescarVista();
    QCoro::Task<void> abrirVoucher();
    void mostrarFin(const RegistrarCobroFin &fin);
    // The three writes share one path: the typed amount, the checks, the
    // control's write, then its end shown.
    using Accion = QCoro::Task<RegistrarCobroFin> (RegistrarCobroSheetControl::*)(bool, bool);
    QCoro::Task<void> ejecutar(Accion accion, bool avisaGuardado);
    bool validarCampos();
    QCoro::Task<void> arrancar();
    QCoro::Task<void> elegirFecha();
    QCoro::Task<void> mostrarSelectorBilleteras();
    QCoro::Task<void> comprobarDeNuevo();
    QCoro::Task<void> onDetraccionEleccionCompleta(QString modo, DetraccionResolverResult r, ServicioPendiente s);

    std::unique_ptr<RegistrarCobroSheetControl> m_control;
    RegistrarCobroEscrituras m_w;
    bool m_ultimoOcupado = false;

    QStackedWidget *m_cuerpo = nullptr;
    QWidget *m_paso = nullptr;
    QWidget *m_form = nullptr;
    CobroDetraccionSection *m_seccionPaso = nullptr;
    QLabel *m_cabeceraTitulo = nullptr;
    QLabel *m_cabeceraLineas = nullptr;
    QLabel *m_stat1Label = nullptr;
    QLabel *m_stat1 = nullptr;
    QLabel *m_stat2Label = nullptr;
    QLabel *m_stat2 = nullptr;
    KorvanMoneyField *m_monto = nullptr;
    QHash<QString, QAbstractButton *> m_metodos;
    QHash<QString, QAbstractButton *> m_tipos;
    QHash<QString, QAbstractButton *> m_plataformas;
    QWidget *m_billeterasFila = nullptr;
    QVBoxLayout *m_billeterasHost = nullptr;
    QWidget *m_sinBilleteras = nullptr;
    QLabel *m_medioDigital = nullptr;
    QLabel *m_cargandoBilleteras = nullptr;
    QComboBox *m_cuentaBox = nullptr;
    KorvanLabeledField *m_cuentaField = nullptr;
    QComboBox *m_billeteraBox = nullptr;
    KorvanLabeledField *m_billeteraField = nullptr;
    QLabel *m_cuentaVinculada = nullptr;
    FinanzasInstrumentoEmptyBanner *m_bannerCuentas = nullptr;
    FinanzasInstrumentoEmptyBanner *m_bannerCaja = nullptr;
    FinanzasInstrumentoEmptyBanner *m_bannerBilletera = nullptr;
    SelectorEconomicoWidget *m_economico = nullptr;
    CobroDetraccionSection *m_seccionInline = nullptr;
    QLineEdit *m_fecha = nullptr;
    QFrame *m_separador = nullptr;
    QLineEdit *m_referencia = nullptr;
    FinanzasRegistroSheetFooter *m_pie = nullptr;
    FinanzasRegistroSheetFooter *m_pieExcepcion = nullptr;
    FinanzasBusyIconButton *m_excepcion = nullptr;
    QLabel *m_avisoPie = nullptr;
    QPushButton *m_comprobar = nullptr;
    QPushButton *m_cerrar = nullptr;
    FinanzasAdjuntoField *m_voucherField = nullptr;
    QWidget *m_vista = nullptr;
    QWidget *m_vistaCuerpo = nullptr;
    bool m_abriendoVoucher = false;
    QString m_firmaVista;
    QStringList m_filaMostrada;
    QStringList m_cuentaTextos;
};

// Opens the sheet as a bottom sheet at 0.85 of the window that a drag
// resizes between 0.5 and 0.95 and closes at 0.5; completes with true after
// a save or confirmation, none otherwise.
QCoro::Task<std::optional<bool>> abrirRegistrarCobroSheet(QWidget *host, RegistrarCobroEscrituras escrituras,
                                                          RegistrarCobroSheetParams params);
// The collections screen's opener over the login's objects.
RegistrarCobroSheetOpener registrarCobroSheetOpener(ModulesProviders &providers, const PermissionsNotifier *permisos);
