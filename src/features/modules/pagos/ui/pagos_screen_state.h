#pragma once

#include "features/modules/pagos/domain/pagos_listado_filtros.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// A set that keeps the order its members were added in, as the selections do.
template<typename T>
class PagosConjuntoOrdenado
{
public:
    const QList<T> &items() const { return m_items; }
    bool contains(const T &value) const { return m_index.contains(value); }
    bool isEmpty() const { return m_items.isEmpty(); }
    qsizetype size() const { return m_items.size(); }
    // False when it was already there.
    bool insert(const T &value)
    {
        if (m_index.contains(value))
            return false;
        m_index.insert(value);
        m_items.append(value);
        return true;
    }
    bool remove(const T &value)
    {
        if (!m_index.remove(value))
            return false;
        m_items.removeOne(value);
        return true;
    }
    void clear()
    {
        m_items.clear();
        m_index.clear();
    }
    bool operator==(const PagosConjuntoOrdenado &other) const { return m_items == other.m_items; }

private:
    QList<T> m_items;
    QSet<T> m_index;
};

// The two selections of the payables screen: by expense id and, in
// "Pagados", by line key.
struct PagosSeleccion
{
    PagosConjuntoOrdenado<qint64> gastoIds;
    PagosConjuntoOrdenado<QString> lineaKeys;

    bool isEmpty() const { return gastoIds.isEmpty() && lineaKeys.isEmpty(); }
    void clear()
    {
        gastoIds.clear();
        lineaKeys.clear();
    }
};

// What the payables screen holds between rebuilds and never stores: a new
// screen starts in "Por pagar", "Lista plana", with no selection and no filters.
struct PagosScreenState
{
    // The listing state (`filtros.listado`), the dossier filter
    // (`filtros.expediente`) and the eight KPI selections.
    PagosFiltros filtros;
    // In "Pagados": true = "Por operación", false = "Lista plana".
    bool pagadosPorOperacion = false;
    // A confirmed payment is being opened read-only.
    bool abriendoPagoConsulta = false;
    PagosSeleccion seleccion;
    // Voucher thumbnails by payment id; none for a payment whose thumbnail is pending.
    QHash<qint64, std::optional<QByteArray>> miniaturasVoucher;
    // A sanity pass of the KPI selections is scheduled for after this event.
    bool kpiPagarSanityPendiente = false;

    PagosListadoVista listadoVista() const { return filtros.listado; }
};
