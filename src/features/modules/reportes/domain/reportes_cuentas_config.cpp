/*
 * Holds the column catalogue of the accounts report and repairs stored column selections to fit
 * it. A key is either a level ("cuenta") or a level, a dot and a field ("cuenta.fecha"), and the
 * catalogue, the default selection and the repair steps all share these keys. normalizarSeleccion
 * works on an ordered list, while the functions that pick active fields take a set, so the order
 * matters only up to that point.
 */
#include "features/modules/reportes/domain/reportes_cuentas_config.h"

using namespace reportes_seleccion;

namespace {

const QString kCuenta = QStringLiteral("cuenta");
const QString kMovimientos = QStringLiteral("movimientos");

QString campoCuenta(const char *nombre)
{
    return kCuenta + QLatin1Char('.') + QString::fromLatin1(nombre);
}

QString campoMovimiento(const char *nombre)
{
    return kMovimientos + QLatin1Char('.') + QString::fromLatin1(nombre);
}

} // namespace

const QList<ReportesNivelConfig> &ReportesCuentasConfig::niveles()
{
    // The order of the levels is relied on below: the default selection and the active-field
    // functions take the account level at index 0 and the movements level at index 1.
    static const QList<ReportesNivelConfig> n{
        {kCuenta, QStringLiteral("Cuenta"), QStringLiteral("account_balance_wallet_outlined"),
         {{campoCuenta("lado"), QStringLiteral("Lado")},
          {campoCuenta("codigo"), QStringLiteral("Cuenta / Expediente")},
          {campoCuenta("contraparte"), QStringLiteral("Razón social")},
          {campoCuenta("documento"), QStringLiteral("Factura")},
          {campoCuenta("fecha_factura"), QStringLiteral("Fecha factura")},
          {campoCuenta("fecha"), QStringLiteral("Fecha")},
          {campoCuenta("ejecutora"), QStringLiteral("Ejecutora")},
          {campoCuenta("generica"), QStringLiteral("Genérica")},
          {campoCuenta("especifica"), QStringLiteral("Específica")},
          {campoCuenta("detalle"), QStringLiteral("Detalle")},
          {campoCuenta("total"), QStringLiteral("Total")},
          {campoCuenta("movido"), QStringLiteral("Cobrado / Pagado")},
          {campoCuenta("pendiente"), QStringLiteral("Pendiente")},
          {campoCuenta("estado"), QStringLiteral("Estado")},
          {campoCuenta("dias"), QStringLiteral("Días")}},
         true},
        {kMovimientos, QStringLiteral("Movimientos"), QStringLiteral("payments_outlined"),
         {{campoMovimiento("tipo"), QStringLiteral("Tipo")},
          {campoMovimiento("fecha"), QStringLiteral("Fecha")},
          {campoMovimiento("monto"), QStringLiteral("Monto")},
          {campoMovimiento("medio"), QStringLiteral("Medio")},
          {campoMovimiento("estado"), QStringLiteral("Estado")},
          {campoMovimiento("voucher"), QStringLiteral("Voucher")}},
         false},
    };
    return n;
}

const QStringList &ReportesCuentasConfig::seleccionPorDefecto()
{
    // Derived from niveles(), so a field added to a level joins the default unless it is excluded
    // here. The result has 22 keys: the two levels, 14 of the 15 account fields and the 6 movement
    // fields.
    static const QStringList s = [] {
        QStringList out{kCuenta};
        // The free detail is off until the user chooses it.
        for (const auto &c : niveles().at(0).campos)
            if (c.first != campoCuenta("detalle"))
                out.append(c.first);
        out.append(kMovimientos);
        for (const auto &c : niveles().at(1).campos)
            out.append(c.first);
        return out;
    }();
    return s;
}

QStringList ReportesCuentasConfig::normalizarSeleccion(const QStringList &entrada)
{
    static const QSet<QString> conocidas = clavesConocidas(niveles());
    QStringList lista;
    for (const QString &crudo : entrada) {
        const QString e = crudo.trimmed();
        // Unknown keys and repeats are dropped, and the first occurrence keeps its place. The
        // comparison is case-sensitive.
        if (!e.isEmpty() && conocidas.contains(e) && !lista.contains(e))
            lista.append(e);
    }
    // The account level cannot be switched off. An empty input therefore becomes "cuenta" plus its
    // default fields, with movements left out.
    if (!lista.contains(kCuenta))
        lista.prepend(kCuenta);
    // A movement field brings in its level, because camposMovimientosActivos returns nothing
    // without the level key.
    if (algunoEmpiezaCon(lista, kMovimientos + QLatin1Char('.')) && !lista.contains(kMovimientos))
        lista.append(kMovimientos);
    // The dot in the prefix keeps the level key "cuenta" from counting as one of its own fields.
    if (!algunoEmpiezaCon(lista, kCuenta + QLatin1Char('.')))
        for (const QString &d : seleccionPorDefecto())
            if (d.startsWith(kCuenta + QLatin1Char('.')))
                agregarSiFalta(lista, d);
    const QString fecha = campoCuenta("fecha");
    const QString ejecutora = campoCuenta("ejecutora");
    const QString generica = campoCuenta("generica");
    const QString especifica = campoCuenta("especifica");
    if (!lista.contains(ejecutora) && !lista.contains(generica) && !lista.contains(especifica)
        && lista.contains(fecha)) {
        // All three go in at the same index, so they are inserted in reverse: each one pushes the
        // earlier ones right, giving fecha, ejecutora, generica, especifica. A list that already
        // has one of them is left alone.
        const qsizetype at = lista.indexOf(fecha) + 1;
        lista.insert(at, especifica);
        lista.insert(at, generica);
        lista.insert(at, ejecutora);
    }
    // documento has to be handled before fecha_factura, which uses it as the key to be placed
    // after.
    const QString documento = campoCuenta("documento");
    if (!lista.contains(documento))
        insertarDespues(lista, campoCuenta("contraparte"), documento);
    const QString fechaFactura = campoCuenta("fecha_factura");
    if (!lista.contains(fechaFactura))
        insertarDespues(lista, documento, fechaFactura);
    // This runs after the step that may add the level, so an input with only "movimientos.monto"
    // gains both the level and the voucher.
    if (lista.contains(kMovimientos))
        agregarSiFalta(lista, campoMovimiento("voucher"));
    return lista;
}

ReportesCampos ReportesCuentasConfig::camposCuentaActivos(const QSet<QString> &seleccion)
{
    return camposEn(niveles().at(0), seleccion);
}

ReportesCampos ReportesCuentasConfig::camposMovimientosActivos(const QSet<QString> &seleccion)
{
    // Movement fields left in the set without their level key are ignored. The account level needs
    // no such check, since normalizarSeleccion puts its key in every list.
    if (!tieneGrupo(seleccion))
        return {};
    return camposEn(niveles().at(1), seleccion);
}

bool ReportesCuentasConfig::tieneGrupo(const QSet<QString> &seleccion)
{
    return seleccion.contains(kMovimientos);
}
