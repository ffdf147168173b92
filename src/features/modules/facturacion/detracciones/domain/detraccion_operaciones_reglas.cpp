/*
 * Chooses the texts and small decisions around detraction operations: the summary of a
 * reconciliation, the wording of a mode change, the client's deposit details and the names of
 * files and previews. The functions are pure and share no state; they work from their arguments
 * alone. Modes are compared through one normalising step, so the confirmation test and the texts
 * agree on which mode is meant whatever its case or outer blanks.
 */
#include "features/modules/facturacion/detracciones/domain/detraccion_operaciones_reglas.h"

#include <QJsonValue>

namespace detraccion_operaciones {

Mensaje mensajeConciliacion(int elegidos, const QStringList &fallidos, const DetraccionConciliarResultado &total,
                            int subidos)
{
    // With nothing uploaded there is no result to count and nothing to reload. The plural wording
    // depends on the failed files, not on the chosen ones.
    if (subidos == 0) {
        return {Aviso::error,
                fallidos.size() >= 2 ? QStringLiteral("No se pudo conciliar ningún archivo")
                                     : QStringLiteral("No se pudo leer el archivo"),
                false};
    }
    QStringList partes;
    if (elegidos >= 2)
        partes << QString::number(elegidos) + QStringLiteral(" archivos");
    if (total.parsed > 0)
        partes << QString::number(total.parsed) + QStringLiteral(" leídos");
    // Empty lists add no part, so the summary names just the outcomes that occurred.
    const auto contar = [&partes](const QList<QVariantMap> &lista, const QString &palabra) {
        if (!lista.isEmpty())
            partes << QString::number(lista.size()) + palabra;
    };
    contar(total.matched, QStringLiteral(" conciliados"));
    contar(total.alreadyPaid, QStringLiteral(" ya registrados"));
    contar(total.notFound, QStringLiteral(" sin match"));
    contar(total.ambiguous, QStringLiteral(" ambiguos"));
    contar(total.errors, QStringLiteral(" con error"));
    if (!fallidos.isEmpty())
        partes << QString::number(fallidos.size()) + QStringLiteral(" archivo(s) con error");

    const QString unidas = partes.join(QStringLiteral(" · "));
    // This test comes before the good and bad outcomes are weighed: when uploads succeeded but no
    // constancia was parsed, the joined counts are dropped for a plain warning, and the list is
    // still reloaded.
    if (total.parsed == 0) {
        return {Aviso::advertencia,
                elegidos == 1 ? QStringLiteral("No se detectaron constancias en el archivo")
                              : QStringLiteral("No se detectaron constancias en los archivos"),
                true};
    }
    // Rows already registered count as a good outcome, so uploading the same constancias again
    // does not end in a warning.
    const bool algoBien = !total.matched.isEmpty() || !total.alreadyPaid.isEmpty();
    const bool algoMal = !total.notFound.isEmpty() || !total.ambiguous.isEmpty() || !total.errors.isEmpty()
                         || !fallidos.isEmpty();
    // A mixed result stays a success. Three files with 5 read, 4 matched and 1 not found give
    // "Conciliación: 3 archivos · 5 leídos · 4 conciliados · 1 sin match"; with no match and
    // nothing already paid it would be a warning without the prefix.
    if (!algoBien && algoMal)
        return {Aviso::advertencia, unidas, true};
    return {Aviso::exito,
            unidas.isEmpty() ? QStringLiteral("Conciliación lista") : QStringLiteral("Conciliación: ") + unidas, true};
}

QString nombreTxt(const QString &nombre)
{
    // The test ignores case but the name keeps its own, so "LOTE.TXT" is returned unchanged.
    if (nombre.toLower().endsWith(QLatin1String(".txt")))
        return nombre;
    return nombre + QStringLiteral(".txt");
}

QString modoNormalizado(const QString &modo)
{
    return modo.trimmed().toLower();
}

QString etiquetaModo(const QString &modo)
{
    const QString m = modoNormalizado(modo);
    if (m == QLatin1String("cliente"))
        return QStringLiteral("Cliente");
    if (m == QLatin1String("empresa"))
        return QStringLiteral("Empresa");
    if (m == QLatin1String("exonerada"))
        return QStringLiteral("Exonerada");
    // An unknown mode is shown exactly as received, not in its trimmed, lower-cased form.
    return modo;
}

bool pideConfirmacion(bool pendienteDesignacion, const QString &modoActual, const QString &elegido)
{
    const QString actual = modoNormalizado(modoActual);
    // Both sides are normalised, so going from " Cliente " to "cliente" is no change and does not
    // ask.
    return !pendienteDesignacion && !actual.isEmpty() && actual != modoNormalizado(elegido);
}

QString tituloCambioModo(const QString &elegido)
{
    return QStringLiteral("Cambiar a ") + etiquetaModo(elegido);
}

QString cuerpoCambioModo(const QString &elegido)
{
    const QString m = modoNormalizado(elegido);
    if (m == QLatin1String("empresa"))
        return QStringLiteral("Se registrará el gasto de detracción en Pagos.");
    if (m == QLatin1String("cliente"))
        return QStringLiteral("Se quitará el gasto de detracción. El cliente asumirá el depósito.");
    if (m == QLatin1String("exonerada"))
        return QStringLiteral("La operación dejará de aplicar detracción.");
    // An unknown mode has no consequence to describe, so the body is empty while the title still
    // names the mode.
    return {};
}

QString avisoModoGuardado(const QString &modo)
{
    const QString m = modoNormalizado(modo);
    if (m == QLatin1String("cliente"))
        return QStringLiteral("Cliente asume la detracción. El neto a cobrar es total − detracción.");
    if (m == QLatin1String("empresa"))
        return QStringLiteral("Gasto de detracción registrado. Revísalo en Pagos.");
    if (m == QLatin1String("exonerada"))
        return QStringLiteral("Detracción exonerada.");
    return QStringLiteral("Modo de detracción actualizado.");
}

QString fichaClienteTexto(const QJsonObject &ficha)
{
    // Missing and null keys both become empty text, so a label keeps its line even without a
    // value.
    const auto v = [&ficha](const char *key) {
        const QJsonValue value = ficha.value(QLatin1String(key));
        return value.isUndefined() || value.isNull() ? QString() : value.toVariant().toString();
    };
    // The order is what the user reads, and the empty entry sets the instruction apart. Without
    // series and number the voucher line still reads "CPE: -".
    const QStringList lineas{
        QStringLiteral("RUC proveedor: ") + v("ruc_proveedor"),
        QStringLiteral("Razón: ") + v("razon_proveedor"),
        QStringLiteral("Cuenta BN: ") + v("cuenta_bn"),
        QStringLiteral("Código bien: ") + v("codigo_bien"),
        QStringLiteral("Monto: ") + v("monto_detraccion"),
        QStringLiteral("Periodo: ") + v("periodo_tributario"),
        QStringLiteral("CPE: ") + v("serie") + QLatin1Char('-') + v("numero"),
        QString(),
        v("instruccion"),
    };
    return lineas.join(QLatin1Char('\n'));
}

QString tituloConstancia(const QString &nroConstancia, const QString &nroComprobante)
{
    // The trimmed constancia number wins over the voucher; blank text counts as absent for both.
    if (!nroConstancia.trimmed().isEmpty())
        return QStringLiteral("Constancia ") + nroConstancia.trimmed();
    if (!nroComprobante.trimmed().isEmpty())
        return nroComprobante.trimmed();
    return QStringLiteral("Constancia");
}

QString nombreBaseConstancia(const QString &nroConstancia, qint64 idResolucion)
{
    const QString nro = nroConstancia.trimmed();
    // The resolution id gives a name when there is no number: id 57 yields "constancia_57".
    return nro.isEmpty() ? QStringLiteral("constancia_") + QString::number(idResolucion) : nro;
}

} // namespace detraccion_operaciones
