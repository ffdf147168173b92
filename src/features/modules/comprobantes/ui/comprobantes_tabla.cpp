/*
 * Paints the vouchers table and sets up its columns. configurarTablaComprobantes runs once to
 * attach the model and the delegate, and aplicarColumnasTabla then hides and measures columns for
 * a state tab when the rows are in. Measuring asks the delegate's sizeHint for each cell's width,
 * and paint later draws within that width, so the paddings added in one must agree with the
 * offsets used in the other. The delegate keeps no row data: it reads the record from the model
 * and the theme from the view on each call. The functions in comprobantes_pintura take all they
 * need as arguments, which lets the cards draw with them too.
 */
#include "features/modules/comprobantes/ui/comprobantes_tabla.h"

#include "features/modules/comprobantes/ui/comprobantes_filas_model.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/module_list_card_check.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

namespace fe = comprobantes_fila_estado;
using Col = ComprobantesFilasModel;

namespace {

const QColor kVerdeTabla(0xFF22C55E);

// Columns whose texts may take two lines.
bool dosLineas(int c)
{
    return c == Col::proveedor || c == Col::generica || c == Col::especifica || c == Col::refGastos
           || c == Col::refPagos || c == Col::ejecutora || c == Col::fecha;
}

// Widest a text column grows before its text wraps or elides.
int anchoMaximo(int c)
{
    switch (c) {
    case Col::proveedor:
    case Col::generica:
    case Col::especifica:
        return 220;
    case Col::ejecutora:
    case Col::refGastos:
    case Col::refPagos:
        return 170;
    default:
        return 260;
    }
}

// Moves each channel from a towards b by the share t, so 0 gives a, 1 gives b and 0.07 keeps 93%
// of a. The result is opaque whatever the alpha of the inputs.
QColor mezcla(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), 1.0f);
}

// True for a data row of state tab 3 whose voucher is confirmed, ignoring case and outer spaces in
// its state. A row without a voucher is not one.
bool esConsulta(const ComprobantesFilasModel &m, const ComprobantesFila &f)
{
    const QJsonObject *c = f.item.comprobante();
    return f.esDato() && m.listado().estadoKpi == 3 && c
           && c->value(QStringLiteral("estado")).toString().trimmed().toLower() == QLatin1String("confirmado");
}

} // namespace

ComprobantesTablaPaleta ComprobantesTablaPaleta::de(const KorvanThemeData &t)
{
    const KorvanColorScheme &s = t.scheme;
    ComprobantesTablaPaleta p;
    if (t.dark) {
        const QColor base = korvan_color::compositeOver(korvan_color::withAlpha(s.primary, 0.08), s.surfaceContainerHighest);
        p.fondoFilaHijo = mezcla(base, s.surfaceContainerHigh, 0.07);
        p.acento = korvan_color::withAlpha(s.primary, 0.52);
    } else {
        // The tint is laid over the same surface it is then mixed back into, so the 5.5% of
        // primary ends near 0.055 x 0.91 = 5%.
        const QColor base = korvan_color::compositeOver(korvan_color::withAlpha(s.primary, 0.055), s.surfaceContainerHigh);
        p.fondoFilaHijo = mezcla(base, s.surfaceContainerHigh, 0.09);
        p.acento = korvan_color::withAlpha(s.primary, 0.40);
    }
    return p;
}

