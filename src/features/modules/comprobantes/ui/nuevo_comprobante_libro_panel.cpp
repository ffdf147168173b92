/*
 * Lets the user choose a date range, query the purchase ledger and pick one of its rows for the
 * voucher. The panel keeps no dates, search text or choice of its own: its controls pass them to
 * the origin object, whose change signal brings back refrescar to redraw the view. Rows travel as
 * JSON objects through the list model to the delegate, which paints them, and back through a click
 * to the origin. Rows already accounted for are painted green and cannot be picked.
 */
#include "features/modules/comprobantes/ui/nuevo_comprobante_libro_panel.h"

#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/domain/comprobante_proveedor_normalization.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_origen.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_piezas.h"
#include "theme/korvan_style_hooks.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_date_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace nuevo_comprobante_ui;
using namespace nuevo_comprobante_libro;

namespace {

const QColor kVerdeLibro(0x22, 0xC5, 0x5E);
// One height for spinner, list and message, so the layout below does not jump when they swap. It
// fits about three ordinary rows of 60 pixels.
constexpr int kAlturaCuerpo = 184;

// A total that cannot be parsed shows a dash and not a zero, which would read as a real amount.
// The currency code is upper-cased, and a blank one counts as PEN.
QString totalDe(const QJsonObject &fila)
{
    const std::optional<Decimal> total = parseMonto(nuevo_comprobante_libro::texto(fila, QStringLiteral("total")));
    if (!total)
        return QStringLiteral("—");
    const QString m = nuevo_comprobante_libro::texto(fila, QStringLiteral("moneda")).toUpper();
    return formatAppCurrency(*total, m.isEmpty() ? QStringLiteral("PEN") : m);
}

} // namespace

// Goes from amber for a weak match to green once the score reaches kScoreSaturado; scores outside
// that range are clamped to its ends. The dark theme starts from a slightly lighter amber.
QColor colorMatchScoreLibro(double score, bool oscuro)
{
    const double t = std::clamp(score / kScoreSaturado, 0.0, 1.0);
    // The exponent holds the colour near amber until the score is high. Halfway, 0.5 to the power
    // 2.4 is about 0.19, so the hue moves only from about 45 to 63 degrees on its way to 142.
    const double e = t >= 1 ? 1.0 : std::clamp(std::pow(t, 2.4), 0.0, 1.0);
    const QColor ambar = oscuro ? QColor(0xFF, 0xCA, 0x28) : QColor(0xFF, 0xC1, 0x07);
    const auto mezcla = [e](double a, double b) { return a + (b - a) * e; };
    // Mixing in HSV takes the hue through yellow-green; mixing the RGB channels would give duller
    // tones in between.
    return QColor::fromHsvF(float(mezcla(ambar.hsvHueF(), kVerdeLibro.hsvHueF())),
                            float(mezcla(ambar.hsvSaturationF(), kVerdeLibro.hsvSaturationF())),
                            float(mezcla(ambar.valueF(), kVerdeLibro.valueF())));
}

// ---- the rows ----

ComprasLibroModel::ComprasLibroModel(QObject *parent)
    : RecordSnapshotListModel<QJsonObject>([](const QJsonObject &f) { return idDe(f); }, 1,
                                           RecordListModelBase::defaultIdRole, parent)
{
}

qint64 ComprasLibroModel::idDe(const QJsonObject &fila)
{
    // A missing or non-numeric id converts to 0 and falls through to the document key. That key is
    // negative, at most -1, so it cannot collide with a real id: a masked hash of 41 gives -42,
    // and 0 gives -1. Two rows without an id and with the same series and number share one key.
    const qint64 id = nuevo_comprobante_libro::texto(fila, QStringLiteral("id_row")).toLongLong();
    if (id >= 1)
        return id;
    // Rows without an id are told apart by their document.
    return -qint64(qHash(nuevo_comprobante_libro::texto(fila, QStringLiteral("serie")) + QLatin1Char('-') + nuevo_comprobante_libro::texto(fila, QStringLiteral("numero")))
                   & 0x7fffffffffff) - 1;
}

