/*
 * Builds the costs-and-expenses step of the income tax view as nested accordions. Datos::de turns
 * the flow's figures into the step's inputs; the step opens onto three boxes and a
 * paid-against-documented bar, a box onto its expense groups, and a group onto its document tiles.
 * Headers are filled in the constructors, while bodies are handed to setCuerpo as functions that
 * add widgets to the layout they are given. Those functions hold copies of their data, so they do
 * not depend on the constructor arguments still being alive.
 */
#include "features/modules/contabilidad/ui/renta_costos_gastos.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace renta_ui;

namespace {

// Takes the widget and returns its colour, so the function itself can be given to divisor and the
// line follows that widget's theme. The same holds for fondoCaja, which the accordions pass to
// their base class.
QColor lineaSuave(const QWidget *w)
{
    return korvan_color::withAlpha(KorvanTheme::of(w).scheme.outline, 0.2);
}

QColor fondoCaja(const QWidget *w)
{
    return KorvanTheme::of(w).scheme.surfaceContainer;
}

} // namespace

// The header shows the group's name, voucher count and amount; the documents appear only in the
// body. Child widgets belong to their Qt parent and nested layouts to the layout they are added
// to, so nothing here is deleted by hand.
GenericaGastoAcordeon::GenericaGastoAcordeon(const renta::GrupoGenericaGasto &grupo, const RentaFormatoMonto &fmt, QWidget *parent)
    : RentaDesplegable(fondoCaja, {}, 12, parent)
{
    setObjectName(QStringLiteral("GenericaGastoAcordeon"));
    setMargenes(QMargins(10, 8, 10, 8));
    QHBoxLayout *fila = filaCabecera();
    fila->setSpacing(10);
    fila->addWidget(iconoEnCaja(cabecera(), QStringLiteral("category"), 28, fija(renta::kAmbarRenta, 0.12), fija(renta::kAmbarRenta), 7), 0,
                    Qt::AlignVCenter);
    auto *col = new QVBoxLayout;
    col->setSpacing(1);
    QLabel *nombre = texto(cabecera(), QStringLiteral("GenericaNombre"), [](const QWidget *w) { return estilo(w, 12.5, 700); }, grupo.nombre);
    nombre->setWordWrap(true);
    col->addWidget(nombre);
    const int n = static_cast<int>(grupo.items.size());
    // Only exactly one gets the singular; zero reads "0 comprobantes".
    col->addWidget(texto(cabecera(), QStringLiteral("GenericaConteo"), [](const QWidget *w) { return estilo(w, 11, 500, apagado(w)); },
                         n == 1 ? QStringLiteral("1 comprobante") : QStringLiteral("%1 comprobantes").arg(n)));
    // Stretch 1 gives the spare width to the name, which wraps, while the amount column with
    // stretch 0 keeps the room it asks for.
    fila->addLayout(col, 1);
    auto *derecha = new QVBoxLayout;
    derecha->setSpacing(0);
    QLabel *m = texto(cabecera(), QStringLiteral("GenericaMonto"), [](const QWidget *w) { return cifras(w, 13, 800); }, fmt(grupo.monto()));
    m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    derecha->addWidget(m, 0, Qt::AlignRight);
    fila->addLayout(derecha, 0);
    const QList<QJsonObject> docs = renta::documentosPorMonto(grupo);
    // The list and the formatter are captured by value: `grupo` and `fmt` are references that may
    // be gone when this function runs.
    setCuerpo([docs, fmt](QWidget *cuerpo, QVBoxLayout *c) {
        c->setSpacing(6);
        c->addWidget(divisor(cuerpo, lineaSuave));
        for (const QJsonObject &item : docs)
            c->addWidget(new RentaDetalleTile(renta::tileGastoRenta(item), fmt, cuerpo));
    }, derecha, 16);
}

