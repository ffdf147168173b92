/*
 * Builds the summary in one pass, keeping input order. For example " Norte", "NORTE", none and
 * "Sur" give "Norte · Sur".
 */
#include "features/modules/pagos/models/pago_ejecutoras_ui.h"

#include <QSet>
#include <QStringList>

std::optional<QString> ejecutorasResumenDesdeNombres(const QList<std::optional<QString>> &nombres)
{
    QStringList kept;
    QSet<QString> vistos;
    for (const std::optional<QString> &nombre : nombres) {
        const QString n = nombre.value_or(QString()).trimmed();
        if (n.isEmpty())
            continue;
        // The folded key is only for comparing; the list keeps the trimmed spelling.
        const QString clave = n.toCaseFolded();
        if (vistos.contains(clave))
            continue;
        vistos.insert(clave);
        kept.append(n);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QStringLiteral(" · "));
}
