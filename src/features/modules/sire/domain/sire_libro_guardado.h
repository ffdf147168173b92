#pragma once

#include "features/general/record_search_index.h"

#include <QJsonObject>
#include <QList>

// One register row with its place in the loaded list as its id: rows carry
// `row_crc` as text, so the place is what a model tells them apart by.
struct SireFila
{
    qint64 lugar = 0;
    QJsonObject datos;

    bool operator==(const SireFila &) const = default;
};

QList<SireFila> sireFilasNumeradas(const QList<QJsonObject> &filas);

// The saved book of one period and its search: each row's texts are folded
// once per load (lower case, accents kept; blank runs made one), a
// keystroke only scans them and adds the rows whose date the query names.
class SireLibroGuardado
{
public:
    static constexpr int kLimitePorDefecto = 25;
    // The rows selector's options, in menu order; 0 is all.
    static QList<int> opcionesLimite() { return {10, 25, 50, 100, 0}; }

    // A load made ready away from the window's thread: the folded texts,
    // each row's date and the rows in date order.
    struct Preparado
    {
        RecordSearchIndex<SireFila>::Prepared indice;
        QList<QString> fechas;
        QList<int> porFecha;
    };

    explicit SireLibroGuardado(bool compras);

    // Pure: what a worker runs for `filas`.
    std::function<Preparado()> preparando(QList<QJsonObject> filas) const;
    // Takes a prepared load (GUI thread).
    void adoptar(Preparado preparado);
    // Prepares and takes a load at once (small books, tests).
    void cargar(const QList<QJsonObject> &filas) { adoptar(preparando(filas)()); }
    void vaciar() { cargar({}); }
    int total() const { return int(m_indice.items().size()); }
    const QList<SireFila> &filas() const { return m_indice.items(); }

    // The rows kept by the query, newest `fecha_emision` first, at most `limite` (0: all).
    QList<SireFila> filtrar(const QString &busqueda, int limite) const;
    // "Mostrando 25 de 120 registro(s)."
    static QString textoMostrando(int mostradas, int total);

private:
    bool m_compras;
    RecordSearchIndex<SireFila> m_indice;
    // Per load: each row's trimmed date, and the rows newest first (plain
    // text order, rows without a date last, ties in the served order).
    QList<QString> m_fechas;
    QList<int> m_porFecha;
};
