/*
 * Builds the sheet page that sums up the voucher's expenses and lets the user pick where the
 * voucher comes from. The constructor makes the widgets once; afterwards a change in the state or
 * its origin object, a new theme or a resize leads to one refresh that reads the figures again.
 * Input runs the other way: the selector, the crop box and the file zone write to the state or the
 * origin object, whose change signals bring the result back. A chosen file is measured, read,
 * measured again, cropped if wanted, and then handed over for extraction.
 */
#include "features/modules/comprobantes/ui/nuevo_comprobante_paso_origen.h"

#include "features/modules/comprobantes/ui/nuevo_comprobante_adjunto_flujo.h"

#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/io/local_document.h"
#include "core/ui/local_document_picker.h"
#include "features/finance/ui/finanzas_adjunto_field.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/general/media/ui/adjunto_image_crop_dialog.h"
#include "features/general/media/picture_header.h"
#include "features/general/ui/flow_choice_segmented_button.h"
#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"
#include "features/modules/comprobantes/domain/comprobante_montos_operacion.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_origen.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_libro_panel.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_piezas.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_theme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace nuevo_comprobante_ui;

namespace {

// These two colours stay outside the theme. The green marks an expense's check and a completed
// bar; the blue is lightened for the dark theme where it is applied.
const QColor kVerde(0x22, 0xC5, 0x5E);
const QColor kAzulRendido(0x15, 0x65, 0xC0);

// Gives the selector's id for a mode. The three ids must match those given to the segmented button
// and those compared in its chosen handler, or the selection and the panel would drift apart.
QString modoTexto(NuevoComprobanteModo m)
{
    switch (m) {
    case NuevoComprobanteModo::libro:
        return QStringLiteral("libro");
    case NuevoComprobanteModo::escanear:
        return QStringLiteral("escanear");
    case NuevoComprobanteModo::subir:
        return QStringLiteral("subir");
    }
    // Reached only by a value outside the three enumerators; the switch has no default, so a
    // compiler can warn when a new mode is left out.
    return QStringLiteral("libro");
}

// A rounded card in the surface's container colour.
class TarjetaResumen : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.scheme.outlineVariant, 1));
        p.setBrush(t.scheme.surfaceContainerLow);
        // A one pixel pen is centred on the path, so the half pixel inset keeps the whole border
        // inside the widget: on a 100 px wide card the outline runs from 0.5 to 99.5 and covers
        // full pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// One expense the voucher justifies: the locked green check, its label and
// date, and what is left to justify of it.
QWidget *filaGasto(const GastoPendiente &g, Decimal monto)
{
    // Created without a parent; adding it to the grid later gives it to the card that owns that
    // layout. Until then the caller holds it.
    auto *fila = new TarjetaResumen;
    fila->setObjectName(QStringLiteral("nuevoComprobanteFilaGasto"));
    auto *h = new QHBoxLayout(fila);
    h->setContentsMargins(10, 8, 12, 8);
    h->setSpacing(10);
    auto *marca = new QLabel;
    marca->setFixedSize(20, 20);
    marca->setPixmap(MaterialIcons::icon(QStringLiteral("check_circle"), kVerde).pixmap(20, 20));
    h->addWidget(marca, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    QString etiquetaGasto = g.etiquetaFinanzas().trimmed();
    // A label that is blank after trimming falls back to the id, so the row can still be told
    // apart: id 42 reads "Gasto #42".
    if (etiquetaGasto.isEmpty())
        etiquetaGasto = QStringLiteral("Gasto #%1").arg(g.idGasto);
    auto *titulo = etiqueta(fila, etiquetaGasto, valorFuerte);
    // Texts of the service: never read as markup.
    titulo->setTextFormat(Qt::PlainText);
    titulo->setWordWrap(false);
    titulo->setMinimumWidth(40);
    // With the Ignored policy a long label does not widen the page: it may shrink to the 40 px
    // minimum, and the tooltip keeps the full text.
    titulo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titulo->setToolTip(etiquetaGasto);
    col->addWidget(titulo);
    if (g.fechaGasto)
        col->addWidget(etiqueta(fila, formatAppDate(*g.fechaGasto), leyenda));
    h->addLayout(col, 1);
    auto *importe = etiqueta(fila, formatAppCurrency(monto, g.moneda), cuerpo);
    importe->setTextFormat(Qt::PlainText);
    importe->setWordWrap(false);
    importe->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(importe, 0);
    return fila;
}

// Reports an error through the origin object's callback. Without a callback set the message is
// dropped, so callers end their own flow whether or not it was shown.
void decirError(NuevoComprobanteOrigen &origen, const QString &texto)
{
    if (origen.avisar)
        origen.avisar(NuevoComprobanteOrigen::Tono::error, texto);
}

} // namespace

