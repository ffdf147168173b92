/*
 * Turns one service's profit result into what an accordion list shows: a painted header and a body
 * of panels with the freight, the expenses and the result. The header is a plain struct that
 * paints itself and holds no widgets, while the body is built once, in its constructor, from the
 * same kind of result. Inside the body a child widget fetches the expense lines through a detached
 * coroutine and rebuilds its content for the loading, failed and loaded states. A generation
 * counter ties an answer to the request that asked for it. Header and body use the same
 * completeness test and the same green or amber rule, so they agree.
 */
#include "features/modules/resultados/ui/resultados_operativa_acordeon.h"

#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/general/bento/resultados_bento.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/resultados/ui/resultados_desglose_partes.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

using namespace resultados_desglose;

namespace {

const QColor kVerdeOperativa = QColor::fromRgba(resultados_colores::kVerde);
const QColor kAmbarOperativa = QColor::fromRgba(resultados_colores::kAmbar);

// Profit as a percentage of income: 250 over 1000 gives "25.0%". The text is rounded to one
// decimal, but `valor`, when given, receives the unrounded figure so that a caller can choose a
// tone from it.
QString margenDe(Decimal utilidad, Decimal ingreso, double *valor = nullptr)
{
    // Without a positive income the margin is 0, which also keeps the division from running on
    // zero.
    const double m = ingreso > Decimal() ? utilidad.toDouble() / ingreso.toDouble() * 100.0 : 0.0;
    if (valor)
        *valor = m;
    return QString::number(m, 'f', 1) + QLatin1Char('%');
}

// A line of the breakdown: the amount without its sign (a loss shows by its colour).
Fila *filaAbsoluta(const QString &label, Decimal monto, TonoMonto tono, bool destacado, QWidget *parent)
{
    // The sign is dropped by abs(), so the caller has to choose a tone that tells a loss from a
    // gain.
    Fila::Estilo estilo;
    estilo.destacado = destacado;
    return new Fila(label, resultadosBentoMoney(parent, monto.abs()), std::move(tono), estilo, parent);
}

// A titled panel of lines with an accent bar; the title in the text colour when emphasised.
PanelBarra *grupoOperativo(const QString &titulo, QColor color, bool destacado, QWidget *parent)
{
    auto *panel = new PanelBarra(color, parent);
    auto *label = new QLabel(titulo, panel);
    label->setTextFormat(Qt::PlainText);
    // The colours are read inside the callback, from the theme the label has at that moment, and
    // not captured when the panel is built.
    followKorvanTheme(label, [label, color, destacado] {
        const KorvanThemeData t = KorvanTheme::of(label);
        t.text.labelLarge.withWeight(800).withColor(destacado ? t.scheme.onSurface : color).applyTo(label);
    });
    panel->columna()->addWidget(label);
    return panel;
}

// Reads one service's recurring expenses and names each from the catalogue of concepts. The
// parameters are taken by value because they must live in the coroutine's frame across the awaits.
QCoro::Task<QList<OperativaGastoLinea>> leerLineasGasto(OperativaLineasFuentes f, qint64 idServicio)
{
    // This runs inside the coroutine, so the exception reaches whoever awaits the task.
    if (!f.gastos)
        throw AppException(QStringLiteral("No se pudieron cargar las líneas de gasto."));
    // The catalogue is loaded here when it is empty and no load is running. A load already under
    // way is not waited for; the catalogue is read after the next await, so whatever has arrived
    // by then is used and other lines fall back to their description.
    if (f.economicos && f.economicos->items().isEmpty() && !f.economicos->loading())
        co_await f.economicos->refresh(true);
    const QList<GastoRecurrenteAsignado> items = co_await f.gastos->listGastosRecurrentes(idServicio);
    // Indexed by id so that each line finds its concept without a scan. The hash is complete
    // before the loop and is not changed in it, which keeps the iterators and pointers taken below
    // valid.
    QHash<qint64, Economico> catalogo;
    if (f.economicos)
        for (const Economico &e : f.economicos->items())
            catalogo.insert(e.idEconomico, e);
    QList<OperativaGastoLinea> lineas;
    for (const GastoRecurrenteAsignado &item : items) {
        const QJsonObject o = item.valor.toObject();
        const QJsonValue id = o.value(QStringLiteral("id_economico"));
        std::optional<qint64> idEconomico;
        bool ok = false;
        // The id may come as a number or as text. A number is written with up to 17 significant
        // digits and parsed as an integer: 42.0 becomes "42" and is accepted, 12.5 stays "12.5"
        // and fails, and a missing id is an empty text that also fails.
        const qint64 leido = (id.isDouble() ? QString::number(id.toDouble(), 'g', 17) : id.toString()).toLongLong(&ok);
        // Without a usable id the line is kept, and its name comes from the description.
        if (ok && !item.idConFraccion)
            idEconomico = leido;
        // The end iterator stands for "no concept", both for a line without an id and for an id
        // the catalogue lacks.
        const auto concepto = idEconomico ? catalogo.constFind(*idEconomico) : catalogo.constEnd();
        const QJsonValue descripcion = o.value(QStringLiteral("descripcion"));
        // Missing and null both count as no description. A value that is not text, such as the
        // number 15, goes through QVariant and becomes "15", where toString() on the JSON value
        // would give an empty text.
        const std::optional<QString> texto =
            descripcion.isUndefined() || descripcion.isNull()
                ? std::nullopt
                : std::optional<QString>(descripcion.isString() ? descripcion.toString() : descripcion.toVariant().toString());
        lineas.append({labelEconomico(concepto != catalogo.constEnd() ? &*concepto : nullptr, texto),
                       montoLineaGasto(o.value(QStringLiteral("monto")))});
    }
    co_return lineas;
}

} // namespace

