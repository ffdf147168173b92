/*
 * Translates a raw SUNAT state into what billing views show, and counts and orders lists of
 * states. Label, colour and icons all come from one table, searched by the normalised text, so a
 * new state needs just one new row to be known to the four look-ups. A state without a row still
 * gets an answer from each look-up's own fallback. Counting works on state keys instead, and its
 * result is the input of the ordering function.
 */
#include "features/modules/facturacion/base/domain/facturacion_sunat_vocabulario.h"

#include "features/modules/facturacion/base/models/sunat_estados.h"

#include <algorithm>

namespace {

// One row of the state table; the label is fixed unless `etiqueta` is empty.
struct FilaEstadoSunat
{
    // Must be spelled exactly as normalizarEstadoSunat returns it, in lower case with blanks and
    // no accents, or the row is never found.
    const char *normal;
    // Read as UTF-8, since "Anulación" has an accent; the other texts of the row are read as
    // Latin-1 and should stay plain ASCII.
    const char *etiqueta;
    ColorEstadoSunat color;
    const char *icono;
    const char *iconoTabla;
};

constexpr ColorEstadoSunat kVerde{ColorEstadoSunatRol::fijo, 0xFF22C55E};
constexpr ColorEstadoSunat kPizarra{ColorEstadoSunatRol::fijo, 0xFF64748B};
constexpr ColorEstadoSunat kCeleste{ColorEstadoSunatRol::fijo, 0xFF0EA5E9};
constexpr ColorEstadoSunat kAmbar{ColorEstadoSunatRol::fijo, 0xFFF59E0B};
constexpr ColorEstadoSunat kGris{ColorEstadoSunatRol::fijo, 0xFF94A3B8};
constexpr ColorEstadoSunat kPrimario{ColorEstadoSunatRol::primario, 0};

// Gives a pointer into a static table, valid for the whole run, or null for a state without a row;
// callers must handle the null.
const FilaEstadoSunat *filaEstadoSunat(const QString &normal)
{
    static const FilaEstadoSunat filas[] = {
        {"aceptado", "Aceptado", kVerde, "check_circle_rounded", "check"},
        {"rechazado", "Rechazado", {ColorEstadoSunatRol::error, 0}, "cancel_rounded", "warning_amber_rounded"},
        {"pendiente", "Pendiente", {ColorEstadoSunatRol::pendiente, 0}, "hourglass_top_rounded", "schedule_rounded"},
        {"no enviado", "No enviado", kPizarra, "cloud_off_outlined", "schedule_rounded"},
        {"en proceso", "En proceso", kCeleste, "sync_rounded", "schedule_rounded"},
        {"enviado", "Enviado", kCeleste, "outbound_rounded", "schedule_rounded"},
        {"observado", "Observado", kAmbar, "info_outline_rounded", "warning_amber_rounded"},
        {"anulado", "Anulado", kGris, "block_rounded", "block_rounded"},
        {"baja", "Baja", kGris, "block_rounded", "block_rounded"},
        {"anulacion en proceso", "Anulación en curso", kPrimario, "help_outline_rounded", "schedule_rounded"},
        {"borrador", "Borrador", kPizarra, "cloud_off_outlined", "schedule_rounded"},
    };
    for (const FilaEstadoSunat &f : filas)
        if (normal == QLatin1String(f.normal))
            return &f;
    return nullptr;
}

// Raises only the first letter of each word and leaves the rest alone: "por revisar" becomes "Por
// Revisar". The empty check covers the pieces that split gives for an empty text or doubled
// blanks.
QString palabrasCapitalizadas(const QString &normal)
{
    QStringList palabras = normal.split(QLatin1Char(' '));
    for (QString &p : palabras)
        if (!p.isEmpty())
            p = p.left(1).toUpper() + p.mid(1);
    return palabras.join(QLatin1Char(' '));
}

// These are state keys, as claveEstadoSunat gives them, hence "no_enviado" with an underscore
// where the table above has "no enviado".
const QStringList &clavesPreferidasSunat()
{
    static const QStringList claves{QStringLiteral("aceptado"), QStringLiteral("pendiente"),
                                    QStringLiteral("rechazado"), QStringLiteral("no_enviado")};
    return claves;
}

} // namespace

QString etiquetaEstadoSunat(const QString &estado)
{
    const QString normal = normalizarEstadoSunat(estado);
    if (const FilaEstadoSunat *f = filaEstadoSunat(normal))
        return QString::fromUtf8(f->etiqueta);
    // Tested after the table and before capitalising, which would turn an empty state into an
    // empty label.
    if (normal.isEmpty())
        return QStringLiteral("Sin estado");
    return palabrasCapitalizadas(normal);
}