// Creates the widgets from top to bottom and connects them, then fills them with one refresh. That
// refresh dereferences almost every member, so it has to come after the last widget is made.
NuevoComprobantePasoOrigen::NuevoComprobantePasoOrigen(NuevoComprobanteSheetState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    // A draft's attachment is shown as the documents hub draws it (a PDF's first page, a picture as it is).
    m_state.origen().miniatura = [](QByteArray bytes) { return finanzasArchivoBytesToThumbPng(std::move(bytes)); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_cargando = new QProgressBar(this);
    // Equal minimum and maximum put the bar in Qt's busy mode, with no percentage to keep up to
    // date.
    m_cargando->setRange(0, 0);
    m_cargando->setTextVisible(false);
    m_cargando->setFixedHeight(3);
    column->addWidget(m_cargando);

    m_fallo = new QWidget(this);
    auto *fallo = new QHBoxLayout(m_fallo);
    fallo->setContentsMargins(0, 0, 0, 0);
    m_error = etiqueta(m_fallo, QString(), [](const KorvanThemeData &t) { return t.text.bodyMedium.withColor(t.scheme.error); });
    m_error->setObjectName(QStringLiteral("nuevoComprobanteErrorCarga"));
    m_reintentar = new QPushButton(QStringLiteral("Reintentar"), m_fallo);
    m_reintentar->setObjectName(QStringLiteral("nuevoComprobanteReintentar"));
    connect(m_reintentar, &QPushButton::clicked, this, [this] { m_state.reintentarCarga(); });
    fallo->addWidget(m_error, 1);
    fallo->addWidget(m_reintentar, 0, Qt::AlignTop);
    column->addWidget(m_fallo);

    m_corte = etiqueta(this, QString(), leyenda);
    m_corte->setObjectName(QStringLiteral("nuevoComprobanteNotaCorte"));
    column->addWidget(m_corte);

    // ---- summary header ----
    auto *resumenCard = new TarjetaResumen(this);
    resumenCard->setObjectName(QStringLiteral("nuevoComprobanteResumenGasto"));
    auto *resumenCol = new QVBoxLayout(resumenCard);
    resumenCol->setContentsMargins(16, 14, 16, 14);
    m_resumenVacio = new QLabel(resumenCard);
    m_resumenVacio->setAlignment(Qt::AlignCenter);
    m_resumenVacio->setFixedHeight(56);
    resumenCol->addWidget(m_resumenVacio);
    m_resumen = new QWidget(resumenCard);
    auto *rc = new QVBoxLayout(m_resumen);
    rc->setContentsMargins(0, 0, 0, 0);
    rc->setSpacing(8);
    // A plain QBoxLayout rather than a horizontal one, because the refresh flips its direction
    // when the page gets narrow.
    m_cabeza = new QBoxLayout(QBoxLayout::LeftToRight);
    m_cabeza->setSpacing(8);
    m_subtitulo = etiqueta(m_resumen, QString(), leyenda);
    m_subtitulo->setObjectName(QStringLiteral("nuevoComprobanteResumenSubtitulo"));
    m_subtitulo->setTextFormat(Qt::PlainText);
    // Caps the subtitle at two lines of its current font plus 4 px: with a line spacing of 16 that
    // is 36 px.
    m_subtitulo->setMaximumHeight(QFontMetrics(m_subtitulo->font()).lineSpacing() * 2 + 4);
    m_porRendirTitulo = etiqueta(m_resumen, QStringLiteral("Por rendir"), leyenda);
    m_porRendirTitulo->setWordWrap(false);
    m_porRendir = new QLabel(m_resumen);
    m_porRendir->setObjectName(QStringLiteral("nuevoComprobantePorRendir"));
    m_porRendir->setTextFormat(Qt::PlainText);
    m_cabezaMonto = new QBoxLayout(QBoxLayout::TopToBottom);
    m_cabezaMonto->setSpacing(2);
    m_cabezaMonto->addWidget(m_porRendirTitulo);
    m_cabezaMonto->addWidget(m_porRendir);
    m_cabeza->addWidget(m_subtitulo, 1);
    m_cabeza->addLayout(m_cabezaMonto, 0);
    rc->addLayout(m_cabeza);
    m_progreso = new QProgressBar(m_resumen);
    m_progreso->setObjectName(QStringLiteral("nuevoComprobanteProgresoRendido"));
    // The bar counts in thousandths, so the refresh must scale its 0 to 1 ratio by 1000.
    m_progreso->setRange(0, 1000);
    m_progreso->setTextVisible(false);
    m_progreso->setFixedHeight(5);
    rc->addWidget(m_progreso);
    auto *cifras = new QHBoxLayout;
    cifras->setSpacing(12);
    auto *pagadoCol = new QVBoxLayout;
    pagadoCol->addWidget(etiqueta(m_resumen, QStringLiteral("Pagado"), leyenda), 0, Qt::AlignHCenter);
    m_pagado = new QLabel(m_resumen);
    m_pagado->setTextFormat(Qt::PlainText);
    pagadoCol->addWidget(m_pagado, 0, Qt::AlignHCenter);
    auto *rendidoCol = new QVBoxLayout;
    auto *rendidoTitulo = etiqueta(m_resumen, QStringLiteral("Rendido"), leyenda);
    rendidoTitulo->setToolTip(QStringLiteral("Monto fiscal ya registrado en comprobantes vinculados."));
    rendidoCol->addWidget(rendidoTitulo, 0, Qt::AlignHCenter);
    m_rendido = new QLabel(m_resumen);
    m_rendido->setTextFormat(Qt::PlainText);
    m_rendido->setToolTip(QStringLiteral("Monto fiscal ya registrado en comprobantes vinculados."));
    rendidoCol->addWidget(m_rendido, 0, Qt::AlignHCenter);
    auto *divisor = new QFrame(m_resumen);
    divisor->setFrameShape(QFrame::VLine);
    divisor->setFixedWidth(1);
    cifras->addLayout(pagadoCol, 1);
    cifras->addWidget(divisor);
    cifras->addLayout(rendidoCol, 1);
    rc->addLayout(cifras);
    resumenCol->addWidget(m_resumen);
    column->addWidget(resumenCard);

    // ---- the selected expenses ----
    m_gastosCard = new TarjetaResumen(this);
    m_gastosCard->setObjectName(QStringLiteral("nuevoComprobanteGastosSeleccionados"));
    auto *gc = new QVBoxLayout(m_gastosCard);
    gc->setContentsMargins(12, 10, 12, 12);
    gc->setSpacing(8);
    auto *gcCabeza = new QHBoxLayout;
    gcCabeza->addWidget(etiqueta(m_gastosCard, QStringLiteral("Gastos del comprobante"), leyenda), 1);
    m_cuenta = new QLabel(m_gastosCard);
    m_cuenta->setObjectName(QStringLiteral("nuevoComprobanteCuentaGastos"));
    m_cuenta->setAlignment(Qt::AlignCenter);
    m_cuenta->setMinimumWidth(24);
    gcCabeza->addWidget(m_cuenta, 0);
    gc->addLayout(gcCabeza);
    m_gastos = new QGridLayout;
    m_gastos->setSpacing(8);
    gc->addLayout(m_gastos);
    column->addWidget(m_gastosCard);

    // ---- the origin ----
    auto *origen = new QWidget;
    auto *oc = new QVBoxLayout(origen);
    oc->setContentsMargins(0, 0, 0, 0);
    oc->setSpacing(12);
    m_selector = new ServicioFlowChoiceSegmentedButton(
        {{QStringLiteral("libro"), QStringLiteral("Libro de compras"), QStringLiteral("menu_book")},
         {QStringLiteral("escanear"), QStringLiteral("Escanear QR"), QStringLiteral("qr_code_scanner")},
         {QStringLiteral("subir"), QStringLiteral("XML / PDF"), QStringLiteral("upload_file")}},
        origen);
    m_selector->setObjectName(QStringLiteral("nuevoComprobanteSelectorOrigen"));
    // Turns a click on a segment into a mode of the state. The selector itself is set again from
    // the state during the refresh, so the state remains the one source of the selection.
    connect(m_selector, &ServicioFlowChoiceSegmentedButton::chosen, this, [this](const QString &m) {
        if (m.isEmpty())
            return;
        // An id that is neither of the first two counts as an upload, so a new segment needs its
        // own branch here.
        const NuevoComprobanteModo modo = m == QLatin1String("libro")      ? NuevoComprobanteModo::libro
                                          : m == QLatin1String("escanear") ? NuevoComprobanteModo::escanear
                                                                           : NuevoComprobanteModo::subir;
        // The register is refused for these voucher types even though the refresh also hides its
        // segment; the rule thus does not depend on the button's visibility.
        if (modo == NuevoComprobanteModo::libro && comprobanteTipoSoloOperativo(m_state.tipo()))
            return;
        m_state.setModo(modo);
        // The mode is set first, then the register's suggested window is requested as a detached
        // task, so the click does not wait for it. Without a main expense no request is made.
        if (modo == NuevoComprobanteModo::libro && m_state.gastoPrincipal())
            startDetached(m_state.origen().asegurarVentanaSugerida(false), QStringLiteral("comprobante: ventana del libro"));
    });
    oc->addWidget(m_selector);
    auto *linea = new QFrame(origen);
    linea->setFrameShape(QFrame::HLine);
    linea->setFixedHeight(1);
    oc->addWidget(linea);

    m_paneles = new QStackedWidget(origen);
    m_libro = new NuevoComprobanteLibroPanel(m_state);
    m_escanear = new QWidget;
    auto *ec = new QVBoxLayout(m_escanear);
    ec->setContentsMargins(0, 0, 0, 0);
    m_avisoEscaneo = etiqueta(m_escanear, QStringLiteral("El escaneo QR en vivo no está disponible en este equipo. Usá «XML / PDF»."), leyenda);
    m_avisoEscaneo->setObjectName(QStringLiteral("nuevoComprobanteAvisoEscaneo"));
    ec->addWidget(m_avisoEscaneo);
    m_tileEscanear = new FinanzasAdjuntoTile({}, false, m_escanear);
    ec->addWidget(m_tileEscanear);
    ec->addStretch(1);
    m_subir = new QWidget;
    auto *sc = new QVBoxLayout(m_subir);
    sc->setContentsMargins(0, 0, 0, 0);
    sc->setSpacing(10);
    m_recorte = new QCheckBox(QStringLiteral("Activar o desactivar recorte"), m_subir);
    m_recorte->setObjectName(QStringLiteral("nuevoComprobanteRecorte"));
    // Writes the user's choice to the origin object. The refresh sets this same box with its
    // signals blocked, so this runs for a real toggle and not for a redraw.
    connect(m_recorte, &QCheckBox::toggled, this, [this](bool on) { m_state.origen().setRecorteActivo(on); });
    sc->addWidget(m_recorte);
    m_zona = new FinanzasAdjuntoDropZone(QStringLiteral("upload_file"), QStringLiteral("XML / PDF / imagen"), {}, false, m_subir);
    m_zona->setObjectName(QStringLiteral("nuevoComprobanteZonaSubida"));
    sc->addWidget(m_zona);
    m_tileSubir = new FinanzasAdjuntoTile({}, false, m_subir);
    sc->addWidget(m_tileSubir);
    // The order of these three insertions is a contract: the refresh uses the mode's integer value
    // as the page index, so it must follow the enumerators' values.
    m_paneles->addWidget(m_libro);
    m_paneles->addWidget(m_escanear);
    m_paneles->addWidget(m_subir);
    oc->addWidget(m_paneles);
    column->addWidget(FinanzasSheetTheme::groupedSection(this, origen, QStringLiteral("attach_file"),
                                                         QStringLiteral("Origen del comprobante")));
    column->addStretch(1);

    // Fonts and colours that depend solely on the theme are applied here. The refresh follows
    // because the pending amount and the bar take their colour from both the theme and the
    // figures.
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        m_resumenVacio->setPixmap(MaterialIcons::icon(QStringLiteral("receipt_long"), t.scheme.onSurfaceVariant).pixmap(44, 44));
        t.text.titleMedium.withWeight(700).withColor(t.scheme.primary).applyTo(m_pagado);
        t.text.titleMedium.withWeight(700).withColor(t.dark ? kAzulRendido.lighter(160) : kAzulRendido).applyTo(m_rendido);
        t.text.labelMedium.withWeight(700).withColor(t.scheme.onPrimaryContainer).applyTo(m_cuenta);
        m_cuenta->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 9px; padding: 1px 7px; }")
                                    .arg(t.scheme.primaryContainer.name()));
        refrescar();
    });
    connect(&m_state, &NuevoComprobanteSheetState::changed, this, [this] { refrescar(); });
    // The origin object signals separately from the state. Its extraction and crop flags are shown
    // here too, so both signals are needed to keep the page current.
    connect(&m_state.origen(), &NuevoComprobanteOrigen::changed, this, [this] { refrescar(); });
    refrescar();
}