QString labelEconomico(const Economico *concepto, const std::optional<QString> &descripcion)
{
    // A null concept counts as two missing names, so the description is tried directly. Blank
    // texts are passed over as if they were absent.
    for (const std::optional<QString> &t : {concepto ? concepto->especifica : std::nullopt,
                                            concepto ? concepto->generica : std::nullopt, descripcion})
        if (t && !t->trimmed().isEmpty())
            return t->trimmed();
    return QStringLiteral("Gasto");
}

QString inicialEjecutora(const QString &nombre)
{
    const QString t = nombre.trimmed();
    if (t.isEmpty())
        return QStringLiteral("·");
    // Cutting by grapheme keeps a letter together with its combining accent; taking the first
    // QChar could split it, or halve a surrogate pair.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
    const qsizetype fin = finder.toNextBoundary();
    // If no boundary is found the first unit is taken. Upper case is applied last, as it can
    // lengthen the text: "ß" becomes "SS".
    return t.left(fin > 0 ? fin : 1).toUpper();
}

QColor colorEjecutora(qint64 idEjecutora)
{
    static constexpr QRgb paleta[] = {0xFF0EA5E9, 0xFFF59E0B, 0xFF14B8A6, 0xFF84CC16,
                                      0xFFFB7185, 0xFF22C55E, 0xFFFB923C, 0xFF38BDF8};
    // The absolute value keeps a negative id from giving a negative index. The colour depends on
    // the id alone, so it is the same on each paint; ids 10 and 18 both give index 2 and share a
    // colour.
    return QColor::fromRgba(paleta[std::llabs(idEjecutora) % 8]);
}

// Null, booleans, objects and text that does not parse count as 0 and do not stop the load, so one
// odd line does not cost the others.
Decimal montoLineaGasto(const QJsonValue &valor)
{
    if (valor.isDouble())
        return Decimal::fromDouble(valor.toDouble());
    if (valor.isString())
        return Decimal::fromString(valor.toString().trimmed()).value_or(Decimal());
    return Decimal();
}

// ---- OperativaGastosLineas

OperativaGastosLineas::OperativaGastosLineas(Servicio servicio, Decimal total, OperativaLineasFuentes fuentes,
                                             QWidget *parent)
    : QWidget(parent), m_servicio(std::move(servicio)), m_total(total), m_fuentes(fuentes)
{
    // This outer layout stays for the life of the widget; construir() swaps the single content
    // widget inside it.
    m_columna = new QVBoxLayout(this);
    m_columna->setContentsMargins(0, 0, 0, 0);
    cargar();
}

void OperativaGastosLineas::setServicio(Servicio servicio, Decimal total)
{
    // Compared before m_servicio is overwritten. With the same id the lines already held are drawn
    // again with the new total; with another id they belong to the old service and are fetched
    // anew.
    const bool otro = servicio.idServicio != m_servicio.idServicio;
    m_servicio = std::move(servicio);
    m_total = total;
    if (otro)
        cargar();
    else
        construir();
}