// The delegate and the click handler take the whole row from UserRole, and the delegate takes the
// selection mark from UserRole + 1. Both numbers must stay the same in all three places.
QVariant ComprasLibroModel::cellData(const QJsonObject &fila, int, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return nuevo_comprobante_libro::texto(fila, QStringLiteral("serie")) + QLatin1Char('-') + nuevo_comprobante_libro::texto(fila, QStringLiteral("numero"));
    case Qt::UserRole:
        return fila;
    case Qt::UserRole + 1:
        // Asked anew at each read, since the choice lives outside the model. With no callback set,
        // no row counts as selected.
        return esSeleccionada && esSeleccionada(fila);
    default:
        return {};
    }
}

QSize ComprasLibroDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The extra 14 pixels make room for the third line, "Ya rendido", that paint adds to these
    // rows.
    const bool rendido = yaFueRendido(index.data(Qt::UserRole).toJsonObject());
    return {option.rect.width(), rendido ? 74 : 60};
}

// An accounted row keeps its green look even when it is also the selected one, because that state
// is tested first for the box, the icon and the text.
void ComprasLibroDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const KorvanThemeData t = KorvanTheme::of(option.widget);
    const QJsonObject fila = index.data(Qt::UserRole).toJsonObject();
    const bool rendido = yaFueRendido(fila);
    const bool elegida = index.data(Qt::UserRole + 1).toBool();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Two pixels off the top and the bottom leave a gap of four between neighbouring boxes.
    const QRectF caja = QRectF(option.rect).adjusted(0, 2, 0, -2);
    QColor fondo = t.scheme.surfaceContainerLow;
    QColor borde = t.scheme.outlineVariant;
    if (rendido) {
        fondo = kVerdeLibro;
        fondo.setAlphaF(0.12f);
        borde = kVerdeLibro;
        borde.setAlphaF(0.5f);
    } else if (elegida) {
        fondo = t.scheme.primary;
        fondo.setAlphaF(0.12f);
        borde = t.scheme.primary;
    }
    p->setPen(QPen(borde, 1));
    p->setBrush(fondo);
    // The half-pixel inset centres the one-pixel border on whole pixels; without it antialiasing
    // would smear the line over two.
    p->drawRoundedRect(caja.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    // The plain green is too light for text on a light background, so it is darkened there.
    const QColor tinta = rendido ? (t.dark ? kVerdeLibro : kVerdeLibro.darker(140)) : t.scheme.onSurface;
    const QString icono = rendido ? QStringLiteral("inventory_2_outlined")
                          : elegida ? QStringLiteral("radio_button_checked")
                                    : QStringLiteral("radio_button_unchecked");
    const QColor colorIcono = rendido ? tinta : elegida ? t.scheme.primary : t.scheme.onSurfaceVariant;
    MaterialIcons::icon(icono, colorIcono).paint(p, QRect(int(caja.left()) + 10, int(caja.center().y()) - 10, 20, 20));

    // The 40 pixels hold the icon: 10 of margin, 20 of icon and 10 before the text.
    const int izquierda = int(caja.left()) + 40;
    const int anchoDerecha = 110;
    // The text gives up the width of the right column. In a row 400 wide that starts at 0, it
    // begins at 40 and is 400 - 40 - 110 - 8 = 242 wide.
    const QRect textos(izquierda, int(caja.top()) + 8, int(caja.right()) - izquierda - anchoDerecha - 8,
                       int(caja.height()) - 16);
    QFont fuerte = t.text.bodyMedium.font();
    fuerte.setWeight(QFont::Bold);
    QFont chica = t.text.labelMedium.font();
    p->setFont(fuerte);
    p->setPen(tinta);
    const QString doc = nuevo_comprobante_libro::texto(fila, QStringLiteral("serie")) + QLatin1Char('-') + nuevo_comprobante_libro::texto(fila, QStringLiteral("numero"));
    p->drawText(textos.adjusted(0, 0, 0, -textos.height() / 2), Qt::AlignLeft | Qt::AlignTop,
                QFontMetrics(fuerte).elidedText(doc, Qt::ElideRight, textos.width()));
    p->setFont(chica);
    p->setPen(rendido ? tinta : t.scheme.onSurfaceVariant);
    QString segunda = etiquetaProveedorDesdeFilaLibroSire(fila);
    if (segunda.trimmed().isEmpty())
        segunda = QStringLiteral("—");
    segunda += QStringLiteral(" · ") + formatAppDateFromIsoString(nuevo_comprobante_libro::texto(fila, QStringLiteral("fecha_emision")));
    const int lineaAlto = QFontMetrics(chica).height();
    // Placed by the height of the bold font, so the second line moves down with a larger font. The
    // score on the right reuses its top and height to sit level with it.
    const QRect linea2(textos.left(), textos.top() + QFontMetrics(fuerte).height() + 2, textos.width(), lineaAlto);
    p->drawText(linea2, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(chica).elidedText(segunda, Qt::ElideRight, textos.width()));
    if (rendido)
        p->drawText(linea2.translated(0, lineaAlto + 2), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ya rendido"));

    const QRect derecha(int(caja.right()) - anchoDerecha - 10, int(caja.top()) + 8, anchoDerecha, int(caja.height()) - 16);
    p->setFont(fuerte);
    p->setPen(tinta);
    // A total that is too wide is cut at its start, which keeps the last digits in view.
    p->drawText(derecha.adjusted(0, 0, 0, -derecha.height() / 2), Qt::AlignRight | Qt::AlignTop,
                QFontMetrics(fuerte).elidedText(totalDe(fila), Qt::ElideLeft, anchoDerecha));
    p->setFont(chica);
    const double score = scoreDe(fila);
    // darker(100) leaves a colour as it is, so the score is only darkened on the light theme.
    p->setPen(rendido ? tinta : colorMatchScoreLibro(score, t.dark).darker(t.dark ? 100 : 130));
    // The score is already on a percentage scale and is only rounded: 87.6 shows as 88%. An
    // accounted row shows a dash, as its match no longer matters.
    p->drawText(QRect(derecha.left(), linea2.top(), derecha.width(), lineaAlto), Qt::AlignRight | Qt::AlignVCenter,
                rendido ? QStringLiteral("—") : QStringLiteral("%1%").arg(qRound(score)));
    p->restore();
}

// ---- the date fields ----

LibroFechaCampo::LibroFechaCampo(const QString &etiquetaTexto, QWidget *parent) : QWidget(parent)
{
    // The field stores no date. Its buttons only emit signals, and what it shows changes when the
    // owner calls setFecha.
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(etiqueta(this, etiquetaTexto, leyenda));
    auto *fila = new QHBoxLayout;
    fila->setSpacing(2);
    m_anterior = new QToolButton(this);
    m_anterior->setToolTip(QStringLiteral("Día anterior"));
    m_anterior->setAccessibleName(QStringLiteral("Día anterior"));
    m_siguiente = new QToolButton(this);
    m_siguiente->setToolTip(QStringLiteral("Día siguiente"));
    m_siguiente->setAccessibleName(QStringLiteral("Día siguiente"));
    m_fecha = new QPushButton(this);
    m_fecha->setFlat(true);
    m_fecha->setMinimumWidth(40);
    // With the Ignored policy the length of the date does not widen the field, so two of them can
    // share a row evenly; the minimum width keeps the button clickable.
    m_fecha->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    for (QToolButton *b : {m_anterior, m_siguiente}) {
        b->setAutoRaise(true);
        b->setFixedSize(32, 32);
    }
    fila->addWidget(m_anterior);
    fila->addWidget(m_fecha, 1);
    fila->addWidget(m_siguiente);
    col->addLayout(fila);
    // The signal carries a number of days, -1 for the day before and 1 for the day after.
    connect(m_anterior, &QToolButton::clicked, this, [this] { emit mover(-1); });
    connect(m_siguiente, &QToolButton::clicked, this, [this] { emit mover(1); });
    connect(m_fecha, &QPushButton::clicked, this, &LibroFechaCampo::elegir);
    // The icons are drawn in a fixed colour, so they must be made again for each theme.
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        m_anterior->setIcon(MaterialIcons::icon(QStringLiteral("chevron_left"), t.scheme.onSurface));
        m_siguiente->setIcon(MaterialIcons::icon(QStringLiteral("chevron_right"), t.scheme.onSurface));
        t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurface).applyTo(m_fecha);
    });
}

