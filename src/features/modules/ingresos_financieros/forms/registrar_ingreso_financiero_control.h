#pragma once

#include "core/api/issue_once.h"
#include "features/modules/ingresos_financieros/forms/registrar_ingreso_financiero_state.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class CuentasEmpresaSource;
class IngresosFinancierosController;
class PermissionsNotifier;

// How a sheet action ended, for the view to show.
struct RegistrarIngresoFin
{
    enum class Aviso { ninguno, exito, advertencia, error };
    Aviso aviso = Aviso::ninguno;
    QString texto;
    // Saved: the sheet closes with true.
    bool cerrar = false;
};

// The income sheet's work: the wallet load, the save and the confirmation,
// each create and confirmation sent once with its outcome told the one way,
// and the voucher upload. A lost answer keeps the save closed while the
// incomes are read again; when nobody can tell, `enDuda` holds and
// `comprobarDeNuevo` looks once more.
class RegistrarIngresoFinancieroControl : public QObject
{
    Q_OBJECT
public:
    // The petty-cash question: true only for "Confirmar de todas formas".
    using PreguntaMontoAlto = std::function<QCoro::Task<bool>(QString mensaje)>;

    static const QString kSinDerecho;

    RegistrarIngresoFinancieroControl(IngresosFinancierosController &controller, CuentasEmpresaSource *billeteras,
                                      RegistrarIngresoFinancieroInputs inputs, QDate hoy, QObject *parent = nullptr);

    // The rights "Confirmar" asks; none (or not loaded yet): no confirmation.
    void setPermisos(const PermissionsNotifier *permisos) { m_permisos = permisos; }
    bool derechoConfirmar() const;

    RegistrarIngresoFinancieroState &state() { return m_state; }
    const RegistrarIngresoFinancieroState &state() const { return m_state; }
    IngresosFinancierosController &controller() const { return *m_controller; }

    void setPreguntaMontoAlto(PreguntaMontoAlto f) { m_pregunta = std::move(f); }
    // How long a lost answer is looked for (tests shorten it).
    void setVentanaBusqueda(std::chrono::milliseconds ventana) { m_ventana = ventana; }

    bool guardando() const { return m_state.busy().saving(); }
    bool confirmando() const { return m_state.busy().working(); }
    bool enDuda() const { return bool(m_comprobar); }
    // While a lost answer is looked for: the routine's text.
    const QString &comprobando() const { return m_comprobando; }
    const QString &textoDuda() const { return m_textoDuda; }

    QCoro::Task<void> cargarBilleteras();
    // `formularioValido`, `economicoValido`: the field's and the selector's own checks.
    QCoro::Task<RegistrarIngresoFin> persistir(bool confirmar, bool formularioValido, bool economicoValido);
    QCoro::Task<RegistrarIngresoFin> comprobarDeNuevo();
    QCoro::Task<RegistrarIngresoFin> subirVoucher(QByteArray bytes, QString nombre);

signals:
    void changed();

private:
    struct Paso
    {
        IssueEnd fin = IssueEnd::issued;
        QString texto;
        // Refused by the petty-cash limit: the service's message.
        std::optional<QString> montoAlto;
    };

    QCoro::Task<RegistrarIngresoFin> correr(bool confirmar, bool montoAlto);
    QCoro::Task<RegistrarIngresoFin> correrTrasMontoAlto(Paso p, bool confirmar);
    QCoro::Task<Paso> enviar(RegistrarIngresoFinancieroState::Envio envio, bool confirmar);
    QCoro::Task<Paso> crearUnaVez(IngresoFinancieroNuevo ingreso);
    QCoro::Task<Paso> confirmarUnaVez(qint64 idCobro, qint64 libro, QDate fecha);
    QCoro::Task<Paso> emitir(IssueOnceRules<Cobro, QList<Cobro>> reglas);
    Paso pasoDe(const IssueResult<Cobro> &r);
    RegistrarIngresoFin finDe(const Paso &p, bool confirmar);

    QPointer<IngresosFinancierosController> m_controller;
    CuentasEmpresaSource *m_billeteras;
    QPointer<const PermissionsNotifier> m_permisos;
    RegistrarIngresoFinancieroState m_state;
    PreguntaMontoAlto m_pregunta;
    std::optional<std::chrono::milliseconds> m_ventana;
    QString m_comprobando;
    QString m_textoDuda;
    // Set while unknown: one more look-up, and the run it belongs to.
    std::function<QCoro::Task<IssueResult<Cobro>>(const QObject *)> m_comprobar;
    bool m_comprobarConfirma = false;
    // The income was saved: the busy mark stays up while the sheet closes.
    bool m_hecho = false;
};