// Amount and groups come from different inputs: montoTexto arrives ready-made, while the groups
// are worked out from `meses` for this `caja`. A box can therefore show an amount and still have
// nothing to open.
CasillaCostoGastoAcordeon::CasillaCostoGastoAcordeon(const Datos &d, const RentaFormatoMonto &fmt, QWidget *parent)
    : RentaDesplegable(fondoCaja, {}, 12, parent)
{
    setObjectName(QStringLiteral("CasillaCostoGastoAcordeon"));
    setMargenes(QMargins(12, 10, 12, 10));
    QHBoxLayout *fila = filaCabecera();
    fila->setSpacing(10);
    fila->addWidget(new RentaIcono(d.icono, 18, [](const QWidget *) { return color(renta::kAmbarRenta); }, cabecera()), 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(1);
    QLabel *titulo = texto(cabecera(), QStringLiteral("CasillaTitulo"), [](const QWidget *w) { return estilo(w, 13, 700); }, d.titulo);
    titulo->setWordWrap(true);
    col->addWidget(titulo);
    col->addWidget(new RentaCasillaLabel({d.casilla}, renta::RentaCasillaNivel::paso, cabecera()));
    fila->addLayout(col, 1);
    QLabel *m = texto(cabecera(), QStringLiteral("CasillaMonto"), [](const QWidget *w) { return cifras(w, 13.5, 800); }, d.montoTexto);
    m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fila->addWidget(m, 0, Qt::AlignTop);
    const QList<renta::GrupoGenericaGasto> grupos = renta::genericasPorMonto(d.meses, d.caja);
    m_genericas = static_cast<int>(grupos.size());
    // A note of blanks only counts as no note; any other is shown as it came, untrimmed.
    const std::optional<QString> nota = d.nota && !d.nota->trimmed().isEmpty() ? d.nota : std::nullopt;
    // Shared by the closed row and the opened body, so the note looks the same and has the same
    // object name in both places.
    const auto etiquetaNota = [](QWidget *parent, const QString &t) {
        QLabel *l = texto(parent, QStringLiteral("CasillaNota"), [](const QWidget *w) {
            KorvanTextStyle s = estilo(w, 11.5, 500, apagado(w)).withItalic();
            s.height = 1.3;
            return s;
        }, t);
        l->setWordWrap(true);
        return l;
    };
    if (grupos.isEmpty()) {
        // A box that never opens shows its note on its own row.
        if (nota) {
            m_notaCerrada = etiquetaNota(cabecera(), *nota);
            columnaCabecera()->addWidget(m_notaCerrada);
        }
        // Leaving before setCuerpo is what keeps the box without a body. On this path genericas()
        // is 0, and notaCerrada() is non-null only here, when there is a note.
        return;
    }
    // etiquetaNota is a local lambda, so it too has to be copied in; captured by reference it
    // would dangle once the constructor returned.
    setCuerpo([grupos, fmt, nota, etiquetaNota](QWidget *cuerpo, QVBoxLayout *c) {
        c->setSpacing(6);
        c->addWidget(divisor(cuerpo, lineaSuave));
        for (const renta::GrupoGenericaGasto &g : grupos)
            c->addWidget(new GenericaGastoAcordeon(g, fmt, cuerpo));
        if (nota) {
            c->addSpacing(2);
            c->addWidget(etiquetaNota(cuerpo, *nota));
        }
    });
}

// The rules are worked out in the initializer list because the body reads them for the fill, the
// bar's colour and the legend. The documented amount takes no part in them and is only printed.
BarraPagadoVsCostosAviso::BarraPagadoVsCostosAviso(Decimal pagado, Decimal documentado, Decimal porcentaje, bool exceso,
                                                   const RentaFormatoMonto &fmt, QWidget *parent)
    : QWidget(parent)
    , m_reglas(renta::barraPagadoVsCostos(pagado, porcentaje, exceso))
{
    setObjectName(QStringLiteral("BarraPagadoVsCostosAviso"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    m_barra = new RentaBarra(5, 3, this);
    // The bar turns amber on the rules' alert, whereas the documented amount below takes its
    // colour straight from `exceso`; a change to one does not carry over to the other.
    m_barra->setProgreso(m_reglas.relleno, color(m_reglas.alerta ? renta::kAmbarRenta : renta::kVerdeRenta));
    col->addWidget(m_barra);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(12);
    auto *izq = new QVBoxLayout;
    izq->setSpacing(1);
    izq->addWidget(texto(this, QStringLiteral("BarraPagadoMonto"), [](const QWidget *w) { return cifras(w, 12.5, 700); }, fmt(pagado)));
    izq->addWidget(texto(this, QStringLiteral("BarraPagadoLabel"), [](const QWidget *w) { return estilo(w, 10.5, 500, apagado(w)); },
                         QStringLiteral("Pagado")));
    fila->addLayout(izq, 1);
    auto *der = new QVBoxLayout;
    der->setSpacing(1);
    m_documentado = texto(this, QStringLiteral("BarraDocumentadoMonto"), [exceso](const QWidget *w) {
        return cifras(w, 12.5, 700, exceso ? color(renta::kAmbarRenta) : KorvanTheme::of(w).scheme.onSurface);
    }, fmt(documentado));
    m_documentado->setAlignment(Qt::AlignRight);
    der->addWidget(m_documentado);
    // The last % is literal, as no digit follows it: a value of 85 gives "Documentado · 85%".
    m_leyenda = texto(this, QStringLiteral("BarraDocumentadoLabel"), [](const QWidget *w) { return estilo(w, 10.5, 500, apagado(w)); },
                      QStringLiteral("Documentado · %1%").arg(m_reglas.porcentaje));
    m_leyenda->setAlignment(Qt::AlignRight);
    der->addWidget(m_leyenda);
    fila->addLayout(der, 1);
    col->addLayout(fila);
}

// The total becomes text here, while the other amounts stay Decimal and are formatted when the
// body is built. The bar's documented amount comes from costosVsPagado and not from
// totalCostosGastos, so the two must not be taken for one figure.
FlujoCostosGastosEjercicio::Datos FlujoCostosGastosEjercicio::Datos::de(const renta::RentaFlujoFiguras &f)
{
    Datos c;
    c.total = renta_ui::monto(f.totalCostosGastos);
    c.modoMes = f.modoMes;
    c.costoVentas = f.costoVentas;
    c.gastosOperativos = f.gastosOperativos;
    c.gastosAdministrativos = f.gastosAdministrativos;
    c.meses = f.mesesDetalleCostos;
    c.pagado = f.montoPagado;
    c.documentado = f.costosVsPagado;
    c.porcentaje = f.porcentajeCostosSobrePagado;
    c.exceso = f.excedePagado;
    return c;
}

// Month mode changes only the title in this widget; the figures and months have to be already
// limited to the month when they arrive.
FlujoCostosGastosEjercicio::FlujoCostosGastosEjercicio(const Datos &d, QWidget *parent)
    : RentaDesplegable(fondoPaso, bordePaso, 16, parent)
{
    setObjectName(QStringLiteral("FlujoCostosGastosEjercicio"));
    setAnimado(true);
    QHBoxLayout *fila = filaCabecera();
    fila->addWidget(iconoEnCaja(cabecera(), QStringLiteral("remove_circle_outline"), 40, fija(renta::kAmbarRenta, 0.10),
                                fija(renta::kAmbarRenta), -1),
                    0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    QLabel *titulo = texto(cabecera(), QStringLiteral("RentaPasoTitulo"), [](const QWidget *w) { return estilo(w, 14, 700); },
                           d.modoMes ? QStringLiteral("Costos y gastos") : QStringLiteral("Costos y gastos del ejercicio"));
    titulo->setWordWrap(true);
    col->addWidget(titulo);
    auto *casillas = new RentaCasillaLabel({QStringLiteral("462"), QStringLiteral("468"), QStringLiteral("473")},
                                           renta::RentaCasillaNivel::paso, cabecera());
    casillas->setWordWrap(true);
    col->addWidget(casillas);
    fila->addLayout(col, 1);
    QLabel *total = texto(cabecera(), QStringLiteral("RentaPasoValor"), [](const QWidget *w) { return cifras(w, 16, 900, color(renta::kAmbarRenta)); },
                          d.total);
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fila->addWidget(total, 0, Qt::AlignTop);
    // Copies the whole of Datos, including the month list, since `d` is the caller's object.
    setCuerpo([d](QWidget *cuerpo, QVBoxLayout *c) {
        // Captures nothing, so the boxes and the groups within them can copy it into their own
        // body functions without tying it to this scope.
        const RentaFormatoMonto fmt = [](Decimal x) { return renta_ui::monto(x); };
        c->setSpacing(0);
        c->addWidget(divisor(cuerpo, lineaSuave));
        c->addSpacing(10);
        // The entries are filled by position in the field order of
        // CasillaCostoGastoAcordeon::Datos, so reordering its fields means reordering these too.
        // All three get the same months, and `caja` is what separates their groups.
        const QList<CasillaCostoGastoAcordeon::Datos> cajas{
            {QStringLiteral("Costo de ventas"), QStringLiteral("462"), fmt(d.costoVentas), QStringLiteral("inventory_outlined"),
             renta::CasillaGastoRenta::costoVentas, d.meses, std::nullopt},
            {QStringLiteral("Gastos operativos"), QStringLiteral("468"), fmt(d.gastosOperativos), QStringLiteral("local_shipping_outlined"),
             renta::CasillaGastoRenta::operativos, d.meses,
             QStringLiteral("Consolidado en cas. 462 (operación). Valor referencial: S/ 0.")},
            {QStringLiteral("Gastos de administración"), QStringLiteral("473"), fmt(d.gastosAdministrativos),
             QStringLiteral("corporate_fare_outlined"), renta::CasillaGastoRenta::administracion, d.meses, std::nullopt}};
        for (qsizetype i = 0; i < cajas.size(); ++i) {
            // The gap goes between boxes and not above the first: three boxes give two gaps.
            if (i > 0)
                c->addSpacing(8);
            c->addWidget(new CasillaCostoGastoAcordeon(cajas.at(i), fmt, cuerpo));
        }
        c->addSpacing(12);
        c->addWidget(new BarraPagadoVsCostosAviso(d.pagado, d.documentado, d.porcentaje, d.exceso, fmt, cuerpo));
    });
}