void LibroFechaCampo::setFecha(const QDate &fecha, const QDate &minima, const QDate &maxima)
{
    const QString t = formatAppDate(fecha);
    // Shrunk to fit: the date is never cut.
    m_fecha->setText(t);
    m_fecha->setToolTip(t);
    // Each arrow is off at its own bound. A date before the minimum can still be moved forward,
    // and one past the maximum can still be moved back.
    m_anterior->setEnabled(fecha > minima);
    m_siguiente->setEnabled(fecha < maxima);
}

// ---- the panel ----

NuevoComprobanteLibroPanel::NuevoComprobanteLibroPanel(NuevoComprobanteSheetState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_origen(state.origen())
{
    // Both the state and its origin are held by reference, so the state must outlive the panel.
    setObjectName(QStringLiteral("nuevoComprobanteLibroPanel"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto *fechas = new QHBoxLayout;
    fechas->setSpacing(12);
    m_desde = new LibroFechaCampo(QStringLiteral("Desde"), this);
    m_hasta = new LibroFechaCampo(QStringLiteral("Hasta"), this);
    fechas->addWidget(m_desde, 1);
    fechas->addWidget(m_hasta, 1);
    col->addLayout(fechas);
    // A step goes to the origin, not to the field. The field shows the new day when the origin
    // reports a change and refrescar reads it back.
    connect(m_desde, &LibroFechaCampo::mover, this, [this](int d) { m_origen.moverDesde(d); });
    connect(m_hasta, &LibroFechaCampo::mover, this, [this](int d) { m_origen.moverHasta(d); });
    connect(m_desde, &LibroFechaCampo::elegir, this, [this] { elegirFecha(true); });
    connect(m_hasta, &LibroFechaCampo::elegir, this, [this] { elegirFecha(false); });

    m_buscador = new QWidget(this);
    auto *buscCol = new QVBoxLayout(m_buscador);
    buscCol->setContentsMargins(0, 0, 0, 0);
    buscCol->setSpacing(4);
    buscCol->addWidget(etiqueta(m_buscador, QStringLiteral("Buscar en el libro"), leyenda));
    m_busqueda = new QLineEdit(m_buscador);
    m_busqueda->setObjectName(QStringLiteral("nuevoComprobanteBuscarLibro"));
    m_busqueda->setClearButtonEnabled(true);
    m_busqueda->setMinimumHeight(40);
    buscCol->addWidget(m_busqueda);
    m_pista = etiqueta(m_buscador, QString(), leyenda);
    buscCol->addWidget(m_pista);
    m_consultar = new QPushButton(m_buscador);
    m_consultar->setObjectName(QStringLiteral("nuevoComprobanteConsultarLibro"));
    m_consultar->setMinimumHeight(44);
    setKorvanStyleVariant(m_consultar, KorvanStyleVariant::filledButton);
    buscCol->addSpacing(4);
    buscCol->addWidget(m_consultar);
    col->addWidget(m_buscador);
    // textEdited fires for typing only and not when code sets the text, so refrescar can write to
    // this box without sending the value round again.
    connect(m_busqueda, &QLineEdit::textEdited, this, [this](const QString &t) { m_origen.setBusqueda(t); });
    connect(m_consultar, &QPushButton::clicked, this, [this] {
        // The query is not awaited here; refrescar follows it through the origin's loading flags
        // and disables the button meanwhile.
        startDetached(m_origen.cargarVentanaYCompras(), QStringLiteral("comprobante: consultar libro"));
    });

    m_resultados = new QWidget(this);
    m_resultados->setObjectName(QStringLiteral("nuevoComprobanteResultadosLibro"));
    auto *resCol = new QVBoxLayout(m_resultados);
    resCol->setContentsMargins(0, 0, 0, 0);
    resCol->setSpacing(6);
    auto *cabeza = new QHBoxLayout;
    m_encabezado = etiqueta(m_resultados, QString(), valorFuerte);
    m_contador = etiqueta(m_resultados, QString(), leyenda);
    m_contador->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cabeza->addWidget(m_encabezado, 1);
    cabeza->addWidget(m_contador, 0);
    resCol->addLayout(cabeza);
    m_cuerpo = new QStackedWidget(m_resultados);
    m_cuerpo->setFixedHeight(kAlturaCuerpo);
    auto *espera = new QWidget;
    auto *esperaCol = new QVBoxLayout(espera);
    esperaCol->addWidget(new CircularProgressIndicator(28, 3.0), 0, Qt::AlignCenter);
    m_lista = new QListView;
    m_lista->setObjectName(QStringLiteral("nuevoComprobanteListaLibro"));
    m_lista->setFrameShape(QFrame::NoFrame);
    m_lista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view's own selection is off because the chosen row is the one the origin names. A second
    // selection could disagree with it.
    m_lista->setSelectionMode(QAbstractItemView::NoSelection);
    // Rows are 60 or 74 pixels high. Uniform sizes would apply the first row's height to the rest.
    m_lista->setUniformItemSizes(false);
    m_lista->viewport()->setAutoFillBackground(false);
    m_lista->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The model belongs to the list, which belongs to the panel, so the callback that captures the
    // panel goes away with it.
    m_modelo = new ComprasLibroModel(m_lista);
    m_modelo->esSeleccionada = [this](const QJsonObject &f) { return m_origen.isCompraSel(f); };
    m_lista->setModel(m_modelo);
    m_lista->setItemDelegate(new ComprasLibroDelegate(m_lista));
    m_lista->setCursor(Qt::PointingHandCursor);
    // The click takes the row from the model by its index, so it is the one painted there even
    // when the list is filtered.
    connect(m_lista, &QListView::clicked, this, [this](const QModelIndex &i) {
        const QJsonObject fila = i.data(Qt::UserRole).toJsonObject();
        if (!yaFueRendido(fila))
            m_origen.aplicarCompraDelLibro(fila);
    });
    m_mensaje = etiqueta(nullptr, QString(), leyenda);
    m_mensaje->setObjectName(QStringLiteral("nuevoComprobanteMensajeLibro"));
    m_mensaje->setAlignment(Qt::AlignCenter);
    // Plain text keeps the label from reading angle brackets in a message as markup.
    m_mensaje->setTextFormat(Qt::PlainText);
    // The order of these three calls sets the page numbers refrescar uses: 0 for the spinner, 1
    // for the list, 2 for the message.
    m_cuerpo->addWidget(espera);
    m_cuerpo->addWidget(m_lista);
    m_cuerpo->addWidget(m_mensaje);
    resCol->addWidget(m_cuerpo);
    col->addWidget(m_resultados);

    m_aviso = etiqueta(this, QStringLiteral("No se encontraron comprobantes en el libro de compras para ese rango. Ajusta las fechas y vuelve a buscar."),
                       leyenda);
    m_aviso->setObjectName(QStringLiteral("nuevoComprobanteAvisoLibro"));
    col->addWidget(m_aviso);

    followKorvanTheme(this, [this] { refrescar(); });
    connect(&m_origen, &NuevoComprobanteOrigen::changed, this, [this] { refrescar(); });
    connect(&m_state, &NuevoComprobanteSheetState::changed, this, [this] { refrescar(); });
    // Runs last because it writes to nearly every child made above.
    refrescar();
}

// One picker serves both ends of the range. It opens on the date shown in that field and has the
// same bounds as the arrows.
void NuevoComprobanteLibroPanel::elegirFecha(bool desde)
{
    KorvanDatePickerOptions o;
    o.initial = desde ? m_origen.desdeMostrada() : m_origen.hastaMostrada();
    o.first = fechaMinima();
    o.last = m_origen.fechaMaxima();
    const QPointer<NuevoComprobanteLibroPanel> self(this);
    auto elegir = [self, o, desde]() -> QCoro::Task<void> {
        const std::optional<QDate> d = co_await pickKorvanDate(self, o);
        if (!self || !d)
            co_return;
        if (desde)
            self->m_origen.setDesde(*d);
        else
            self->m_origen.setHasta(*d);
    };
    startDetached(elegir(), QStringLiteral("comprobante: fecha del libro"));
}

// Rebuilds the whole view from the state and the origin, whichever of them changed, so no handler
// has to update single widgets. It also runs on a theme swap, because the search icon depends on
// the theme.
void NuevoComprobanteLibroPanel::refrescar()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const QDate minima = fechaMinima();
    const QDate maxima = m_origen.fechaMaxima();
    m_desde->setFecha(m_origen.desdeMostrada(), minima, maxima);
    m_hasta->setFecha(m_origen.hastaMostrada(), minima, maxima);

    // Without a main expense the search box and the query button are hidden; the date fields stay.
    const bool conBase = m_state.gastoPrincipal().has_value();
    m_buscador->setVisible(conBase);
    ponerEdit(m_busqueda, m_origen.busqueda());
    ponerTexto(m_pista, m_origen.pistaBusqueda());
    m_busqueda->setPlaceholderText(m_origen.busquedaPorNumero() ? QStringLiteral("118, F001-118…") : QStringLiteral("RUC o razón social"));
    // Either load blocks the button. When both flags are set, the ledger text wins because it is
    // tested first.
    const bool ocupado = m_origen.cargandoLibro() || m_origen.cargandoVentana();
    m_consultar->setText(m_origen.cargandoLibro()     ? QStringLiteral("Consultando libro de compras…")
                         : m_origen.cargandoVentana() ? QStringLiteral("Obteniendo rango de fechas…")
                                                      : QStringLiteral("Consultar libro de compras"));
    m_consultar->setIcon(ocupado ? QIcon() : MaterialIcons::icon(QStringLiteral("search"), t.scheme.onPrimary));
    m_consultar->setEnabled(!ocupado);

    const bool resultados = m_origen.mostrarResultados();
    m_resultados->setVisible(resultados);
    if (resultados) {
        ponerTexto(m_encabezado, m_origen.encabezadoResultados());
        ponerTexto(m_contador, m_origen.contadorResultados());
        const QList<QJsonObject> filas = m_origen.comprasLibroFiltradas();
        // The selection is not part of the records: choosing another row can leave the list equal
        // and still change its look. The rows are therefore told separately to repaint.
        m_modelo->setRecords(filas);
        m_modelo->rowsLookChanged();
        const QString mensaje = m_origen.mensajeResultados();
        // The spinner comes first, even over rows already there, but only for a search of two or
        // more characters after trimming: " 1 " counts as one and leaves the list in place. The
        // message is used only when there are no rows.
        if (m_origen.buscandoLibro() && m_origen.busqueda().trimmed().size() >= 2)
            m_cuerpo->setCurrentIndex(0);
        else if (!filas.isEmpty())
            m_cuerpo->setCurrentIndex(1);
        else {
            ponerTexto(m_mensaje, mensaje);
            m_cuerpo->setCurrentIndex(2);
        }
    }
    // Set outside the block above because it has its own condition and does not depend on the
    // results being visible.
    m_aviso->setVisible(m_origen.mostrarAvisoSinFilas());
}