// The layout depends on widths: 420 px for the summary head and 560 px for two columns of
// expenses, both measured on this page. A resize therefore has to run the refresh as well.
void NuevoComprobantePasoOrigen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refrescar();
}

// Single entry point for redrawing. A call that arrives while one is running is dropped rather
// than queued, which stops a resize caused by the rebuild from recursing.
void NuevoComprobantePasoOrigen::refrescar()
{
    // Showing rebuilt rows may resize this page again.
    if (m_refrescando)
        return;
    m_refrescando = true;
    refrescarContenido();
    m_refrescando = false;
}

// Copies the state into the widgets. It must be reached through refrescar, which holds the reentry
// guard, and it may run often, so costly parts such as the expense rows check for changes first.
void NuevoComprobantePasoOrigen::refrescarContenido()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    m_cargando->setVisible(m_state.cargando());
    const QString error = m_state.errorCarga();
    ponerTexto(m_error, error);
    m_fallo->setVisible(!error.isEmpty());
    m_reintentar->setEnabled(!m_state.cargando());
    const QString corte = m_state.notaListasCortadas();
    ponerTexto(m_corte, corte.isEmpty() ? QString() : QStringLiteral("Se leyeron los %1.").arg(corte));
    m_corte->setVisible(!corte.isEmpty());

    // The summary: paid, justified and what is left, in the base's currency.
    const std::optional<GastoPendiente> &base = m_state.gastoPrincipal();
    m_resumenVacio->setVisible(!base);
    m_resumen->setVisible(base.has_value());
    if (base) {
        const Decimal pagado = m_state.pagadoSeleccionado();
        // Adds up what is already justified over the selection through the state's own
        // deduplicating sum; the callback supplies the reference amount for one expense.
        const Decimal rendido = m_state.sumaFiscalDedupeSeleccion(
            [this](const GastoPendiente &g) { return m_state.rendidoFiscalReferencia(g); });
        // Floors the remainder at zero, so justifying more than was paid does not show a negative:
        // 100 paid and 30 justified leave 70, while 100 paid and 120 justified leave 0.
        const Decimal porRendir = std::max(Decimal(), pagado - rendido).roundedToCents();
        // Half a currency unit serves as the threshold twice below: for having a paid amount worth
        // dividing by, and for highlighting what is left.
        const Decimal medio = Decimal::fromString(u"0.50").value_or(Decimal());
        // The test on the paid amount also prevents a division by zero. 200 paid with 50 justified
        // gives 0.25, and more justified than paid is clamped to 1.
        const double progreso = pagado > medio ? std::clamp(rendido.toDouble() / pagado.toDouble(), 0.0, 1.0) : 0.0;
        ponerTexto(m_subtitulo, base->tipoGastoLabel() + QStringLiteral(" · ")
                                    + (base->ejecutoraNombre.value_or(QString()).trimmed().isEmpty()
                                           ? QStringLiteral("Sin ejecutora")
                                           : base->ejecutoraNombre->trimmed()));
        ponerTexto(m_porRendir, formatAppCurrency(porRendir, base->moneda));
        // A remainder of 0.50 or less is drawn in the muted colour, as if settled; 0.51 already
        // gets the accent.
        t.text.titleLarge.withWeight(800).withColor(porRendir > medio ? t.scheme.tertiary : t.scheme.onSurfaceVariant).applyTo(m_porRendir);
        const QString ayuda = m_state.comprobantesDelServicio()
                                  ? QStringLiteral("Diferencia entre el total pagado en tesorería y el monto ya ingresado en comprobantes fiscales.")
                                  : QStringLiteral("Usando comprobantes del listado en pantalla. Diferencia entre pagado y rendido fiscal.");
        m_porRendir->setToolTip(ayuda);
        // Rounds to the bar's thousandths: a ratio of 0.25 becomes 250, and 1 fills the bar.
        m_progreso->setValue(int(std::round(progreso * 1000)));
        // The ratio is a double, so completion is tested with a tiny tolerance instead of equality
        // with 1.
        const QColor barra = progreso >= 0.999999999 ? kVerde : t.scheme.primary;
        m_progreso->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                                 "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                                      .arg(t.scheme.surfaceContainerHighest.name(), barra.name()));
        ponerTexto(m_pagado, formatAppCurrency(pagado, base->moneda));
        ponerTexto(m_rendido, formatAppCurrency(rendido, base->moneda));
        // Side by side from 420 px, else centred one above the other.
        const bool ancho = width() >= 420;
        const QBoxLayout::Direction direccion = ancho ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // The direction is set only when it differs, so an ordinary refresh does not invalidate
        // the layout again.
        if (m_cabeza->direction() != direccion)
            m_cabeza->setDirection(direccion);
        const Qt::Alignment lado = ancho ? Qt::AlignRight : Qt::AlignHCenter;
        m_subtitulo->setAlignment(ancho ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        m_porRendirTitulo->setAlignment(lado);
        m_porRendir->setAlignment(lado);
    }
    refrescarGastos();

    // The origin: the register is left out for a boleta or a fee receipt.
    const bool soloOperativo = comprobanteTipoSoloOperativo(m_state.tipo());
    // Measured on the whole window, unlike the other breakpoints, which use the page's own width.
    const bool angosto = window()->width() < 480;
    m_selector->setCompacto(angosto);
    if (QPushButton *libro = m_selector->segmentButton(QStringLiteral("libro"))) {
        libro->setVisible(!soloOperativo);
        libro->setText(angosto ? QStringLiteral("L. de compras") : QStringLiteral("Libro de compras"));
    }
    const NuevoComprobanteOrigen &origen = m_state.origen();
    // Saving and extracting both lock the selector, the crop box and the upload zone, so the
    // source cannot be changed under a running operation.
    const bool ocupado = m_state.guardando() || origen.extrayendo();
    m_selector->setSelected(modoTexto(m_state.modo()));
    m_selector->setBusy(ocupado);
    m_paneles->setCurrentIndex(int(m_state.modo()));

    const std::optional<QString> &nombre = m_state.nombreArchivo();
    FinanzasAdjuntoEntry entrada;
    entrada.nombre = nombre.value_or(QString());
    if (!m_state.miniaturaAdjunto().isEmpty())
        entrada.thumbnailBytes = m_state.miniaturaAdjunto();
    // A read-only sheet gets no removal callback. Otherwise removal clears both attachment
    // arguments in the state, and the refresh that follows a change brings the upload zone back.
    if (!m_state.entrada().soloLectura)
        entrada.onRemove = [this] { m_state.setAdjunto(std::nullopt, std::nullopt); };
    m_avisoEscaneo->setVisible(!nombre);
    m_tileEscanear->setVisible(nombre.has_value());
    m_tileSubir->setVisible(nombre.has_value());
    m_zona->setVisible(!nombre);
    // The two tiles show the same attachment, one in each panel, so they are filled together and
    // switching panels needs no further work.
    if (nombre) {
        m_tileEscanear->setEntry(entrada, m_state.guardando());
        m_tileSubir->setEntry(entrada, m_state.guardando());
    }
    {
        // Without the blocker, setting the box would fire toggled and write the value back to the
        // origin object in the middle of a refresh.
        const QSignalBlocker quieto(m_recorte);
        m_recorte->setChecked(origen.recorteActivo());
    }
    m_recorte->setEnabled(!ocupado);
    // The zone's callback holds a guarded pointer, because it may be stored beyond this call and
    // must do nothing once the page is gone.
    const QPointer<NuevoComprobantePasoOrigen> self(this);
    // While busy the zone receives an empty function along with its busy text and flag, so there
    // is no action left to start a second extraction.
    m_zona->setState(ocupado ? QStringLiteral("Procesando…") : QStringLiteral("XML / PDF / imagen"),
                     ocupado ? std::function<void()>() : std::function<void()>([self] {
                         if (self)
                             startDetached(self->elegirYExtraerArchivo(), QStringLiteral("comprobante: extraer archivo"));
                     }),
                     ocupado);
}