// Starts a load. The flags are set before construir() so that it draws the progress circle, and
// lines from an earlier load stay hidden meanwhile because construir() returns early while
// loading.
void OperativaGastosLineas::cargar()
{
    m_cargando = true;
    m_fallo = false;
    construir();
    // The incremented number is stored in the member and handed to this load. Loads still in
    // flight hold a smaller number and are dropped when they finish.
    startDetached(cargarLineas(m_servicio.idServicio, ++m_generacion), QStringLiteral("rentabilidad.lineas"));
}

// Fetches the lines and publishes them if they are still wanted. The id and the generation are
// parameters, fixed at the start, because the members may change during the await.
QCoro::Task<void> OperativaGastosLineas::cargarLineas(qint64 idServicio, quint64 generacion)
{
    const AliveGuard alive(this);
    // A local copy, so that the work below captures values and does not reach through `this`,
    // which may be destroyed while the request runs.
    const OperativaLineasFuentes fuentes = m_fuentes;
    // The lambda is not a coroutine itself: it passes its captures by value to leerLineasGasto,
    // whose own frame keeps them.
    std::function<QCoro::Task<QList<OperativaGastoLinea>>()> work = [fuentes, idServicio] {
        return leerLineasGasto(fuentes, idServicio);
    };
    OperationOptions opciones;
    opciones.failureText = QStringLiteral("No se pudieron cargar las líneas de gasto.");
    const OperationOutcome<QList<OperativaGastoLinea>> r =
        co_await runOperation<QList<OperativaGastoLinea>>(alive, opciones, work);
    // Gone, or switched to another service meanwhile: this answer is not shown.
    if (r.stopped() || !alive || generacion != m_generacion)
        co_return;
    // The state is complete before construir() reads it, and the signal comes last so that a
    // listener finds both the flags and the content up to date.
    m_cargando = false;
    m_fallo = r.failed();
    // A failed load empties the list, so lines of the service shown before cannot appear under
    // this one.
    m_lineas = r.done() ? *r.value : QList<OperativaGastoLinea>();
    construir();
    emit cargaTerminada();
}

// Rebuilds the content from the current state: progress circle, failure notice, "Sin asignar", or
// lines with a total.
void OperativaGastosLineas::construir()
{
    // The old content goes when control returns to the event loop; the pointer is replaced at
    // once, so nothing here touches it again.
    if (m_contenido)
        m_contenido->deleteLater();
    m_contenido = new QWidget(this);
    auto *lay = new QVBoxLayout(m_contenido);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    m_columna->addWidget(m_contenido);
    if (m_cargando) {
        auto *circulo = new CircularProgressIndicator(20, 2.5, m_contenido);
        lay->addWidget(circulo, 0, Qt::AlignHCenter);
        return;
    }
    // The detraction is not among the loaded lines. It comes from the service itself, so it can be
    // shown even when the load failed.
    const Decimal detraccion = m_servicio.montoDetraccionEmpresaEfectivo();
    QList<OperativaGastoLinea> visibles;
    Decimal suma;
    for (const OperativaGastoLinea &l : std::as_const(m_lineas)) {
        // The sum takes in the lines that are filtered out of view too, so hiding a line does not
        // alter the total.
        suma += l.monto;
        if (presente(l.monto))
            visibles.append(l);
    }
    // There is no return here: after the notice a detraction and its total can still follow.
    if (m_fallo) {
        auto *aviso = textoAtenuado(
            QStringLiteral("No se pudieron cargar las líneas de gasto (cierra y abre la fila para reintentar)."), m_contenido);
        aviso->setObjectName(QStringLiteral("falloLineas"));
        lay->addWidget(aviso);
    }
    if (visibles.isEmpty() && !presente(detraccion)) {
        // "Sin asignar" would be a false statement after a failure, when it is not known whether
        // there are lines.
        if (!m_fallo)
            lay->addWidget(filaAbsoluta(QStringLiteral("Sin asignar"), Decimal(), TonoMonto::atenuado(), false, m_contenido));
        return;
    }
    for (const OperativaGastoLinea &l : std::as_const(visibles))
        lay->addWidget(filaAbsoluta(l.label, l.monto, TonoMonto::de(kAmbarOperativa), false, m_contenido));
    if (presente(detraccion))
        lay->addWidget(filaAbsoluta(QStringLiteral("Detracción"), detraccion, TonoMonto::de(kAmbarOperativa), false,
                                    m_contenido));
    lay->addWidget(divisor(m_contenido));
    // The total handed in wins when it is above the threshold; otherwise it is worked out here.
    // Lines of 120 and 80 with a detraction of 20 and a total of zero give 220.
    const Decimal total = m_total > Decimal::fromUnits(100) ? m_total : suma + detraccion;
    lay->addWidget(filaAbsoluta(QStringLiteral("Total gastos"), total, TonoMonto::de(kAmbarOperativa), true, m_contenido));
}

