#pragma once

#include "features/general/form_state.h"
#include "features/modules/contabilidad/api/renta_genericas_casilla.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

class ContabilidadRepository;

// How a save of the classification ended.
struct RentaGenericasGuardado
{
    enum class Fin {
        nada,      // not allowed, or a save already running
        guardado,  // the service took every assignment
        rechazado, // it answered with `errores`, or the save failed
        detenido,  // the form went, or the login ended
    };
    Fin fin = Fin::nada;
    // The `errores` one per line, or the failure worded for the user.
    QString texto;
};

// The generic-to-box dialog's state without widgets: which generics sit in
// which form-710 box, which are pending, the box an assignment goes to and
// the one busy mark of the save. Each opening starts from the service's
// current assignment; nothing survives it.
class RentaGenericasCasillaForm : public QObject
{
    Q_OBJECT
public:
    RentaGenericasCasillaForm(QList<RentaGenericaCasillaItem> items, ContabilidadRepository &repo,
                              QObject *parent = nullptr);

    static QString tituloCasilla(const QString &casilla);
    static QString subtituloCasilla(const QString &casilla);
    // "Sin genéricas asignadas", "1 genérica asignada", "<n> genéricas asignadas".
    static QString textoCantidad(int n);
    // "1 rubro · operativo", "<n> rubros · <ámbito>".
    static QString textoRubros(const RentaGenericaCasillaItem &item);

    // The pending items, the one returned last first.
    QList<RentaGenericaCasillaItem> pendientes() const;
    QList<RentaGenericaCasillaItem> enCasilla(const QString &casilla) const;
    const QString &casillaActiva() const { return m_activa; }

    void elegirCasilla(const QString &casilla);
    void asignarACasillaActiva(const QString &key);
    void devolverAPendientes(const QString &key);

    // Nothing pending and at least one box holding an item.
    bool puedeConfirmar() const;
    bool guardando() const { return m_busy.saving(); }
    const FormBusy &busy() const { return m_busy; }
    // In box order "462", "473", "468", "excluido", each box in its order.
    QList<RentaGenericaAsignacion> asignaciones() const;
    QCoro::Task<RentaGenericasGuardado> confirmar();

signals:
    void changed();
    // The saving mark rose or fell.
    void guardandoChanged(bool guardando);

private:
    std::optional<RentaGenericaCasillaItem> porClave(const QString &key) const;
    void quitarDeCasillas(const QString &key);
    qsizetype indiceCasilla(const QString &casilla) const;

    QList<RentaGenericaCasillaItem> m_items;
    ContabilidadRepository &m_repo;
    QList<QList<RentaGenericaCasillaItem>> m_porCasilla;
    QStringList m_pendientesOrden;
    QString m_activa = QStringLiteral("462");
    FormBusy m_busy;
};