namespace comprobantes_pintura {

// Fills the lines greedily, breaking at spaces, and elides just the last permitted line. With room
// for five equal letters and two lines, "abc defgh" gives "abc" and "defgh", while "abcdefgh",
// having no space, is split into "abcde" and "fgh".
QStringList lineas(const QFontMetrics &fm, const QString &texto, int ancho, int maximo)
{
    if (maximo <= 1 || fm.horizontalAdvance(texto) <= ancho)
        return {fm.elidedText(texto, Qt::ElideRight, std::max(0, ancho))};
    QStringList out;
    int inicio = 0;
    while (inicio < texto.size() && out.size() < maximo) {
        // The last line takes all that remains and lets the elision cut it, so no text is dropped
        // without an ellipsis.
        if (out.size() == maximo - 1) {
            out << fm.elidedText(texto.mid(inicio).trimmed(), Qt::ElideRight, std::max(0, ancho));
            break;
        }
        // The longest run up to a space that fits.
        int fin = inicio;
        // End of the last whole word that fitted; -1 means that no break was found yet.
        int corte = -1;
        while (fin < texto.size()) {
            ++fin;
            if (fm.horizontalAdvance(texto.mid(inicio, fin - inicio)) > ancho)
                break;
            if (fin == texto.size() || texto.at(fin) == QLatin1Char(' '))
                corte = fin;
        }
        if (fm.horizontalAdvance(texto.mid(inicio)) <= ancho)
            corte = int(texto.size());
        // A single word wider than the line is cut before the character that overflowed. At least
        // one character is taken even when the width is 0, otherwise the loop would not advance.
        if (corte <= inicio)
            corte = std::max(inicio + 1, fin - 1);
        out << texto.mid(inicio, corte - inicio).trimmed();
        inicio = corte;
        // Skips the spaces at the break so that the next line is measured from its first word.
        while (inicio < texto.size() && texto.at(inicio) == QLatin1Char(' '))
            ++inicio;
    }
    return out;
}

int pintarPill(QPainter *p, const QRectF &donde, const KorvanThemeData &t, int conteo, const QFont &fuente)
{
    const QString texto = QString::number(conteo);
    const QFontMetrics fm(fuente);
    // Text plus 6 on each side, but never under 22: a digit 8 wide would need 20 and gets 22,
    // while three such digits take 36. Callers that reserve room for the pill repeat this sum, so
    // change them together. Of the given rectangle only the left edge and the vertical centre
    // count.
    const int w = std::max(22, fm.horizontalAdvance(texto) + 12);
    const QRectF pill(donde.left(), donde.center().y() - 10, w, 20);
    p->save();
    p->setPen(Qt::NoPen);
    p->setBrush(korvan_color::withAlpha(t.scheme.primary, t.dark ? 0.24 : 0.12));
    p->drawRoundedRect(pill, 10, 10);
    p->setFont(fuente);
    p->setPen(t.scheme.primary);
    p->drawText(pill, Qt::AlignCenter, texto);
    p->restore();
    return w;
}

QColor tono(const KorvanThemeData &t, fe::Tono tono)
{
    // A tone with a fixed colour wins over the theme; the switch below handles those that have
    // none.
    if (const std::optional<facets::Argb> fijo = fe::argbFijo(tono)) {
        QColor c = QColor::fromRgba(*fijo);
        // The fixed tones are light: a light page takes them darker.
        return t.dark ? c : c.darker(135);
    }
    switch (tono) {
    case fe::Tono::errorTema:
        return t.scheme.error;
    case fe::Tono::pendienteTema:
        return t.dark ? QColor(0xFFF59E0B) : QColor(0xFFB45309);
    default:
        return t.scheme.onSurfaceVariant;
    }
}

void pintarEstado(QPainter *p, const QRect &r, const KorvanThemeData &t, const fe::Presentacion &estado, const QFont &fuente)
{
    const QRectF icono(r.left(), r.center().y() - 9, 18, 18);
    const QString nombre = estado.estiloIcono == fe::EstiloIcono::outlined ? estado.icono + QStringLiteral("_outlined")
                                                                           : estado.icono;
    // Falls back to the plain icon when the outlined variant is not in the icon set.
    if (!estado.icono.isEmpty())
        MaterialIcons::paint(p, icono, MaterialIcons::exists(nombre) ? nombre : estado.icono, tono(t, estado.tono));
    p->setFont(fuente);
    p->setPen(t.scheme.onSurface);
    // The label starts after the 18 px icon and a gap of 6, or at the very left when the state has
    // no icon.
    const QRect texto = r.adjusted(estado.icono.isEmpty() ? 0 : 24, 0, 0, 0);
    p->drawText(texto, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(fuente).elidedText(estado.etiqueta, Qt::ElideRight, texto.width()));
}

} // namespace comprobantes_pintura

ComprobantesTablaDelegate::ComprobantesTablaDelegate(QTableView *view) : QStyledItemDelegate(view), m_view(view) {}

QRect ComprobantesTablaDelegate::botonAdjunto(const QRect &celda)
{
    return QRect(celda.center().x() - 20, celda.center().y() - 20, 40, 40);
}

// Gives the width a cell wants. The cast needs the view to hold the ComprobantesFilasModel itself:
// a proxy model in between would break it here and in paint.
QSize ComprobantesTablaDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int c = index.column();
    if (c == Col::seleccion)
        return {kAnchoLider, kAltoFila};
    if (c == Col::adjunto)
        return {72, kAltoFila};
    const auto *m = static_cast<const ComprobantesFilasModel *>(index.model());
    const ComprobantesFila &f = m->recordAt(index.row());
    QFont fuente = option.font;
    if (f.esGrupo() && c == Col::expediente)
        fuente.setBold(true);
    const QString texto = m->texto(f, c);
    int w = QFontMetrics(fuente).horizontalAdvance(texto) + 24;
    // Room for the icon and gap that pintarEstado puts before the label.
    if (c == Col::estado)
        w += 24;
    if (f.esGrupo() && c == Col::expediente)
        w += 40;
    // The accent bar shifts a nested row's text by 8 + 11 = 19 in paint.
    if (f.hijo && c == Col::expediente)
        w += 19;
    // The expediente names the row: at least its set width, and grows to its text.
    if (c == Col::expediente)
        return {std::max(w, m->agrupada() ? 200 : 152), kAltoFila};
    // A supplier text 300 wide asks for 324 and gets 220, so it is drawn on two lines.
    return {std::min(w, anchoMaximo(c)), kAltoFila};
}