// Computes what is left for each selected expense and rebuilds the rows if something they depend
// on changed. Without a main expense the selection counts as empty and the card is hidden.
void NuevoComprobantePasoOrigen::refrescarGastos()
{
    const QList<GastoPendiente> seleccion = m_state.gastoPrincipal() ? m_state.gastosSeleccionados() : QList<GastoPendiente>();
    m_gastosCard->setVisible(!seleccion.isEmpty());
    // Two columns need both room and at least two expenses: three expenses at 600 px use two,
    // while a single one takes the full width at any size.
    const int columnas = width() >= 560 && seleccion.size() >= 2 ? 2 : 1;
    QList<Decimal> montos;
    // The signature joins the column count with the id, amount and label of each expense, in
    // order. Comparing it lets repeated refreshes, such as those during a resize, keep the
    // existing rows.
    QString firma = QString::number(columnas);
    const QList<QJsonObject> comprobantes = m_state.comprobantesUnion();
    for (const GastoPendiente &g : seleccion) {
        // The expense's own payment comes first; the payment selected in the state stands in when
        // the row has none. With neither, the id stays empty.
        std::optional<qint64> idPago = nuevo_comprobante_ids::pagoDeFila(g);
        if (!idPago && m_state.pagoSel())
            idPago = m_state.pagoSel()->idPago;
        OpcionesMontosLinea o;
        // Leaves the draft being edited out of the calculation, so its own amounts do not lower
        // what it can still justify.
        o.excluirIdComprobante = m_state.entrada().comprobanteBorradorId;
        o.pagadoOverride = m_state.pagadoVistaSheetParaGasto(g);
        o.pagos = m_state.pagos();
        const Decimal m = montosFiscalesLineaScoped(comprobantes, idPago, g, o).porRendir();
        montos.append(m);
        firma += QLatin1Char('|') + QString::number(g.idGasto) + QLatin1Char(':') + m.toString(2) + g.etiquetaFinanzas();
    }
    // Updated before the early return, so the counter is right even when the rows are kept.
    ponerTexto(m_cuenta, QString::number(seleccion.size()));
    if (firma == m_firmaGastos)
        return;
    m_firmaGastos = firma;
    m_columnas = columnas;
    // takeAt hands over the layout item but not its widget, so each is disposed of separately. The
    // widget is hidden at once and deleted later, which avoids showing old rows beside the new
    // ones until the event loop runs.
    while (QLayoutItem *item = m_gastos->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < seleccion.size(); ++i) {
        QWidget *fila = filaGasto(seleccion[i], montos[i]);
        // Fills the grid row by row: with two columns, index 3 lands in row 1, column 1.
        m_gastos->addWidget(fila, i / columnas, i % columnas);
        // Shown now, not on the next pass of the event loop.
        fila->show();
    }
}

