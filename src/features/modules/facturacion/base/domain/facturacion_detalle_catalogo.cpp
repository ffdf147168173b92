/*
 * Sorts voucher lines into goods or services and maps any stored or typed unit text onto a unit
 * that kind allows. Type text is first reduced to "bien" or "servicio", which picks one of two
 * constant unit lists; the cleaned unit is then looked up there and replaced by the kind's default
 * when absent. Labels and names come from the same lists, so lookups agree with what the lists
 * offer. A record without a type gets one guessed from its unit. The tables are built on first use
 * and handed out by const reference.
 */
#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"

#include "core/api/json_readers.h"

#include <QSet>

namespace {

// Joined in by unidadCatalogo and searched for again by nombre(), so building and splitting a
// label must share this one text.
const QString kSeparadorEtiquetaUnidad = QStringLiteral(" — ");

FacturacionUnidadOpcion unidadCatalogo(const char *codigo, const char *nombre, const char *tipo)
{
    const QString c = QString::fromUtf8(codigo);
    // Names hold accents such as "Galón" and are read as UTF-8; the type is plain ASCII, for which
    // Latin-1 gives the same text.
    return {c, c + kSeparadorEtiquetaUnidad + QString::fromUtf8(nombre), QString::fromLatin1(tipo)};
}

// Steps shared by the normalisation and the legacy guess: no fall-back.
QString limpiarUnidadCatalogo(const QString &unidad)
{
    QString u = unidad.trimmed().toUpper();
    if (u.size() > 3)
        u = u.left(3);
    // The aliases compare exactly, so they need the trimming and upper case done above: " kg "
    // ends as "KGM", while "kilos" is cut to "KIL" and matches neither alias.
    if (u == QLatin1String("TN"))
        return QStringLiteral("TNE");
    if (u == QLatin1String("KG"))
        return QStringLiteral("KGM");
    return u;
}

} // namespace

QString FacturacionUnidadOpcion::nombre() const
{
    // For "NIU — Unidad" the separator is found at 3 and is 3 characters long, so the name starts
    // at 6. A label without it is returned whole.
    const qsizetype at = etiqueta.indexOf(kSeparadorEtiquetaUnidad);
    return (at < 0 ? etiqueta : etiqueta.mid(at + kSeparadorEtiquetaUnidad.size())).trimmed();
}

const QList<FacturacionTipoItemOpcion> &FacturacionDetalleCatalogo::tiposItem()
{
    static const QList<FacturacionTipoItemOpcion> tipos{
        {QStringLiteral("servicio"), QStringLiteral("Servicio")},
        {QStringLiteral("bien"), QStringLiteral("Bien")},
    };
    return tipos;
}

const QList<FacturacionUnidadOpcion> &FacturacionDetalleCatalogo::unidadesBien()
{
    static const QList<FacturacionUnidadOpcion> unidades{
        unidadCatalogo("NIU", "Unidad", "bien"),
        unidadCatalogo("KGM", "Kilogramo", "bien"),
        unidadCatalogo("GRM", "Gramo", "bien"),
        unidadCatalogo("LTR", "Litro", "bien"),
        unidadCatalogo("MTR", "Metro", "bien"),
        unidadCatalogo("MTK", "Metro cuadrado", "bien"),
        unidadCatalogo("MTQ", "Metro cúbico", "bien"),
        unidadCatalogo("TNE", "Tonelada", "bien"),
        unidadCatalogo("GLI", "Galón inglés (4,55 L)", "bien"),
        unidadCatalogo("PK", "Paquete", "bien"),
        unidadCatalogo("BX", "Caja", "bien"),
        unidadCatalogo("SET", "Juego/Conjunto", "bien"),
        unidadCatalogo("KT", "Kit", "bien"),
    };
    return unidades;
}

const QList<FacturacionUnidadOpcion> &FacturacionDetalleCatalogo::unidadesServicio()
{
    // KGM, GRM and TNE are also in the goods list with another tipoItem, so a code alone does not
    // tell the kind of line.
    static const QList<FacturacionUnidadOpcion> unidades{
        unidadCatalogo("ZZ", "Servicio", "servicio"),
        unidadCatalogo("KGM", "Kilogramo", "servicio"),
        unidadCatalogo("GRM", "Gramo", "servicio"),
        unidadCatalogo("TNE", "Tonelada", "servicio"),
        unidadCatalogo("HUR", "Hora", "servicio"),
        unidadCatalogo("DAY", "Día", "servicio"),
        unidadCatalogo("MON", "Mes", "servicio"),
        unidadCatalogo("C62", "Sin unidad específica", "servicio"),
    };
    return unidades;
}

QString FacturacionDetalleCatalogo::normalizarTipoItem(const QString &tipo)
{
    const QString t = tipo.trimmed().toLower();
    return t == QLatin1String("bien") ? t : QStringLiteral("servicio");
}