// ---- OperativaDesgloseUnico

OperativaDesgloseUnico::OperativaDesgloseUnico(const RentabilidadViajeResult &r, OperativaLineasFuentes fuentes,
                                               QWidget *parent)
    : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const Servicio &s = r.servicio;
    // Decides below whether the expenses count: a service that is not complete lists them but
    // subtracts nothing.
    const bool completo = servicioCompletoParaRentabilidad(s);
    const Decimal detraccion = s.montoDetraccionEmpresaEfectivo();
    // The expenses known for a service that is not complete: the scheduled recurring amount, or 0
    // without one, plus the detraction if it is above the threshold.
    const Decimal costoServicio =
        s.montoRecurrenteProgramado.value_or(Decimal()) + (detraccion > Decimal::fromUnits(100) ? detraccion : Decimal());

    PanelBarra *ingreso = grupoOperativo(QStringLiteral("Ingreso"), kVerdeOperativa, false, this);
    ingreso->columna()->addWidget(filaAbsoluta(QStringLiteral("Base imponible"), r.base, TonoMonto::de(kVerdeOperativa), false, ingreso));
    if (presente(r.igv))
        ingreso->columna()->addWidget(filaAbsoluta(QStringLiteral("IGV"), r.igv, TonoMonto::de(kVerdeOperativa), false, ingreso));
    ingreso->columna()->addWidget(filaAbsoluta(QStringLiteral("Flete"), r.ingreso, TonoMonto::de(kVerdeOperativa), true, ingreso));
    col->addWidget(ingreso);

    PanelBarra *gastos = grupoOperativo(completo ? QStringLiteral("Gastos") : QStringLiteral("Gastos \u00B7 no restan"),
                                        kAmbarOperativa, false, this);
    // The expense panel keeps a figure in both cases: the direct cost for a complete service, the
    // scheduled cost for one in progress.
    m_lineas = new OperativaGastosLineas(s, completo ? r.costoDirecto : costoServicio, fuentes, gastos);
    gastos->columna()->addWidget(m_lineas);
    col->addWidget(gastos);

    // Break-even counts as a gain, so a profit of exactly 0 is green.
    const QColor acento = r.utilidadOperativa >= Decimal() ? kVerdeOperativa : kAmbarOperativa;
    PanelBarra *resultado = grupoOperativo(QStringLiteral("Resultado"), acento, true, this);
    resultado->columna()->addWidget(filaAbsoluta(QStringLiteral("Flete"), r.ingreso, TonoMonto::texto(), false, resultado));
    // Zero for a service in progress, in line with the title "no restan" of the panel above.
    resultado->columna()->addWidget(filaAbsoluta(QStringLiteral("Gastos"), completo ? r.costoDirecto : Decimal(),
                                                 TonoMonto::atenuado(), false, resultado));
    resultado->columna()->addWidget(divisor(resultado));
    // The row shows a loss without its minus sign, so the tone by sign is what marks it.
    resultado->columna()->addWidget(filaAbsoluta(QStringLiteral("Total"), r.utilidadOperativa,
                                                 TonoMonto::porSigno(r.utilidadOperativa), true, resultado));
    double margen = 0;
    const QString margenTexto = margenDe(r.utilidadOperativa, r.ingreso, &margen);
    // The tone follows the unrounded margin: -0.004 keeps the plain text tone, while -12.5 is
    // muted.
    resultado->columna()->addWidget(new Fila(QStringLiteral("Margen"), margenTexto,
                                             margen < -0.005 ? TonoMonto::atenuado() : TonoMonto::texto(), {}, resultado));
    col->addWidget(resultado);
}

