/*
 * Works out which rows of a voucher list pass a set of filters, and turns month values into
 * numbers for a period picker. The filter returns positions rather than copies, so they hold only
 * for the same list in the same order.
 */
#include "features/modules/facturacion/operaciones/domain/bancarizacion_filtros.h"

#include <QDate>

QList<int> bancarizacionFiltrados(const QList<DocumentoSinBancarizacion> &documentos, const BancarizacionFiltros &f)
{
    QList<int> out;
    if (f.estado == QLatin1String("Bancarizado"))
        return out;
    const QString q = f.busqueda.trimmed().toLower();
    for (int i = 0; i < int(documentos.size()); ++i) {
        const DocumentoSinBancarizacion &d = documentos.at(i);
        if (f.tipo != QLatin1String("todos") && d.tipoDocumento != f.tipo)
            continue;
        // With "2024-05-07" the two characters read give 7. A missing, short or unreadable date
        // leaves ok false, so such a row drops out whenever a day is chosen.
        if (f.dia) {
            const QString fecha = d.fechaEmision.value_or(QString());
            bool ok = false;
            const int dia = fecha.size() >= 10 ? fecha.mid(8, 2).toInt(&ok) : 0;
            if (!ok || dia != *f.dia)
                continue;
        }
        if (!q.isEmpty() && !d.numeroCompleto.toLower().contains(q) && !d.cliente.toLower().contains(q)
            && !d.tipoDocumento.toLower().contains(q))
            continue;
        out.append(i);
        if (f.limite >= 1 && out.size() >= f.limite)
            break;
    }
    return out;
}

int bancarizacionDiasDelMes(int anio, int mes)
{
    const QDate primero(anio, mes, 1);
    return primero.isValid() ? primero.daysInMonth() : 0;
}

std::optional<std::pair<int, int>> bancarizacionPeriodoElegido(const std::optional<QString> &valor)
{
    // Only the first two parts count: "2024-05-31" gives 2024 and 5, while "2024-5" has just six
    // characters and gives none.
    if (!valor || valor->size() <= 6 || !valor->contains(u'-'))
        return std::nullopt;
    const QStringList partes = valor->split(u'-');
    bool okAnio = false;
    bool okMes = false;
    const int anio = partes.value(0).toInt(&okAnio);
    const int mes = partes.value(1).toInt(&okMes);
    if (!okAnio || !okMes || mes < 1 || mes > 12)
        return std::nullopt;
    return std::pair{anio, mes};
}
