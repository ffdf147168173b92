#pragma once

#include "core/api/operation.h"
#include "features/general/form_state.h"
#include "features/modules/planillas/models/novedades_mes_envio.h"
#include "features/modules/planillas/models/planillas_modelos.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// The monthly changes of one worker as typed (the "Del mes" section of a
// payroll line): the texts of the twelve fields, the cessation switch, the
// family allowance as the user left it, and the one busy mark. The four
// amounts are read by the one amount reader; days and hours take "," or "."
// as the point. A text that reads as no number is a field error and nothing
// is sent; an emptied field sends 0 (days worked: null).
class NovedadesMesForm : public QObject
{
    Q_OBJECT
public:
    enum class Campo {
        diasLaborados,
        horasExtra25,
        horasExtra35,
        vacaciones,
        bono,
        adelanto,
        otrosDescuentos,
        otrosIngresos,
        diasSubsidiados,
        diasNoLaborados,
        trabajoFeriado,
        observaciones,
    };
    static constexpr int kCampos = 12;

    // What a save runs, in order: the allowance (only when it changed), then
    // the changes with the month's recalculation. Their failures end the save.
    struct Acciones
    {
        std::function<QCoro::Task<void>(bool)> actualizarAsignacion;
        std::function<QCoro::Task<void>(NovedadesMesEnvio)> guardar;
    };

    NovedadesMesForm(const std::optional<CambiosMesPlanilla> &cambios, bool asignacionActual,
                     const std::optional<QString> &modalidad, bool cerrado, QObject *parent = nullptr);

    // Plame lines take every field; the others the advances, other deductions and remarks.
    bool formaCompleta() const { return m_completa; }
    bool cerrado() const { return m_cerrado; }
    const FormBusy &busy() const { return m_busy; }
    bool guardando() const { return m_busy.saving(); }
    bool puedeGuardar() const { return !m_cerrado && !m_busy.busy(); }
    // The allowance switch: off while closed or saving; the cessation switch only while closed.
    bool asignacionEditable() const { return !m_cerrado && !m_busy.busy(); }

    QString texto(Campo campo) const { return m_textos.at(size_t(campo)); }
    void setTexto(Campo campo, const QString &texto);
    bool cese() const { return m_cese; }
    void setCese(bool cese);
    bool asignacion() const { return m_asignacion; }
    void setAsignacion(bool asignacion);
    // The host's current allowance: taken while no save runs.
    void setAsignacionActual(bool actual);

    static bool esMonto(Campo campo);
    const FieldChecks<Campo> &checks() const { return m_checks; }
    // Every field read; none when a text reads as no number (its field keeps the error).
    std::optional<NovedadesMesEnvio> leer();

    // The save: nothing while closed or busy, nothing sent when a field is
    // wrong (Failed, the field's text); the allowance first when it changed,
    // then the changes. The failure worded once.
    QCoro::Task<OperationOutcome<void>> guardar(Acciones acciones);

signals:
    void changed();

private:
    std::array<QString, kCampos> m_textos;
    bool m_completa = true;
    bool m_cerrado = false;
    bool m_cese = false;
    bool m_asignacion = false;
    bool m_asignacionActual = false;
    FormBusy m_busy;
    FieldChecks<Campo> m_checks;
};