// ---- ResultadosOperativaAcordeonRow

QString ResultadosOperativaAcordeonRow::titulo() const
{
    // A code made of blanks counts as missing, so the title falls back to the id and is not left
    // empty.
    const QString codigo = resultado.servicio.codigo.value_or(QString()).trimmed();
    return codigo.isEmpty() ? QStringLiteral("Srv. ") + QString::number(resultado.servicio.idServicio) : codigo;
}

bool ResultadosOperativaAcordeonRow::completo() const
{
    // The same test as in OperativaDesgloseUnico, so the pill and the expense panel's title cannot
    // disagree.
    return servicioCompletoParaRentabilidad(resultado.servicio);
}

QString ResultadosOperativaAcordeonRow::chipEstado() const
{
    return completo() ? QStringLiteral("Completo") : QStringLiteral("En curso");
}

QColor ResultadosOperativaAcordeonRow::colorEstado() const
{
    return completo() ? kVerdeOperativa : kAmbarOperativa;
}

QString ResultadosOperativaAcordeonRow::segundaLinea() const
{
    const QString cliente = resultado.servicio.clienteNombre.value_or(QString()).trimmed();
    return cliente.isEmpty() ? QStringLiteral("—") : cliente;
}

QColor ResultadosOperativaAcordeonRow::colorResultado() const
{
    // The same rule as the accent of the result panel: 0 is still green.
    return resultado.utilidadOperativa >= Decimal() ? kVerdeOperativa : kAmbarOperativa;
}

QString ResultadosOperativaAcordeonRow::margenTexto() const
{
    return margenDe(resultado.utilidadOperativa, resultado.ingreso);
}

