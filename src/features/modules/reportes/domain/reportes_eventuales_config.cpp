/*
 * Defines which levels and columns the report offers and repairs selections against that list. A
 * selection is one flat list that mixes level keys with column keys, the root's columns being
 * written as root, dot, name. normalizarSeleccion drops unknown keys, then fills in what the
 * report can't do without, and bloquesParaApi reduces a selection to its levels. The tables are
 * built on first use and kept, so the references handed out stay valid.
 */
#include "features/modules/reportes/domain/reportes_eventuales_config.h"

#include "features/modules/reportes/domain/reportes_servicios_config.h"

using namespace reportes_seleccion;

namespace {

const QString kRaizEventual = QStringLiteral("gasto_eventual");
const QString kPagosEventual = QStringLiteral("pagos");
const QString kComprobantesEventual = QStringLiteral("comprobantes_compra");

// The name "monto" gives "gasto_eventual.monto". The text is read as Latin-1, so names must stay
// plain ASCII.
QString campoEventual(const char *nombre)
{
    return kRaizEventual + QLatin1Char('.') + QString::fromLatin1(nombre);
}

} // namespace

const QList<ReportesNivelConfig> &ReportesEventualesConfig::niveles()
{
    // The root has to stay first, because seleccionPorDefecto takes its columns from the first
    // level. The payment and voucher columns are borrowed from the services report, so a change
    // there changes this report too.
    static const QList<ReportesNivelConfig> n{
        {kRaizEventual, QStringLiteral("Gasto"), QStringLiteral("money_off_csred_outlined"),
         {{campoEventual("ambito"), QStringLiteral("Ámbito")},
          {campoEventual("grupo"), QStringLiteral("Grupo")},
          {campoEventual("generica"), QStringLiteral("Genérica")},
          {campoEventual("especifica"), QStringLiteral("Específica")},
          {campoEventual("ejecutora"), QStringLiteral("Ejecutora")},
          {campoEventual("fecha"), QStringLiteral("Fecha")},
          {campoEventual("monto"), QStringLiteral("Monto")},
          {campoEventual("estado"), QStringLiteral("Estado")}},
         true},
        {kPagosEventual, QStringLiteral("Pagos"), QStringLiteral("request_quote_outlined"),
         ReportesServiciosConfig::camposPagos(), false},
        {kComprobantesEventual, QStringLiteral("Comprobantes"), QStringLiteral("receipt_long_outlined"),
         ReportesServiciosConfig::camposComprobantesCompra(), false},
    };
    return n;
}

const QStringList &ReportesEventualesConfig::seleccionPorDefecto()
{
    // The root key comes first and its columns follow; normalizarSeleccion relies on this when it
    // skips one entry to get the columns alone. Payments and vouchers are not part of the default.
    static const QStringList s = [] {
        QStringList out{kRaizEventual};
        for (const auto &c : niveles().first().campos)
            out.append(c.first);
        return out;
    }();
    return s;
}

QStringList ReportesEventualesConfig::normalizarSeleccion(const QStringList &entrada)
{
    static const QSet<QString> conocidas = clavesConocidas(niveles());
    // A selection of only these (no grouping column) is an old default: the full default stands in.
    static const QSet<QString> antiguas{kRaizEventual, campoEventual("ambito"), campoEventual("especifica"),
                                        campoEventual("fecha"), campoEventual("monto")};
    // Unknown keys are dropped and the order is kept. Repeats stay in until the last step.
    QStringList lista;
    for (const QString &e : entrada)
        if (conocidas.contains(e))
            lista.append(e);
    if (!lista.contains(kRaizEventual))
        lista.prepend(kRaizEventual);
    if (algunoEmpiezaCon(lista, kRaizEventual + QLatin1Char('.'))) {
        // The root with only "ambito" and "monto" becomes the full default, while adding "estado"
        // or "pagos" keeps the selection. The default itself holds columns outside this set, so a
        // second pass doesn't land here again.
        const bool soloAntiguas =
            std::all_of(lista.cbegin(), lista.cend(), [](const QString &e) { return antiguas.contains(e); });
        if (soloAntiguas)
            return seleccionPorDefecto();
        const QString grupo = campoEventual("grupo");
        const QString generica = campoEventual("generica");
        const QString especifica = campoEventual("especifica");
        // The order matters: each missing column is placed after the one before it, so "grupo"
        // must be in the list before "generica" looks for it, and "generica" before "especifica".
        if (!lista.contains(grupo))
            insertarDespues(lista, campoEventual("ambito"), grupo);
        if (!lista.contains(generica))
            insertarDespues(lista, grupo, generica);
        if (!lista.contains(especifica))
            insertarDespues(lista, generica, especifica);
    } else {
        // No root column was chosen, so all the default ones are added. The root key is skipped
        // because it is already in the list: "pagos" alone becomes the root, "pagos" and then the
        // columns.
        lista.append(seleccionPorDefecto().mid(1));
    }
    // Vouchers bring the payments level along, but payments don't bring vouchers.
    if (nivelActivo(lista, kComprobantesEventual)) {
        agregarSiFalta(lista, kComprobantesEventual);
        agregarSiFalta(lista, kPagosEventual);
    } else if (nivelActivo(lista, kPagosEventual)) {
        agregarSiFalta(lista, kPagosEventual);
    }
    // Comes last, so that it also removes repeats that were in the input.
    return sinDuplicados(lista);
}

QStringList ReportesEventualesConfig::bloquesParaApi(const QStringList &seleccion)
{
    // The root and the payments rule are applied again here, so a selection that hasn't gone
    // through normalizarSeleccion still gives a complete set of blocks.
    QStringList bloques = nivelesEnOrden(seleccion);
    agregarSiFalta(bloques, kRaizEventual);
    if (bloques.contains(kComprobantesEventual))
        agregarSiFalta(bloques, kPagosEventual);
    return bloques;
}
