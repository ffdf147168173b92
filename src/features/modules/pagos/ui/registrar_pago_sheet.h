#pragma once

#include "features/modules/pagos/forms/registrar_pago_form.h"

#include <QHash>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CajaBancosRepository;
class CobrosRepository;
class EmpresaRepository;
class FinanzasPeriodoStore;
class KorvanMoneyField;
class ModulesProviders;
class PagosController;
class PagosRepository;
class PermissionsNotifier;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// What the payment sheet works with, taken from the login's objects by its opener.
struct RegistrarPagoDependencias
{
    PagosController *controller = nullptr;
    PagosRepository *pagos = nullptr;
    EmpresaRepository *empresa = nullptr;
    CobrosRepository *cobros = nullptr;
    CajaBancosRepository *cajaBancos = nullptr;
    FinanzasPeriodoStore *periodo = nullptr;
    const PermissionsNotifier *permisos = nullptr;

    static RegistrarPagoDependencias desde(ModulesProviders &providers, const PermissionsNotifier *permisos);
};

// What the opener gives besides the collaborators.
struct RegistrarPagoSheetArgs
{
    RegistrarPagoEntrada entrada;
    // Run once after a successful save, right after the sheet closed.
    std::function<void()> onSaved;
};

// The payment sheet: a new payment, a stored draft (checked with the service
// first) or a payment shown read-only. The form state decides; the widgets
// are built once and follow it.
class RegistrarPagoSheet : public QWidget
{
    Q_OBJECT
public:
    RegistrarPagoSheet(RegistrarPagoDependencias deps, RegistrarPagoSheetArgs args, QWidget *parent = nullptr);
    ~RegistrarPagoSheet() override;

    const RegistrarPagoForm &form() const { return m_form; }
    // What a write needs to stop the sheet from being dismissed.
    bool ocupado() const { return m_form.interaccionBloqueada() && m_ocupado; }

    QStackedWidget *vistas() const { return m_vistas; }
    KorvanMoneyField *montoField() const { return m_monto; }
    QLineEdit *lineaEdit(qint64 idGasto) const;
    QCheckBox *comisionSwitch() const { return m_comisionSwitch; }
    KorvanMoneyField *comisionField() const { return m_comision; }
    QAbstractButton *medioButton(const QString &id) const;
    QAbstractButton *billeteraButton(const QString &plataforma) const;
    QComboBox *cuentaBox() const { return m_cuentaBox; }
    QComboBox *instrumentoBox() const { return m_instrumentoBox; }
    QLabel *cuentaFija() const { return m_cuentaFija; }
    QLabel *cuentaAviso() const { return m_cuentaAviso; }
    QLabel *saldoView() const { return m_saldoView; }
    QLabel *saldoNota() const { return m_saldoNota; }
    QLabel *detraccionesAviso() const { return m_detraccionesAviso; }
    QPushButton *complementoButton() const { return m_complemento; }
    QLabel *repartoPanel() const { return m_reparto; }
    QLabel *guardarAviso() const { return m_guardarAviso; }
    QWidget *desgloseSection() const { return m_desglose; }
    QLabel *soloLecturaTitulo() const { return m_tituloLectura; }
    // The grid's rows, as laid out for the width now.
    int filasMetodo() const { return m_filasMetodo; }

    // The start-up that runs once the sheet is shown (public for tests).
    QCoro::Task<void> arrancar();
    // The start-up ran to its end (loaders and thumbnails included).
    bool arrancado() const { return m_arrancado; }

signals:
    void cerrado();
    void ocupadoChanged(bool ocupado);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void construirEditable(QWidget *page);
    void construirSoloLectura(QWidget *page);
    void refrescar();
    void refrescarCuenta();
    void refrescarMetodos();
    void refrescarMontos();
    void colocarMetodos();
    void elegirMedio(const QString &id);
    void elegirBilletera(const QString &plataforma);
    void mostrarSelectorBilleteras();
    void cargarSaldo();

    QCoro::Task<void> verificarYBootstrapBorrador();
    QCoro::Task<void> cargarPagoExistenteSoloLectura();
    QCoro::Task<void> bootstrapBilleterasYSaldo();
    QCoro::Task<void> loadBilleteras();
    QCoro::Task<void> loadInstrumentosCredito();
    QCoro::Task<void> loadSaldo();
    QCoro::Task<std::optional<Decimal>> saldoDisponible(CuentaBancaria cuenta);
    QCoro::Task<void> precargarMiniaturas();
    void recargarListado();

    RegistrarPagoDependencias m_deps;
    RegistrarPagoSheetArgs m_args;
    RegistrarPagoForm m_form;
    bool m_ocupado = false;
    bool m_refrescando = false;
    bool m_arrancado = false;

    QStackedWidget *m_vistas = nullptr;
    QWidget *m_verificando = nullptr;
    QWidget *m_soloLectura = nullptr;
    QWidget *m_editable = nullptr;
    QLabel *m_tituloLectura = nullptr;
    QLabel *m_lecturaMonto = nullptr;
    QLabel *m_lecturaCuenta = nullptr;
    KorvanMoneyField *m_monto = nullptr;
    QCheckBox *m_comisionSwitch = nullptr;
    KorvanMoneyField *m_comision = nullptr;
    QWidget *m_metodosHost = nullptr;
    QGridLayout *m_metodosGrid = nullptr;
    QList<QAbstractButton *> m_metodos;
    int m_filasMetodo = 1;
    QWidget *m_billeterasHost = nullptr;
    QVBoxLayout *m_billeterasColumn = nullptr;
    QStringList m_billeterasPuestas;
    QHash<QString, QAbstractButton *> m_billeteraButtons;
    QLabel *m_billeterasTexto = nullptr;
    QLabel *m_detraccionesAviso = nullptr;
    QPushButton *m_complemento = nullptr;
    QComboBox *m_cuentaBox = nullptr;
    QWidget *m_cuentaBoxField = nullptr;
    QComboBox *m_instrumentoBox = nullptr;
    QWidget *m_instrumentoField = nullptr;
    QLabel *m_cuentaFija = nullptr;
    QLabel *m_cuentaAviso = nullptr;
    QLabel *m_saldoTitulo = nullptr;
    QLabel *m_saldoView = nullptr;
    QLabel *m_saldoNota = nullptr;
    QWidget *m_desglose = nullptr;
    QHash<qint64, KorvanMoneyField *> m_lineas;
    QFrame *m_repartoCaja = nullptr;
    QLabel *m_repartoIcono = nullptr;
    QLabel *m_reparto = nullptr;
    QLabel *m_guardarAviso = nullptr;
    QPushButton *m_cerrar = nullptr;
};

// Opens the sheet as a bottom sheet over `context` (85 % of the height
// unless given) and completes with true after a save, none when it is closed.
QCoro::Task<std::optional<bool>> abrirRegistrarPagoSheet(QWidget *context, RegistrarPagoDependencias deps,
                                                         RegistrarPagoSheetArgs args, double heightFactor = 0.85);