// Layers go in order: row background, tint of a ticked row, then the content of the column. Each
// early return after p->save() has to call p->restore() first, or the painter state leaks into the
// next cell.
void ComprobantesTablaDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *m = static_cast<const ComprobantesFilasModel *>(index.model());
    const ComprobantesFila &f = m->recordAt(index.row());
    if (f.tipo == ComprobantesFila::Tipo::barra)
        return;
    const KorvanThemeData t = KorvanTheme::of(m_view);
    const ComprobantesTablaPaleta paleta = ComprobantesTablaPaleta::de(t);
    const int c = index.column();
    const QRect r = option.rect;
    const bool anidada = f.hijo || f.subgrupo;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Nested wins over group, so a subgroup header takes the background of the nested rows and not
    // the header tint.
    if (anidada)
        p->fillRect(r, paleta.fondoFilaHijo);
    else if (f.esGrupo())
        p->fillRect(r, korvan_color::withAlpha(t.scheme.primary, t.dark ? 0.06 : 0.045));
    if (f.esDato() && f.marcada)
        p->fillRect(r, korvan_color::withAlpha(t.scheme.primary, t.dark ? 0.14 : 0.08));

    QFont fuente = option.font;
    const int sangria = anidada ? 6 : 0;

    if (c == Col::seleccion) {
        const QRectF caja(r.left() + 12 + sangria, r.center().y() - 9, 18, 18);
        // The cases are ranked: a group header shows its chevron, a consultation row an arrow even
        // if the model would give it a checkbox, and the tick comes last.
        if (f.esGrupo()) {
            MaterialIcons::paint(p, caja.adjusted(-2, -2, 2, 2),
                                 f.expandida ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                 t.scheme.onSurfaceVariant);
        } else if (esConsulta(*m, f)) {
            MaterialIcons::paint(p, caja.adjusted(-2, -2, 2, 2), QStringLiteral("chevron_right"), t.scheme.accent());
        } else if (m->conCheckbox(f)) {
            ModuleListCardPaint::paintCheck(p, caja, t, f.marcada, true);
        }
        p->restore();
        return;
    }
    if (c == Col::adjunto) {
        const bool hay = f.esGrupo() ? m->grupoTieneDocumentos(f.filasGrupo) : m->tieneDocumento(f.item);
        const QRect b = botonAdjunto(r);
        MaterialIcons::paint(p, QRectF(b.center().x() - 12, b.center().y() - 12, 24, 24),
                             f.esGrupo() ? QStringLiteral("picture_as_pdf") : QStringLiteral("receipt_long"),
                             hay ? kVerdeTabla : korvan_color::withAlpha(t.scheme.onSurfaceVariant, 0.72));
        p->restore();
        return;
    }

    QRect area = r.adjusted(8, 0, -8, 0);
    // For a cell starting at 100 the area starts at 108, the bar is drawn from 116 to 119 and the
    // text begins at 127.
    if (c == Col::expediente && anidada) {
        area.setLeft(area.left() + 8);
        p->setPen(Qt::NoPen);
        p->setBrush(paleta.acento);
        p->drawRoundedRect(QRectF(area.left(), r.center().y() - 12, 3, 24), 1, 1);
        area.setLeft(area.left() + 11);
    }
    if (c == Col::estado && f.esDato()) {
        fe::Presentacion estado = m->listado().presentacionEstadoItem(f.item);
        // The icon and tone come from the listing, but the label is replaced by the model's own
        // text for the state.
        estado.etiqueta = m->textoEstado(f.item);
        comprobantes_pintura::pintarEstado(p, area, t, estado, fuente);
        p->restore();
        return;
    }
    const QString texto = m->texto(f, c);
    // A group whose rows share a state borrows icon and tone from its first row, so it must hold
    // at least one. "Varios" has no single icon and goes on as plain text.
    if (c == Col::estado && f.esGrupo() && texto != QLatin1String("Varios")) {
        fe::Presentacion estado = m->listado().presentacionEstadoItem(f.filasGrupo.first());
        estado.etiqueta = texto;
        comprobantes_pintura::pintarEstado(p, area, t, estado, fuente);
        p->restore();
        return;
    }
    if (f.esGrupo() && (c == Col::expediente || (c == Col::estado)))
        fuente.setWeight(c == Col::expediente ? QFont::Bold : QFont::DemiBold);
    // Taken after the weight is set, since bold text is wider and would be cut wrongly with the
    // metrics of the normal font.
    const QFontMetrics fmc(fuente);
    p->setFont(fuente);
    const bool muted = texto == QLatin1String("—") && c == Col::porRendir;
    p->setPen(muted ? korvan_color::withAlpha(t.scheme.onSurfaceVariant, 0.72) : t.scheme.onSurface);
    if (f.esGrupo() && c == Col::expediente) {
        // Reserved with the bold font, while the pill is drawn with a smaller one, so it fits the
        // space kept. In an area of 200, a count 16 wide takes 28 and leaves the title 200 - 28 -
        // 8 = 164.
        const int pillW = std::max(22, fmc.horizontalAdvance(QString::number(f.filasGrupo.size())) + 12);
        const QString titulo = fmc.elidedText(texto, Qt::ElideRight, std::max(0, area.width() - pillW - 8));
        p->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, titulo);
        QFont chica = option.font;
        chica.setPointSizeF(chica.pointSizeF() * 0.85);
        comprobantes_pintura::pintarPill(p, QRectF(area.left() + fmc.horizontalAdvance(titulo) + 8, area.top(), pillW,
                                                   area.height()),
                                         t, int(f.filasGrupo.size()), chica);
        p->restore();
        return;
    }
    const Qt::Alignment alinear = (ComprobantesFilasModel::esNumerica(c) ? Qt::AlignRight : Qt::AlignLeft);
    const QStringList partes = comprobantes_pintura::lineas(fmc, texto, area.width(), dosLineas(c) ? 2 : 1);
    // The block of lines is centred as a whole: two lines of 16 start 16 above the middle of the
    // row.
    const int alto = fmc.height() * int(partes.size());
    int y = r.center().y() - alto / 2;
    for (const QString &linea : partes) {
        p->drawText(QRect(area.left(), y, area.width(), fmc.height()), alinear | Qt::AlignVCenter, linea);
        y += fmc.height();
    }
    p->restore();
}

