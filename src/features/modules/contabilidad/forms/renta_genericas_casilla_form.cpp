/*
 * Holds the assignment of generics to boxes while the user edits it, then saves it through the
 * repository. The constructor spreads the items over the boxes; assigning and returning then move
 * them between a box and the pending list, and `changed` tells listeners to read again. `m_items`
 * stays as the full master list, from which moved items are copied back by key. `confirmar` runs
 * only when nothing is pending, and reports its outcome as a value instead of emitting it.
 */
#include "features/modules/contabilidad/forms/renta_genericas_casilla_form.h"

#include "core/api/json_readers.h"
#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"

#include <QJsonArray>

#include <functional>

RentaGenericasCasillaForm::RentaGenericasCasillaForm(QList<RentaGenericaCasillaItem> items,
                                                     ContabilidadRepository &repo, QObject *parent)
    : QObject(parent)
    , m_items(std::move(items))
    , m_repo(repo)
{
    // `m_porCasilla` runs parallel to `rentaCasillasClaves()`: position i of one belongs to
    // position i of the other. Every lookup here relies on that list keeping its order and length.
    const QStringList claves = rentaCasillasClaves();
    m_porCasilla.resize(claves.size());
    // Every item starts in a box: its own, or 462 when it names none of the four.
    for (const RentaGenericaCasillaItem &it : std::as_const(m_items)) {
        const qsizetype i = claves.indexOf(it.casillaActual);
        m_porCasilla[i < 0 ? 0 : i].append(it);
    }
}

// Any key other than the three numbers gets the excluded title, not just "excluido".
QString RentaGenericasCasillaForm::tituloCasilla(const QString &casilla)
{
    if (casilla == QLatin1String("462"))
        return QStringLiteral("Costo de ventas");
    if (casilla == QLatin1String("473"))
        return QStringLiteral("Gastos de administración");
    if (casilla == QLatin1String("468"))
        return QStringLiteral("Gastos operativos");
    return QStringLiteral("Excluido de deducible");
}

QString RentaGenericasCasillaForm::subtituloCasilla(const QString &casilla)
{
    if (casilla == QLatin1String("excluido"))
        return QStringLiteral("Sin casilla en Form. 710");
    return QStringLiteral("Casilla Nro ") + casilla;
}

QString RentaGenericasCasillaForm::textoCantidad(int n)
{
    if (n == 0)
        return QStringLiteral("Sin genéricas asignadas");
    if (n == 1)
        return QStringLiteral("1 genérica asignada");
    return QString::number(n) + QStringLiteral(" genéricas asignadas");
}

QString RentaGenericasCasillaForm::textoRubros(const RentaGenericaCasillaItem &item)
{
    if (item.cantidadRubros == 1)
        return QStringLiteral("1 rubro · ") + item.ambitoPredominante;
    return QString::number(item.cantidadRubros) + QStringLiteral(" rubros · ") + item.ambitoPredominante;
}

// Searches the master list, not the boxes, so it also finds an item that is currently pending.
std::optional<RentaGenericaCasillaItem> RentaGenericasCasillaForm::porClave(const QString &key) const
{
    for (const RentaGenericaCasillaItem &it : m_items) {
        if (it.key == key)
            return it;
    }
    return std::nullopt;
}

qsizetype RentaGenericasCasillaForm::indiceCasilla(const QString &casilla) const
{
    return rentaCasillasClaves().indexOf(casilla);
}

// Only keys are stored as pending; the items are looked up on each call, in the order of the keys.
QList<RentaGenericaCasillaItem> RentaGenericasCasillaForm::pendientes() const
{
    QList<RentaGenericaCasillaItem> out;
    for (const QString &k : m_pendientesOrden) {
        if (const auto it = porClave(k))
            out.append(*it);
    }
    return out;
}

QList<RentaGenericaCasillaItem> RentaGenericasCasillaForm::enCasilla(const QString &casilla) const
{
    const qsizetype i = indiceCasilla(casilla);
    return i < 0 ? QList<RentaGenericaCasillaItem>() : m_porCasilla.at(i);
}

// An unknown box or the one already active is ignored, so `changed` fires only for a real switch
// and `m_activa` stays a valid key.
void RentaGenericasCasillaForm::elegirCasilla(const QString &casilla)
{
    if (indiceCasilla(casilla) < 0 || casilla == m_activa)
        return;
    m_activa = casilla;
    emit changed();
}

