#pragma once

#include "features/general/periodo_filtro_utils.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

// What a list read month by month gave, and whether an answer reached its limit.
template <typename T>
struct ListaPorMeses
{
    QList<T> items;
    bool cortada = false;
};

// The service lists at most `limite` records and has no paging keys, so one
// answer for several months would be cut silently: each month is asked on its
// own. All months, or one, is one request.
template <typename T>
QCoro::Task<ListaPorMeses<T>> leerPorMeses(std::function<QCoro::Task<QList<T>>(QString mes)> leer, MesesSeleccion meses,
                                           int limite)
{
    QStringList pedidos;
    if (meses && meses->size() > 1)
        pedidos = *meses;
    else
        pedidos << mesApiUnicoDesdeMeses(meses).value_or(QString());
    ListaPorMeses<T> lista;
    for (const QString &mes : std::as_const(pedidos)) {
        QCoro::Task<QList<T>> lectura = leer(mes);
        QList<T> parte = co_await std::move(lectura);
        lista.cortada = lista.cortada || parte.size() >= limite;
        lista.items.append(std::move(parte));
    }
    co_return lista;
}