void aplicarColumnasTabla(QTableView *tabla, const ComprobantesFilasModel &filas, int estadoKpi)
{
    const QList<ComprobantesFilasModel::Columna> visibles = ComprobantesFilasModel::columnasDeEstado(estadoKpi);
    for (int c = 0; c < ComprobantesFilasModel::columnas; ++c)
        tabla->setColumnHidden(c, !visibles.contains(ComprobantesFilasModel::Columna(c)));
    // Measured here, once the rows are in: a header that sized itself to its
    // contents would read rows while the model is still moving them. The
    // expediente names the row and is never cut: it grows to its text, from
    // a wider start when it also names the group.
    tabla->resizeColumnsToContents();
    QHeaderView *h = tabla->horizontalHeader();
    // Set after the measuring, which also counts the header's own hint and could leave these two
    // at another width.
    h->resizeSection(ComprobantesFilasModel::seleccion, ComprobantesTablaDelegate::kAnchoLider);
    h->resizeSection(ComprobantesFilasModel::adjunto, 72);
    // The filter bar's entry is the cards' alone.
    if (filas.rowCount() > 0)
        tabla->setRowHidden(0, true);
}

void configurarTablaComprobantes(QTableView *tabla, ComprobantesFilasModel *filas)
{
    // The model goes in first because the per-column resize modes below need the sections to
    // exist.
    tabla->setModel(filas);
    tabla->setItemDelegate(new ComprobantesTablaDelegate(tabla));
    tabla->verticalHeader()->hide();
    tabla->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tabla->verticalHeader()->setDefaultSectionSize(ComprobantesTablaDelegate::kAltoFila);
    tabla->setSelectionMode(QAbstractItemView::NoSelection);
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setShowGrid(false);
    // The delegate breaks the lines itself.
    tabla->setWordWrap(false);
    tabla->setMouseTracking(true);
    tabla->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tabla->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView *cabecera = tabla->horizontalHeader();
    cabecera->setStretchLastSection(true);
    cabecera->setHighlightSections(false);
    // The general mode applies to all sections, so it must come before the two fixed exceptions.
    cabecera->setSectionResizeMode(QHeaderView::Interactive);
    cabecera->setSectionResizeMode(ComprobantesFilasModel::seleccion, QHeaderView::Fixed);
    cabecera->setSectionResizeMode(ComprobantesFilasModel::adjunto, QHeaderView::Fixed);
    // Limits how many rows are looked at when columns are measured, which keeps a long listing
    // cheap.
    cabecera->setResizeContentsPrecision(40);
}