// Lets the user pick a file, reads it and passes it on. The page can be destroyed while the dialog
// is open or the read is pending, so the guarded pointer is tested after each of them.
QCoro::Task<void> NuevoComprobantePasoOrigen::elegirYExtraerArchivo()
{
    const QPointer<NuevoComprobantePasoOrigen> self(this);
    // The captured pointer lives in the closure, not in the coroutine's frame, so the closure has
    // to outlive the run. In the direct call below it is a local of this suspended coroutine,
    // which ensures that.
    std::function<QCoro::Task<void>()> accion = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        const QString filtro = QStringLiteral("Comprobante (*.pdf *.xml *.jpg *.jpeg *.png *.webp *.PDF *.XML *.JPG *.JPEG *.PNG *.WEBP)");
        const std::optional<PlatformFile> elegido = chooseLocalFile(self, filtro);
        // A cancelled dialog ends here without a message, since nothing went wrong.
        if (!self || !elegido)
            co_return;
        NuevoComprobanteOrigen &origen = self->m_state.origen();
        // The declared size first: a file above the ceiling is never read.
        if (!elegido->path.isEmpty()) {
            // Possible only when the file has a local path; one without it is measured after
            // reading, in the next method.
            if (const std::optional<QString> p = origen.problemaTamano(QFileInfo(elegido->path).size())) {
                decirError(origen, *p);
                co_return;
            }
        }
        const std::optional<QByteArray> bytes = co_await readPlatformFileBytes(*elegido);
        if (!self)
            co_return;
        // An empty file is reported just like a failed read, since neither leaves anything to
        // extract. The origin object is fetched again here, after the wait and the check on the
        // page.
        if (!bytes || bytes->isEmpty()) {
            decirError(self->m_state.origen(), QStringLiteral("No se pudo leer el archivo"));
            co_return;
        }
        co_await self->procesarArchivoElegido(*bytes, elegido->name);
    };
    // If a wrapper is set, it receives the whole flow, reading and extraction included, and
    // decides when to run it. Otherwise the flow runs directly.
    if (m_dialogoNativo)
        co_await m_dialogoNativo(std::move(accion));
    else
        co_await accion();
}