// Searches every box, so callers need not know where the item sits. It emits nothing; the caller
// signals once its whole move is done.
void RentaGenericasCasillaForm::quitarDeCasillas(const QString &key)
{
    for (QList<RentaGenericaCasillaItem> &lista : m_porCasilla)
        lista.removeIf([&key](const RentaGenericaCasillaItem &it) { return it.key == key; });
}

// Takes the item out of the pending list and all boxes before appending it, so it never sits in
// two places. Assigning it again to the box it is in moves it to the end.
void RentaGenericasCasillaForm::asignarACasillaActiva(const QString &key)
{
    const std::optional<RentaGenericaCasillaItem> item = porClave(key);
    if (!item)
        return;
    // Guarantees a valid index for the append below, where -1 would fall outside the list.
    if (indiceCasilla(m_activa) < 0)
        m_activa = QStringLiteral("462");
    m_pendientesOrden.removeAll(key);
    quitarDeCasillas(key);
    m_porCasilla[indiceCasilla(m_activa)].append(*item);
    emit changed();
}

void RentaGenericasCasillaForm::devolverAPendientes(const QString &key)
{
    quitarDeCasillas(key);
    // Removing before prepending keeps each key once: returning A, then B, then A again leaves A,
    // B.
    m_pendientesOrden.removeAll(key);
    m_pendientesOrden.prepend(key);
    emit changed();
}

// The excluded box counts as well, so a classification with everything excluded can be saved, but
// a form without items cannot.
bool RentaGenericasCasillaForm::puedeConfirmar() const
{
    if (!m_pendientesOrden.isEmpty())
        return false;
    return std::any_of(m_porCasilla.cbegin(), m_porCasilla.cend(),
                       [](const QList<RentaGenericaCasillaItem> &l) { return !l.isEmpty(); });
}

QList<RentaGenericaAsignacion> RentaGenericasCasillaForm::asignaciones() const
{
    QList<RentaGenericaAsignacion> out;
    const QStringList claves = rentaCasillasClaves();
    for (qsizetype i = 0; i < claves.size(); ++i) {
        for (const RentaGenericaCasillaItem &it : m_porCasilla.at(i))
            out.append({it.generica, claves.at(i), it.idsEconomico});
    }
    return out;
}

// Checks the outcome in a fixed order: stopped, failed, then the `errores` in the answer. The
// early return leaves `fin` at `nada`.
QCoro::Task<RentaGenericasGuardado> RentaGenericasCasillaForm::confirmar()
{
    RentaGenericasGuardado resultado;
    if (!puedeConfirmar() || m_busy.busy())
        co_return resultado;
    // Created before the first suspension, since the form may be destroyed while the save runs.
    // After the `co_await` only local values are used, no members.
    const AliveGuard alive(this);
    OperationOptions opciones;
    opciones.busy = [this](bool on) {
        // Signals are sent only when `setSaving` returns true.
        if (!m_busy.setSaving(on))
            return;
        emit guardandoChanged(on);
        emit changed();
    };
    // The assignments are captured now, so moves made in the form during the save do not alter
    // what is sent.
    std::function<QCoro::Task<QJsonObject>()> guardar = [repo = &m_repo, lista = asignaciones()] {
        return repo->saveRentaGenericasCasilla(lista);
    };
    const OperationOutcome<QJsonObject> out = co_await runOperation<QJsonObject>(alive, opciones, guardar);
    if (out.stopped()) {
        resultado.fin = RentaGenericasGuardado::Fin::detenido;
        co_return resultado;
    }
    if (out.failed()) {
        resultado.fin = RentaGenericasGuardado::Fin::rechazado;
        resultado.texto = out.error;
        co_return resultado;
    }
    // `out.value` is read only after the stopped and failed cases have returned. A call that
    // succeeds can still carry rejections: a non-empty `errores` list means rejected, and a
    // missing or empty one means saved.
    const QJsonValue errores = out.value->value(QStringLiteral("errores"));
    if (errores.isArray() && !errores.toArray().isEmpty()) {
        QStringList lineas;
        const QJsonArray a = errores.toArray();
        for (const QJsonValue &e : a)
            lineas.append(json::text(e));
        resultado.fin = RentaGenericasGuardado::Fin::rechazado;
        resultado.texto = lineas.join(QLatin1Char('\n'));
        co_return resultado;
    }
    resultado.fin = RentaGenericasGuardado::Fin::guardado;
    co_return resultado;
}
