/*
 * Keeps month choices and view modes in hashes, with setters that compare first and emit changed()
 * last, once the new state is readable. A scope's month state pairs an optional selection with a
 * reference month that survives when the selection is cleared, so callers that need one concrete
 * month still get one. Sets of months live in a separate hash, and reading them falls back to the
 * single selection while a scope has no entry there.
 */
#include "features/modules/finanzas/finanzas_periodo_store.h"

#include <QSet>

#include <algorithm>

namespace {

const QString kPagos = QStringLiteral("fina_pagos");
const QString kComprobantes = QStringLiteral("fina_comprobantes");
const QString kPlanillas = QStringLiteral("stag_planillas");
const QString kRentaEjercicio = QStringLiteral("stag_renta_ejercicio");

// Trimmed, blanks dropped, without duplicates and sorted; nothing left means all months.
MesesSeleccion normalizados(const MesesSeleccion &meses)
{
    if (!meses)
        return std::nullopt;
    QStringList out;
    QSet<QString> seen;
    for (const QString &mes : *meses) {
        const QString m = mes.trimmed();
        if (m.isEmpty() || seen.contains(m))
            continue;
        seen.insert(m);
        out.append(m);
    }
    if (out.isEmpty())
        return std::nullopt;
    // Text order equals date order for "YYYY-MM", which lets setMesesMultiPara take the last item
    // as the latest month.
    out.sort();
    return out;
}

// Compares regardless of order. Equal sizes plus containment prove equality only because `a` holds
// no duplicates, as the normalised list passed here does not.
bool mismosMeses(const MesesSeleccion &a, const MesesSeleccion &b)
{
    if (!a || !b)
        return !a && !b;
    if (a->size() != b->size())
        return false;
    return std::all_of(a->cbegin(), a->cend(), [&b](const QString &m) { return b->contains(m); });
}

} // namespace

FinanzasPeriodoStore::FinanzasPeriodoStore(QObject *parent)
    : QObject(parent)
{
}

// The reference points into the hash, so don't hold it across a call that may insert another
// scope.
FinanzasPeriodoStore::PeriodoSesionState &FinanzasPeriodoStore::stateFor(const QString &scope) const
{
    auto it = m_periodos.find(scope);
    if (it == m_periodos.end()) {
        const QString actual = mesActualYyyyMm();
        it = m_periodos.insert(scope, PeriodoSesionState{actual, actual});
    }
    return it.value();
}

std::optional<QString> FinanzasPeriodoStore::mesYyyyMmPara(const QString &scope) const
{
    return stateFor(scope).selected;
}

QString FinanzasPeriodoStore::mesYyyyMmRequeridoPara(const QString &scope) const
{
    const PeriodoSesionState &state = stateFor(scope);
    return state.selected.value_or(state.reference);
}

QString FinanzasPeriodoStore::periodoYyyymmRequeridoPara() const
{
    // Turns "2024-05" into "202405".
    return mesYyyyMmRequeridoPara(kPlanillas).remove(QLatin1Char('-'));
}

MesesSeleccion FinanzasPeriodoStore::mesesMultiYyyyMmPara(const QString &scope) const
{
    const auto entry = m_mesesMulti.constFind(scope);
    // A stored entry wins even when it holds no value, since that records a choice of all months;
    // only a scope without an entry uses the single selection.
    if (entry != m_mesesMulti.cend()) {
        if (entry.value() && !entry.value()->isEmpty())
            return entry.value();
        return std::nullopt;
    }
    const std::optional<QString> selected = stateFor(scope).selected;
    if (selected && !selected->trimmed().isEmpty())
        return QStringList{selected->trimmed()};
    return std::nullopt;
}

void FinanzasPeriodoStore::setMesesMultiPara(const QString &scope, const MesesSeleccion &meses)
{
    const MesesSeleccion value = normalizados(meses);
    // Compares with the effective set, so choosing just the month already shown through the
    // fallback stores nothing and emits nothing.
    if (mismosMeses(value, mesesMultiYyyyMmPara(scope)))
        return;
    m_mesesMulti.insert(scope, value);
    PeriodoSesionState &state = stateFor(scope);
    // Keeps the single-month state in step. All months leaves the reference as it was, one month
    // sets both fields, and {"2024-03", "2024-01"} clears the selection and makes "2024-03" the
    // reference.
    if (!value) {
        state.selected.reset();
    } else if (value->size() == 1) {
        state.selected = value->first();
        state.reference = value->first();
    } else {
        state.selected.reset();
        state.reference = value->last();
    }
    emit changed();
}

void FinanzasPeriodoStore::setMesPara(const QString &scope, const std::optional<QString> &mes)
{
    std::optional<QString> value;
    if (mes && !mes->trimmed().isEmpty())
        value = mes->trimmed();
    PeriodoSesionState &state = stateFor(scope);
    if (value == state.selected)
        return;
    state.selected = value;
    // Clearing the month keeps the last concrete one as reference.
    if (value)
        state.reference = *value;
    emit changed();
}

void FinanzasPeriodoStore::setMesTodos(int year)
{
    // The year is carried by the reference: 2024 gives "2024-01" with no selection, which
    // mesYyyyMmRequeridoPara then returns.
    const QString target = QString::number(year) + QStringLiteral("-01");
    PeriodoSesionState &state = stateFor(kRentaEjercicio);
    if (!state.selected && state.reference == target)
        return;
    state.selected.reset();
    state.reference = target;
    emit changed();
}

bool FinanzasPeriodoStore::vistaAgrupadaPara() const
{
    return m_vistaAgrupada.value(kPagos, false);
}

void FinanzasPeriodoStore::setVistaAgrupadaPara(bool value)
{
    if (value == vistaAgrupadaPara())
        return;
    m_vistaAgrupada.insert(kPagos, value);
    emit changed();
}

int FinanzasPeriodoStore::vistaModoComprobantesPara() const
{
    const auto stored = m_vistaModo.constFind(kComprobantes);
    if (stored != m_vistaModo.cend() && stored.value() >= 0 && stored.value() <= 4)
        return stored.value();
    // Without a stored mode in range, the grouped flag picks mode 1 or 0.
    return m_vistaAgrupada.value(kComprobantes, false) ? 1 : 0;
}

void FinanzasPeriodoStore::setVistaModoComprobantesPara(int mode)
{
    // Out-of-range modes are pulled to the nearest end, so 9 is stored as 4. Modes 1 and 4 count
    // as grouped, and both hashes must agree before the call is treated as no change.
    const int clamped = std::clamp(mode, 0, 4);
    const bool grouped = clamped == 1 || clamped == 4;
    const auto stored = m_vistaModo.constFind(kComprobantes);
    if (stored != m_vistaModo.cend() && stored.value() == clamped
        && m_vistaAgrupada.value(kComprobantes, false) == grouped)
        return;
    m_vistaModo.insert(kComprobantes, clamped);
    m_vistaAgrupada.insert(kComprobantes, grouped);
    emit changed();
}