// Checks the bytes, offers the crop and starts the extraction. The arguments are taken by value
// because the coroutine can be suspended long after a caller's temporaries are gone.
QCoro::Task<void> NuevoComprobantePasoOrigen::procesarArchivoElegido(QByteArray bytes, QString nombre)
{
    const QPointer<NuevoComprobantePasoOrigen> self(this);
    NuevoComprobanteOrigen &origen = m_state.origen();
    // Repeats the limit on the bytes really read, which covers files without a path and those
    // whose size changed since the first check.
    if (const std::optional<QString> p = origen.problemaTamano(bytes.size())) {
        decirError(origen, *p);
        co_return;
    }
    // The kind of file is decided by its name's extension alone; PDF and XML skip both the picture
    // limits and the crop.
    const QString ext = documentExtensionOf(nombre);
    const bool imagen = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("png")
                        || ext == QLatin1String("webp");
    if (imagen) {
        // The header's size is read before anything is decoded.
        if (const std::optional<QString> problema = pictureCeilingProblem(bytes)) {
            decirError(origen, *problema);
            co_return;
        }
    }
    if (origen.recorteActivo() && imagen) {
        const AdjuntoCropOpciones opciones = opcionesRecorteComprobante();
        const std::optional<AdjuntoCropResult> recorte = co_await showAdjuntoImageCropOrUpload(this, bytes, nombre, opciones);
        // Closing the crop without a result abandons the attachment; the uncropped picture is not
        // used in its place. The page is also checked, as it may have gone during the dialog.
        if (!self || !recorte || recorte->bytes.isEmpty())
            co_return;
        // From here on the cropped bytes replace the original, while the file name stays as
        // chosen.
        bytes = recorte->bytes;
    }
    // With no crop, the original bytes arrive here unchanged. Nothing touches the page after this
    // wait, so no further check of the pointer is needed.
    co_await self->m_state.origen().extraerYAdjuntarArchivo(bytes, nombre);
}
