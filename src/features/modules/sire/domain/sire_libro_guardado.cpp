/*
 * Keeps one loaded book in memory and answers searches over it. `preparando` returns a job that
 * builds the text index, the trimmed dates and the date order from the rows; `adoptar` then takes
 * the finished parts in, and `filtrar` reads them. These parts refer to a row by its position in
 * the loaded list, so they must come from the same load and be replaced together.
 */
#include "features/modules/sire/domain/sire_libro_guardado.h"

#include "features/modules/contabilidad/utils/sire_fecha_busqueda.h"
#include "features/modules/sire/domain/sire_libro_reglas.h"


#include <algorithm>

QList<SireFila> sireFilasNumeradas(const QList<QJsonObject> &filas)
{
    QList<SireFila> out;
    out.reserve(filas.size());
    for (qsizetype i = 0; i < filas.size(); ++i)
        out.append(SireFila{qint64(i), filas.at(i)});
    return out;
}

namespace {

RecordSearchRules<SireFila> reglasLibro(bool compras)
{
    RecordSearchRules<SireFila> r;
    r.id = [](const SireFila &f) { return f.lugar; };
    r.order = RecordOrder::asServed;
    // `compras` is captured by value because the rules outlive this function; it picks the
    // supplier or the customer keys.
    r.texts = [compras](const SireFila &f, const NoRelatedRecords &) {
        const QJsonObject &d = f.datos;
        QStringList t;
        t << sireTextoDe(d.value(QLatin1String(compras ? "ruc_proveedor" : "nro_doc_cliente")))
          << sireTextoDe(d.value(QLatin1String(compras ? "razon_social_proveedor" : "razon_social_cliente")))
          << sireTextoDe(d.value(QLatin1String("tipo"))) + QLatin1Char(' ') + sireTextoDe(d.value(QLatin1String("serie")))
                 + QLatin1Char(' ') + sireTextoDe(d.value(QLatin1String("numero")));
        // A query inside the word "anulado" finds these rows.
        if (sireFilaAnuladaEstricta(d))
            t << QStringLiteral("anulado");
        return t;
    };
    return r;
}

} // namespace

SireLibroGuardado::SireLibroGuardado(bool compras)
    : m_compras(compras)
    , m_indice(reglasLibro(compras))
{
}

std::function<SireLibroGuardado::Preparado()> SireLibroGuardado::preparando(QList<QJsonObject> filas) const
{
    return [indice = m_indice.preparing(sireFilasNumeradas(filas)), filas = std::move(filas)]() {
        Preparado p;
        p.indice = indice();
        p.fechas.reserve(filas.size());
        QList<QString> crudas;
        crudas.reserve(filas.size());
        for (const QJsonObject &f : filas) {
            crudas.append(sireTextoDe(f.value(QLatin1String("fecha_emision"))));
            p.fechas.append(crudas.last().trimmed());
        }
        p.porFecha.resize(filas.size());
        for (qsizetype i = 0; i < filas.size(); ++i)
            p.porFecha[i] = int(i);
        // Compares the dates as text, descending: "2025-03-10" comes before "2025-03-09", and an
        // empty date falls to the end. The stable sort keeps equal dates in their loaded order.
        std::stable_sort(p.porFecha.begin(), p.porFecha.end(),
                         [&crudas](int a, int b) { return crudas.at(a) > crudas.at(b); });
        return p;
    };
}

void SireLibroGuardado::adoptar(Preparado preparado)
{
    m_indice.adopt(std::move(preparado.indice));
    m_fechas = std::move(preparado.fechas);
    m_porFecha = std::move(preparado.porFecha);
}

QList<SireFila> SireLibroGuardado::filtrar(const QString &busqueda, int limite) const
{
    if (m_indice.items().isEmpty())
        return {};
    const QString q = busqueda.trimmed().toLower();
    QList<int> kept;
    if (q.isEmpty()) {
        kept = limite > 0 ? m_porFecha.mid(0, limite) : m_porFecha;
        return m_indice.recordsAt(kept);
    }
    const QList<int> &porTexto = m_indice.matching(q);
    // One flag per row, so that the loop below can walk the rows in date order and still know in
    // one step which of them matched by text.
    QList<bool> dentro(m_fechas.size(), false);
    for (int i : porTexto)
        dentro[i] = true;
    // A month's book holds a few dozen dates: each is judged once a keystroke.
    SireFechaBusqueda porFecha(q);
    // The walk goes newest first and stops at the limit, so the rows cut off are the oldest
    // matches. A limit of 0 or less never stops it.
    for (int i : m_porFecha) {
        if (limite > 0 && kept.size() >= limite)
            break;
        if (dentro.at(i) || porFecha.coincide(m_fechas.at(i)))
            kept.append(i);
    }
    return m_indice.recordsAt(kept);
}

QString SireLibroGuardado::textoMostrando(int mostradas, int total)
{
    return QStringLiteral("Mostrando ") + QString::number(mostradas) + QStringLiteral(" de ") + QString::number(total)
        + QStringLiteral(" registro(s).");
}