// Lays the header out from the right: the chevron first, then the amounts at their natural width,
// and the texts on the left share what remains.
void ResultadosOperativaAcordeonRow::pintar(QPainter &p, const QRect &rect, const QWidget *context) const
{
    const KorvanThemeData t = KorvanTheme::of(context);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the 1 px outline falls on whole pixels and stays inside
    // `rect`.
    const QRectF caja = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(korvan_color::withAlpha(t.scheme.outlineVariant, 0.6), 1));
    p.setBrush(t.dark ? t.scheme.surfaceContainerHigh : t.scheme.surfaceContainerLow);
    p.drawRoundedRect(caja, 14, 14);

    const int pad = 14;
    // The box fills the whole of `rect`, but the contents keep to a strip of fixed height at its
    // top, so a taller rectangle does not move them.
    const QRect cabecera(rect.left(), rect.top(), rect.width(), kAltoCabecera);
    // Chevron, then the amount and margin, at the end.
    const QRectF chevron(cabecera.right() - pad - 20, cabecera.top() + (kAltoCabecera - 20) / 2.0, 20, 20);
    // A nested save, so that the shift and the half turn affect the chevron alone. The origin
    // moves to its centre, which is why the icon is painted from -10 to 10.
    p.save();
    p.translate(chevron.center());
    if (expandido)
        p.rotate(180);
    MaterialIcons::paint(&p, QRectF(-10, -10, 20, 20), QStringLiteral("expand_more"), t.scheme.onSurfaceVariant);
    p.restore();
    const QFont fMonto = t.text.titleSmall.withWeight(800).font(context);
    const QFont fMargen = t.text.labelSmall.withWeight(700).font(context);
    const QString monto = resultadosBentoMoney(context, resultado.utilidadOperativa);
    const QFontMetrics mm(fMonto);
    const QFontMetrics mg(fMargen);
    // Both texts share the width of the wider one and so line up on the right: widths of 90 and 40
    // give two boxes of 90.
    const int anchoDerecha = std::max(mm.horizontalAdvance(monto), mg.horizontalAdvance(margenTexto()));
    const int finDerecha = int(chevron.left()) - 10;
    // Centres the two lines as one block: heights of 20 and 16 leave (72 - 36) / 2 = 18 above.
    const int yMonto = cabecera.top() + (kAltoCabecera - mm.height() - mg.height()) / 2;
    p.setPen(colorResultado());
    p.setFont(fMonto);
    p.drawText(QRect(finDerecha - anchoDerecha, yMonto, anchoDerecha, mm.height()), Qt::AlignRight | Qt::AlignVCenter, monto);
    p.setFont(fMargen);
    p.drawText(QRect(finDerecha - anchoDerecha, yMonto + mm.height(), anchoDerecha, mg.height()),
               Qt::AlignRight | Qt::AlignVCenter, margenTexto());

    // Title and state pill, then the client and the unit tag.
    const int x0 = cabecera.left() + pad;
    // The width left for the texts, with a gap of 12 before the amounts. The title row and the
    // client row both divide it.
    const int libre = finDerecha - anchoDerecha - 12 - x0;
    const QFont fTitulo = t.text.titleSmall.withWeight(700).font(context);
    const QFont fChip = t.text.labelSmall.withWeight(700).font(context);
    const QFontMetrics mt(fTitulo);
    const QFontMetrics mc(fChip);
    const int anchoChip = mc.horizontalAdvance(chipEstado()) + 14;
    // The pill keeps its full width and the title gives way: with 200 free and a pill of 70 the
    // title gets at most 122 and is elided beyond that. The floor of 0 covers very narrow rows.
    const int anchoTitulo = std::max(0, std::min(mt.horizontalAdvance(titulo()) + 2, libre - anchoChip - 8));
    const int yTitulo = cabecera.top() + 14;
    p.setFont(fTitulo);
    p.setPen(t.scheme.onSurface);
    p.drawText(QRect(x0, yTitulo, anchoTitulo, mt.height()), Qt::AlignLeft | Qt::AlignVCenter,
               mt.elidedText(titulo(), Qt::ElideRight, anchoTitulo));
    const QRectF pill(x0 + anchoTitulo + 8, yTitulo + (mt.height() - mc.height() - 4) / 2.0, anchoChip, mc.height() + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(korvan_color::withAlpha(colorEstado(), t.dark ? 0.24 : 0.14));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setFont(fChip);
    p.setPen(colorEstado());
    p.drawText(pill, Qt::AlignCenter, chipEstado());

    const QFont fCliente = t.text.bodySmall.font(context);
    const QFontMetrics mcl(fCliente);
    const int yCliente = yTitulo + mt.height() + 6;
    const QString unidad = ejecutoraNombre.value_or(QString()).trimmed();
    int anchoTag = 0;
    if (!unidad.isEmpty()) {
        const int maxNombre = 160 - 26;
        anchoTag = std::min(160, 26 + mc.horizontalAdvance(unidad) + 8);
        // After the cap of 160 the tag may take at most half of the free width, so 200 free allow
        // 100 and the client keeps the rest.
        anchoTag = std::min(anchoTag, std::max(0, libre / 2));
        // Without a unit id the colour is that of id 0, the first of the palette.
        const QColor c = colorEjecutora(resultado.servicio.idEjecutora.value_or(0));
        const QRectF tag(x0 + libre - anchoTag, yCliente, anchoTag, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(korvan_color::withAlpha(c, t.dark ? 0.2 : 0.12));
        p.drawRoundedRect(tag, 6, 6);
        const QRectF cuadro(tag.left() + 3, tag.top() + 3, 14, 14);
        p.setBrush(korvan_color::withAlpha(c, t.dark ? 0.35 : 0.22));
        p.drawRoundedRect(cuadro, 3, 3);
        p.setPen(c);
        // The painter still has the pill's font, which is the one `mc` measured for the tag's
        // width.
        p.drawText(cuadro, Qt::AlignCenter, inicialEjecutora(unidad));
        const int anchoNombre = std::min(maxNombre, int(tag.width()) - 26);
        p.drawText(QRectF(tag.left() + 22, tag.top(), anchoNombre, tag.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   mc.elidedText(unidad, Qt::ElideRight, anchoNombre));
    }
    // The client gets what the tag leaves, less a gap of 8, or the full width when there is no
    // tag.
    const int anchoCliente = std::max(0, libre - (anchoTag > 0 ? anchoTag + 8 : 0));
    p.setFont(fCliente);
    p.setPen(t.scheme.onSurfaceVariant);
    p.drawText(QRect(x0, yCliente, anchoCliente, 20), Qt::AlignLeft | Qt::AlignVCenter,
               mcl.elidedText(segundaLinea(), Qt::ElideRight, anchoCliente));
    p.restore();
}