ColorEstadoSunat colorRolEstadoSunat(const QString &estado)
{
    const FilaEstadoSunat *f = filaEstadoSunat(normalizarEstadoSunat(estado));
    // An unknown state takes the primary colour, the same as a void in progress.
    return f ? f->color : kPrimario;
}

QString iconoEstadoSunat(const QString &estado)
{
    const FilaEstadoSunat *f = filaEstadoSunat(normalizarEstadoSunat(estado));
    return QLatin1String(f ? f->icono : "help_outline_rounded");
}

QString iconoEstadoSunatTabla(const QString &estado)
{
    const FilaEstadoSunat *f = filaEstadoSunat(normalizarEstadoSunat(estado));
    return QLatin1String(f ? f->iconoTabla : "schedule_rounded");
}

double progresoEstadoSunat(const QString &estado)
{
    switch (faseProcesoSunat(estado)) {
    case 0:
        return 0.15;
    case 2:
        return 1.0;
    // Any phase other than 0 and 2 counts as in transit, so an unforeseen one shows a bar partly
    // filled.
    default:
        return 0.58;
    }
}

bool estadoSunatEsAceptado(const QString &estado)
{
    return normalizarEstadoSunat(estado) == QLatin1String("aceptado");
}

bool estadoSunatEsRechazado(const QString &estado)
{
    return normalizarEstadoSunat(estado) == QLatin1String("rechazado");
}

bool estadoSunatChipSpinnerGirando(const QString &estado)
{
    const QString n = normalizarEstadoSunat(estado);
    return n == QLatin1String("pendiente") || n == QLatin1String("en proceso");
}

bool estadoSunatChipSpinnerEstatico(const QString &estado)
{
    const QString n = normalizarEstadoSunat(estado);
    return n == QLatin1String("enviado") || n == QLatin1String("observado");
}

// A list of pairs is used instead of a map because the order of first appearance matters:
// estadosSunatOrdenados settles ties by it. Each state is searched linearly, which is cheap as
// long as there are few distinct keys.
ConteoEstadosSunat contarPorEstadoSunat(const QStringList &estados)
{
    ConteoEstadosSunat out;
    for (const QString &e : estados) {
        const QString clave = claveEstadoSunat(e);
        auto it = std::find_if(out.begin(), out.end(), [&](const auto &p) { return p.first == clave; });
        if (it == out.end())
            out.append({clave, 1});
        else
            ++it->second;
    }
    return out;
}

int contarEstadosSunatAceptados(const QStringList &estados)
{
    return int(std::count_if(estados.begin(), estados.end(), estadoSunatEsAceptado));
}

int contarEstadosSunatRechazados(const QStringList &estados)
{
    return int(std::count_if(estados.begin(), estados.end(), estadoSunatEsRechazado));
}

// Counts by subtraction, so rejected, blank and unknown states are all included: 10 states with 7
// accepted give 3.
int contarEstadosSunatDistintosDeAceptado(const QStringList &estados)
{
    return int(estados.size()) - contarEstadosSunatAceptados(estados);
}

// With observado 5, no_enviado 1, baja 5 and aceptado 2, the result is aceptado, no_enviado,
// observado, baja: the preferred keys lead whatever their count, and the tie at 5 keeps its
// incoming order.
QStringList estadosSunatOrdenados(const ConteoEstadosSunat &conteo)
{
    ConteoEstadosSunat orden = conteo;
    const QStringList &preferidas = clavesPreferidasSunat();
    // A strict weak order: preferred keys by their place, before any other; others by count.
    std::stable_sort(orden.begin(), orden.end(), [&](const auto &a, const auto &b) {
        const qsizetype ia = preferidas.indexOf(a.first);
        const qsizetype ib = preferidas.indexOf(b.first);
        // If either key is preferred, the counts play no part. Two different preferred keys never
        // tie, and a key compared with itself gives false, as the sort requires.
        if (ia >= 0 || ib >= 0) {
            if (ia < 0)
                return false;
            if (ib < 0)
                return true;
            return ia < ib;
        }
        // Must stay a strict comparison; with >= equal counts would each come before the other and
        // break the sort's contract.
        return a.second > b.second;
    });
    QStringList out;
    for (const auto &p : orden)
        out.append(p.first);
    return out;
}
