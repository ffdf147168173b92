#pragma once

#include "core/api/issue_once.h"
#include "core/api/operation.h"
#include "features/general/form_state.h"
#include "features/lookups/identity_lookups.h"
#include "features/modules/planillas/models/planillas_modelos.h"
#include "features/modules/planillas/models/trabajador_planilla_envio.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// One entry of a worker-form drop-down.
struct OpcionTrabajador
{
    QString valor;
    QString texto;
    // The modality list's heading cannot be chosen.
    bool seleccionable = true;
    bool operator==(const OpcionTrabajador &) const = default;
};

// The worker form as typed: the texts, the choices and switches, the field
// errors, the DNI lookup's bookkeeping and the one busy mark. A stored
// choice outside a list's entries is kept and sent back unchanged (the
// list shows it as one more entry); a stored regime or health insurance
// "otro" is shown as "ONP" / "ESSALUD" yet sent as "otro" until one is picked.
class TrabajadorPlanillaForm : public QObject
{
    Q_OBJECT
public:
    enum class Campo { documento, nombre, afp };
    enum class Texto { documento, nombre, fechaIngreso, fechaCese, monto, razonSocial, diasSemana, horasDia };
    enum class Lista { tipoDocumento, modalidad, regimen, afp, comision, seguro, periodicidad };
    enum class Interruptor { asignacionFamiliar, retencion4ta, otrosIngresos5ta, activo };

    static constexpr char kEncabezadoSubtipos[] = "__header_subtipos_plame__";

    // `lookupsAlAbrir`: the controller's count of ended lookups when the
    // form opens; an edit applies only lookups that end later.
    explicit TrabajadorPlanillaForm(const std::optional<TrabajadorPlanilla> &trabajador, quint64 lookupsAlAbrir = 0,
                                    QObject *parent = nullptr);

    bool esEdicion() const { return m_id.has_value(); }
    QString familia() const;
    bool esPlame() const;
    bool esRh() const;
    bool esLocacion() const;

    QString texto(Texto t) const { return m_textos[int(t)]; }
    // Document and name: clear their errors; the document also forgets the applied lookup.
    void setTexto(Texto t, const QString &valor);
    // The name edited by the user: a lookup no longer replaces it.
    void setNombreEscrito(const QString &valor);
    QString valor(Lista l) const { return m_listas[int(l)]; }
    // The value the drop-down shows (the alias of "otro").
    QString valorMostrado(Lista l) const;
    // Picking an entry; an empty value falls back to the list's default.
    void elegir(Lista l, const QString &valor);
    QList<OpcionTrabajador> opciones(Lista l) const;
    bool interruptor(Interruptor i) const { return m_interruptores[int(i)]; }
    void setInterruptor(Interruptor i, bool on);

    // "DNI *" for a DNI, else "Número *".
    QString etiquetaDocumento() const;
    // The amount's label by family, with " *".
    QString etiquetaMonto() const;
    bool muestraConsultaDni() const;
    // The leaving date: on an edit of an inactive worker.
    bool muestraFechaCese() const;

    const FieldChecks<Campo> &checks() const { return m_checks; }
    const FormBusy &busy() const { return m_busy; }
    // No save while one runs or while a create's outcome is unknown.
    bool puedeGuardar() const { return !m_busy.busy() && !m_pendiente; }
    bool desconocido() const { return m_pendiente.has_value(); }

    // The name a held lookup gives now, if it is to be applied (DNI type,
    // same number, not applied yet, name not typed, and for an edit only a
    // lookup ended after the form opened).
    std::optional<QString> nombreDeLookup(const std::optional<DniLookupResult> &resultado, quint64 lookupsTerminados) const;
    // Applies it (checked again): whether the name changed.
    bool aplicarLookup(const std::optional<DniLookupResult> &resultado, quint64 lookupsTerminados);

    // The picker's range: 1 January 1990 to 1 January of the year `hoy` + 5;
    // it opens on the field's date (the nearest day in range) or on `hoy`.
    static QDate primerDia();
    static QDate ultimoDia(const QDate &hoy);
    static QDate diaInicialPicker(const QString &texto, const QDate &hoy);
    static QString textoFecha(const QDate &dia);

    // The validation: both field errors at once; a warning toast's text
    // when the date or amount is wrong; the payload when everything reads.
    struct Lectura
    {
        std::optional<TrabajadorPlanillaEnvio> envio;
        std::optional<QString> aviso;
    };
    Lectura leer();

    // What a save runs.
    struct Acciones
    {
        std::function<QCoro::Task<IssueResult<TrabajadorPlanilla>>(TrabajadorPlanillaEnvio)> crear;
        std::function<QCoro::Task<TrabajadorPlanilla>(qint64, TrabajadorPlanillaEnvio)> actualizar;
        // An unknown create looked up again.
        std::function<QCoro::Task<IssueResult<TrabajadorPlanilla>>(IssueResult<TrabajadorPlanilla>)> comprobar;
    };
    // How a save ended, for the sheet.
    struct Guardado
    {
        enum class Fin { nada, invalido, aviso, guardado, rechazado, noEmitido, desconocido };
        Fin fin = Fin::nada;
        QString texto;
    };
    // The save: the field errors, a toast text, or the write. A refusal
    // and a not issued set the name error (the save is offered again); an
    // unknown outcome keeps it closed until comprobar() knows.
    QCoro::Task<Guardado> guardar(Acciones acciones);
    QCoro::Task<Guardado> comprobar(Acciones acciones);
    // The busy mark, as the sheet's saving signal.
    bool guardando() const { return m_busy.writing(); }

    // One decimal at most: "5", "7.3".
    static QString fmtNum(Decimal n);
    static QString tipoDocumentoDe(const QString &almacenado);

signals:
    void changed();
    void savingChanged(bool saving);

private:
    QCoro::Task<Guardado> terminarCreacion(OperationOutcome<IssueResult<TrabajadorPlanilla>> outcome);
    void setBusy(bool on);

    std::optional<qint64> m_id;
    quint64 m_lookupsAlAbrir = 0;
    QString m_textos[8];
    QString m_listas[7];
    bool m_interruptores[4] = {false, false, false, true};
    FieldChecks<Campo> m_checks;
    FormBusy m_busy;
    std::optional<QString> m_lookupAplicado;
    bool m_nombreEscrito = false;
    std::optional<IssueResult<TrabajadorPlanilla>> m_pendiente;
};