QString FacturacionDetalleCatalogo::unidadDefault(const QString &tipo)
{
    // Each default must stay in its own type's list, or buscarUnidad would find nothing for an
    // unknown unit.
    return normalizarTipoItem(tipo) == QLatin1String("bien") ? QStringLiteral("NIU") : QStringLiteral("ZZ");
}

const QList<FacturacionUnidadOpcion> &FacturacionDetalleCatalogo::unidadesParaTipo(const QString &tipo)
{
    return normalizarTipoItem(tipo) == QLatin1String("bien") ? unidadesBien() : unidadesServicio();
}

QString FacturacionDetalleCatalogo::normalizarUnidad(const QString &unidad, const QString &tipo)
{
    const QString u = limpiarUnidadCatalogo(unidad);
    // The same unit can pass for one type and not the other: "ltr" stays "LTR" for "bien" but
    // becomes "ZZ" for "servicio".
    for (const FacturacionUnidadOpcion &o : unidadesParaTipo(tipo)) {
        if (o.codigo == u)
            return u;
    }
    return unidadDefault(tipo);
}

std::optional<FacturacionUnidadOpcion> FacturacionDetalleCatalogo::buscarUnidad(const QString &unidad,
                                                                                const QString &tipo)
{
    // Normalising first means an unknown unit yields the default's option rather than none.
    const QString u = normalizarUnidad(unidad, tipo);
    for (const FacturacionUnidadOpcion &o : unidadesParaTipo(tipo)) {
        if (o.codigo == u)
            return o;
    }
    return std::nullopt;
}

QString FacturacionDetalleCatalogo::nombreUnidad(const QString &unidad, const QString &tipo)
{
    const std::optional<FacturacionUnidadOpcion> o = buscarUnidad(unidad, tipo);
    return o ? o->nombre() : QString();
}

QString FacturacionDetalleCatalogo::etiquetaTipoItem(const QString &tipo)
{
    const QString t = normalizarTipoItem(tipo);
    for (const FacturacionTipoItemOpcion &o : tiposItem()) {
        if (o.valor == t)
            return o.etiqueta;
    }
    return QStringLiteral("Servicio");
}

QString FacturacionDetalleCatalogo::inferirTipoItemLegacy(const QJsonObject &registro)
{
    // A blank type counts as absent and leads to the guess, but an unknown one such as "x" becomes
    // "servicio" without a look at the unit.
    const std::optional<QString> tipo = json::optText(registro.value(QLatin1String("tipo_item")));
    if (tipo && !tipo->trimmed().isEmpty())
        return normalizarTipoItem(*tipo);
    // The weights TNE, KGM and GRM are valid for both types; the guess settles them as services.
    static const QSet<QString> legacyServicio{
        QStringLiteral("ZZ"),  QStringLiteral("HUR"), QStringLiteral("DAY"), QStringLiteral("MON"),
        QStringLiteral("C62"), QStringLiteral("TNE"), QStringLiteral("KGM"), QStringLiteral("GRM"),
    };
    const QString u = limpiarUnidadCatalogo(json::optText(registro.value(QLatin1String("unidad_medida"))).value_or(QString()));
    // A missing unit is an empty text here, so it gives "bien", whereas a missing type in
    // normalizarTipoItem gives "servicio".
    return legacyServicio.contains(u) ? QStringLiteral("servicio") : QStringLiteral("bien");
}

QString FacturacionDetalleCatalogo::tipoItemDesdeCodigoModo(int modo, const QString &unidad)
{
    if (modo == 2)
        return QStringLiteral("bien");
    if (modo == 1 || modo == 3)
        return QStringLiteral("servicio");
    // The record carries no "tipo_item", which makes the guess rest on the unit alone: mode 0 with
    // "tn" gives "servicio".
    QJsonObject registro;
    registro.insert(QLatin1String("unidad_medida"), unidad);
    return inferirTipoItemLegacy(registro);
}

QStringList FacturacionDetalleCatalogo::descripcionesUnicas(const QStringList &descripciones)
{
    QStringList out;
    QSet<QString> vistas;
    for (const QString &d : descripciones) {
        const QString t = d.trimmed();
        if (t.isEmpty())
            continue;
        // The lower-case key serves only the comparison; the trimmed text is what goes out, so "
        // Flete ", "FLETE" and "" leave just "Flete".
        const QString clave = t.toLower();
        if (vistas.contains(clave))
            continue;
        vistas.insert(clave);
        out << t;
    }
    return out;
}

QStringList FacturacionDetalleCatalogo::ultimasDescripcionesUnicas(const QStringList &descripciones)
{
    // Takes the first five after repeats are dropped, so they are the latest only when the caller
    // passes the newest first.
    return descripcionesUnicas(descripciones).mid(0, 5);
}
