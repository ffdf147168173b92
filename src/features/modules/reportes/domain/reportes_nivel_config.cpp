/*
 * Reads a column selection as a flat list, where an entry is either a level key such as "pagos" or
 * a level, a dot and a field, such as "pagos.fecha". The editing helpers change the caller's list
 * in place, while the queries build new values. Lookups are exact scans of the list, so its order
 * and its text carry all the meaning.
 */
#include "features/modules/reportes/domain/reportes_nivel_config.h"

namespace reportes_seleccion {

QString nivelDe(const QString &entrada)
{
    const qsizetype punto = entrada.indexOf(QLatin1Char('.'));
    return punto < 0 ? entrada : entrada.left(punto);
}

bool algunoEmpiezaCon(const QStringList &lista, const QString &prefijo)
{
    for (const QString &e : lista)
        if (e.startsWith(prefijo))
            return true;
    return false;
}

bool nivelActivo(const QStringList &lista, const QString &nivel)
{
    // The added dot keeps "pagos" from being switched on by an entry of a longer level name, such
    // as "pagos_extra.fecha".
    return lista.contains(nivel) || algunoEmpiezaCon(lista, nivel + QLatin1Char('.'));
}

void agregarSiFalta(QStringList &lista, const QString &clave)
{
    if (!lista.contains(clave))
        lista.append(clave);
}

void insertarDespues(QStringList &lista, const QString &despuesDe, const QString &clave)
{
    // An existing clave is not looked for, so callers check first or remove duplicates afterwards.
    const qsizetype at = lista.indexOf(despuesDe);
    if (at < 0)
        lista.append(clave);
    else
        lista.insert(at + 1, clave);
}

QStringList sinDuplicados(const QStringList &lista)
{
    QStringList out = lista;
    out.removeDuplicates();
    return out;
}

QSet<QString> clavesConocidas(const QList<ReportesNivelConfig> &catalogo)
{
    QSet<QString> out;
    for (const ReportesNivelConfig &n : catalogo) {
        out.insert(n.clave);
        for (const auto &c : n.campos)
            out.insert(c.first);
    }
    return out;
}

ReportesCampos camposEn(const ReportesNivelConfig &nivel, const QSet<QString> &seleccion)
{
    ReportesCampos out;
    for (const auto &c : nivel.campos)
        if (seleccion.contains(c.first))
            out.append(c);
    return out;
}

QStringList nivelesEnOrden(const QStringList &seleccion)
{
    QStringList out;
    for (const QString &e : seleccion)
        agregarSiFalta(out, nivelDe(e));
    return out;
}

} // namespace reportes_seleccion
