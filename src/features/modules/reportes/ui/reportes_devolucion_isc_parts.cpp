/*
 * Provides the widgets for an ISC refund report and the dialog that confirms its export. The
 * pre-check card and the link banner stand on their own and react to mouse releases. In the
 * dialog, ConfirmExportPdfPanel shows the texts, the totals and a section for the deposit account,
 * while ConfirmExportPdfForm holds the state. Loading or choosing an account changes the form,
 * whose changed signal runs aplicar() to rebuild that section and update the confirm button.
 * mostrarConfirmExportPdf() shows the panel, starts the loading and waits; it returns the form's
 * confirmation, or none when the user cancels.
 */
#include "features/modules/reportes/ui/reportes_devolucion_isc_parts.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"
#include "features/modules/reportes/ui/reportes_export_devolucion_isc.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace devolucion_isc_vista;

namespace {

// Writes the colour as #AARRGGBB. The plain name() would drop the alpha, and the translucent fills
// and borders below would turn opaque.
QString css(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

// The parent may be left out when the label is added to a layout afterwards, as the layout then
// gives it one.
QLabel *plano(const QString &texto, QWidget *parent = nullptr)
{
    auto *l = new QLabel(texto, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// These accents are fixed and do not follow the theme. They are opaque, and the fills and borders
// are derived from them with withAlpha().
const QColor kAzulNorma = QColor::fromRgba(0xFF1565C0u);
const QColor kCeleste = QColor::fromRgba(0xFF0EA5E9u);

} // namespace

// ---- Norm chip ----

ReportesNormaChip::ReportesNormaChip(const QString &texto, QWidget *parent) : QLabel(texto, parent)
{
    // The style sheet below selects by this name, so the two must change together.
    setObjectName(QStringLiteral("ReportesNormaChip"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setStyleSheet(QStringLiteral("QLabel#ReportesNormaChip{color:%1;background:%2;border:1px solid %3;border-radius:10px;"
                                 "padding:8px 12px;font-size:12px;font-weight:600;letter-spacing:0.15px;}")
                      .arg(css(kAzulNorma), css(korvan_color::withAlpha(kAzulNorma, 0.12)),
                           css(korvan_color::withAlpha(kAzulNorma, 0.35))));
}

// ---- Pre-check card ----

ReportesMacroPreflightCard::ReportesMacroPreflightCard(const DevolucionIscPreflightMacro &preflight, QWidget *parent)
    : QFrame(parent), m_vista(devolucion_isc_vista::preflight(preflight)), m_icono(new QLabel), m_titulo(new QLabel),
      m_chevron(new QLabel), m_lista(new QScrollArea)
{
    setObjectName(QStringLiteral("ReportesMacroPreflightCard"));
    // One tone, decided by the pre-check's view data, colours the icon, the title, the blocking
    // problems, the chevron and the card's own tint.
    const QColor tono = QColor::fromRgba(m_vista.color);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(10, 6, 6, 6);
    col->setSpacing(6);
    auto *cabecera = new QHBoxLayout;
    cabecera->setContentsMargins(0, 2, 0, 2);
    cabecera->setSpacing(8);
    m_icono->setPixmap(MaterialIcons::icon(m_vista.icon, tono).pixmap(18, 18));
    m_titulo->setTextFormat(Qt::PlainText);
    m_titulo->setWordWrap(true);
    m_titulo->setText(m_vista.titulo + QStringLiteral("  ·  ") + m_vista.resumen);
    m_titulo->setStyleSheet(QStringLiteral("color:%1;font-weight:800;").arg(css(tono)));
    cabecera->addWidget(m_icono, 0, Qt::AlignTop);
    cabecera->addWidget(m_titulo, 1);
    cabecera->addWidget(m_chevron, 0, Qt::AlignTop);
    // Without problems to list there is nothing to open, so the chevron is hidden; alternar() and
    // the cursor follow the same condition.
    m_chevron->setVisible(m_vista.hayVisibles());
    col->addLayout(cabecera);

    auto *contenido = new QWidget;
    auto *lista = new QVBoxLayout(contenido);
    lista->setContentsMargins(0, 0, 0, 0);
    lista->setSpacing(4);
    // Captures the local list by reference, which is fine because it is called within this
    // constructor and not stored.
    const auto encabezadoSeccion = [&](const QString &t, const QColor &c) {
        QLabel *h = plano(t);
        h->setStyleSheet(QStringLiteral("color:%1;font-weight:800;").arg(css(c)));
        lista->addWidget(h);
    };
    // Blocking problems come first, in the card's tone. The extra gap is added when warnings
    // follow, so the list does not end in empty space.
    if (!m_vista.bloques.isEmpty()) {
        encabezadoSeccion(QStringLiteral("Impiden exportar"), tono);
        for (const DevolucionIscMacroProblema &b : m_vista.bloques) {
            QLabel *l = plano(lineaProblema(b, true));
            l->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(css(tono)));
            lista->addWidget(l);
        }
        if (!m_vista.avisos.isEmpty())
            lista->addSpacing(4);
    }
    if (!m_vista.avisos.isEmpty()) {
        encabezadoSeccion(QStringLiteral("Por revisar"), QColor::fromRgba(0xFFB26A00u));
        for (const DevolucionIscMacroProblema &a : m_vista.avisos)
            lista->addWidget(plano(lineaProblema(a, false)));
    }
    // The scroll area takes ownership of the content here, and being resizable it fits the content
    // to its own width, which the wrapped lines need.
    m_lista->setWidget(contenido);
    m_lista->setWidgetResizable(true);
    m_lista->setFrameShape(QFrame::NoFrame);
    // The card's tint shows through the list.
    m_lista->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_lista->viewport()->setAutoFillBackground(false);
    contenido->setAutoFillBackground(false);
    m_lista->setMaximumHeight(240);
    m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const qsizetype visibles = m_vista.bloques.size() + m_vista.avisos.size();
    // With more than 8 entries the bar is shown permanently, so that the list is seen to continue:
    // 5 blocks and 4 warnings make 9. Up to 8, it appears when the wrapped lines exceed the height
    // of 240.
    m_lista->setVerticalScrollBarPolicy(visibles > 8 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    col->addWidget(m_lista);
    // The selector names the card, because a plain QFrame rule would also draw the border around
    // the labels and the scroll area.
    setStyleSheet(QStringLiteral("QFrame#ReportesMacroPreflightCard{background:%1;border:1px solid %2;border-radius:8px;}")
                      .arg(css(korvan_color::withAlpha(tono, 0.08)), css(korvan_color::withAlpha(tono, 0.35))));
    if (m_vista.hayVisibles())
        setCursor(Qt::PointingHandCursor);
    // Gives the chevron its first icon and sets the list's visibility from the initial value of
    // m_expandido.
    aplicar();
}

void ReportesMacroPreflightCard::alternar()
{
    if (!m_vista.hayVisibles())
        return;
    m_expandido = !m_expandido;
    aplicar();
}

// Derives the chevron and the list from m_expandido, so code that changes the flag has to call
// this afterwards.
void ReportesMacroPreflightCard::aplicar()
{
    const QColor tono = QColor::fromRgba(m_vista.color);
    m_chevron->setPixmap(
        MaterialIcons::icon(m_expandido ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), tono).pixmap(20, 20));
    m_lista->setVisible(m_expandido && m_vista.hayVisibles());
}

// The title wraps, so the header's height varies and the limit is taken from the title's current
// geometry. With the title from y 8 and 36 high, its bottom is 43 and releases down to 47 toggle
// the card; lower ones, in the list, do not.
void ReportesMacroPreflightCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the header reacts.
    if (event->button() == Qt::LeftButton && event->position().y() <= m_titulo->geometry().bottom() + 4)
        alternar();
    QFrame::mouseReleaseEvent(event);
}

// ---- Chips and link ----

QWidget *chillChip(const QColor &color, const QString &icon, const QString &texto, QWidget *parent)
{
    return KorvanPanels::moduleMicroChip(color, icon, texto, parent);
}

ReportesPdsLinkBanner::ReportesPdsLinkBanner(QString etiqueta, QString url, QString mensajeAbierto,
                                             ExternalUrlOpener opener, QWidget *parent)
    : QFrame(parent), m_url(std::move(url)), m_mensaje(std::move(mensajeAbierto)), m_opener(std::move(opener))
{
    // The address in m_url serves three purposes: it is shown here, opened by abrir(), and copied
    // to the clipboard there.
    setObjectName(QStringLiteral("ReportesPdsLinkBanner"));
    setCursor(Qt::PointingHandCursor);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(12, 8, 12, 8);
    fila->setSpacing(10);
    auto *icono = new QLabel;
    icono->setPixmap(MaterialIcons::icon(QStringLiteral("open_in_new"), kCeleste).pixmap(18, 18));
    fila->addWidget(icono, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    QLabel *titulo = plano(etiqueta);
    titulo->setStyleSheet(QStringLiteral("color:%1;font-weight:700;").arg(css(kCeleste)));
    QLabel *enlace = plano(m_url);
    enlace->setObjectName(QStringLiteral("ReportesPdsLinkUrl"));
    // Limits a long address to two lines: with a line spacing of 16 the label is at most 34 high.
    // What is cut off here is still opened and copied in full.
    enlace->setMaximumHeight(enlace->fontMetrics().lineSpacing() * 2 + 2);
    col->addWidget(titulo);
    col->addWidget(enlace);
    fila->addLayout(col, 1);
    setStyleSheet(QStringLiteral("QFrame#ReportesPdsLinkBanner{background:%1;border:1px solid %2;border-radius:10px;}")
                      .arg(css(korvan_color::withAlpha(kCeleste, 36.0 / 255)), css(korvan_color::withAlpha(kCeleste, 115.0 / 255))));
    // Unlike the banner's fixed accent, the address uses the theme's primary colour, so its style
    // is written again when the theme changes.
    followKorvanTheme(enlace, [enlace] {
        enlace->setStyleSheet(QStringLiteral("color:%1;font-weight:600;text-decoration:underline;")
                                  .arg(css(KorvanTheme::of(enlace).scheme.primary)));
    });
}

// Opens the link and then copies it whether or not that worked, so the user can paste it by hand.
// The outcome decides just which message is shown.
QCoro::Task<void> ReportesPdsLinkBanner::abrir()
{
    // The banner can be destroyed while the opener is awaited. The guard detects that, and after
    // the wait no member may be read before it has been checked.
    const AliveGuard alive(this);
    // The copy lives in the coroutine's frame and does not depend on the banner during the wait.
    const QString url = m_url;
    const bool ok = co_await openExternalUrl(url, {}, m_opener);
    if (!alive)
        co_return;
    QApplication::clipboard()->setText(url);
    MirethFeedback::info(ok ? m_mensaje : QStringLiteral("No se pudo abrir; enlace copiado."));
}

void ReportesPdsLinkBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // An event handler cannot wait for a coroutine, so it is started detached; the tag identifies
    // it.
    if (event->button() == Qt::LeftButton)
        startDetached(abrir(), QStringLiteral("[ReportesPdsLinkBanner]"));
    QFrame::mouseReleaseEvent(event);
}

// ---- Confirmation dialog ----

ConfirmExportPdfTextos confirmExportPdfTextosIsc()
{
    // The values are matched to the struct's fields by position, so a new or moved field there
    // means changing this list in the same order.
    return {QStringLiteral("menu_book"),
            QStringLiteral("¿Descargar guía + pack Macro?"),
            {QStringLiteral("Pack: Macro oficial (en blanco) + CSV del trimestre."),
             QStringLiteral("El % ISC es por mes de cada compra. Luego: Planos → PVS → FV 1649."),
             QStringLiteral("Elige la cuenta sugerida para el depósito.")},
            QStringLiteral("receipt_long"),
            urlGuiaSunatIsc(),
            QStringLiteral("Presentar en SUNAT ISC"),
            QStringLiteral("Enlace SUNAT ISC copiado. Ábrelo en el navegador."),
            QStringLiteral("Descargar guía + Pack"),
            false};
}

ConfirmExportPdfPanel::ConfirmExportPdfPanel(ConfirmExportPdfTextos textos, const QList<SubsidioDieselLinea> &lineas,
                                             QString url, Money money, EmpresaRepository *empresa,
                                             ExternalUrlOpener opener, QWidget *parent)
    : QWidget(parent), m_textos(std::move(textos)),
      m_form(new ConfirmExportPdfForm(empresa, m_textos.conAdjuntos ? adjuntosDisponibles(lineas) : 0, this)),
      m_seccion(new QWidget), m_seccionLayout(new QVBoxLayout(m_seccion)), m_confirmar(new QPushButton(m_textos.confirmar)),
      m_cancelar(new QPushButton(QStringLiteral("Cancelar")))
{
    // The initialisers of the form and of the confirm button read m_textos, not the parameter,
    // which has been moved from by then. Members are initialised in declaration order, so m_textos
    // must stay declared before both. The form gets an attachment count of 0 when the texts ask
    // for no attachments.
    setObjectName(QStringLiteral("ConfirmExportPdfPanel"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *icono = new QLabel;
    icono->setAlignment(Qt::AlignCenter);
    // The icon's name is copied into the callback, which runs again on later theme changes.
    followKorvanTheme(icono, [icono, nombre = m_textos.icono] {
        icono->setPixmap(MaterialIcons::icon(nombre, KorvanTheme::of(icono).scheme.primary).pixmap(28, 28));
    });
    col->addWidget(icono);
    QLabel *titulo = plano(m_textos.titulo);
    titulo->setAlignment(Qt::AlignCenter);
    titulo->setStyleSheet(QStringLiteral("font-weight:600;font-size:15px;"));
    col->addWidget(titulo);
    for (const QString &linea : m_textos.explicacion) {
        QLabel *l = plano(linea);
        l->setAlignment(Qt::AlignCenter);
        l->setObjectName(QStringLiteral("ConfirmExportPdfExplicacion"));
        col->addWidget(l);
    }
    // The totals are computed once from the lines, which the panel does not keep; money is the
    // caller's formatter for the amount. The stretches on both sides centre the row.
    const ConfirmExportPdfChips chips = confirmExportPdfChips(lineas);
    auto *filaChips = new QHBoxLayout;
    filaChips->setSpacing(8);
    filaChips->addStretch(1);
    filaChips->addWidget(chillChip(QColor::fromRgba(0xFF22C55Eu), QStringLiteral("payments"), money(chips.monto)));
    filaChips->addWidget(chillChip(kCeleste, m_textos.iconoGalones, chips.galones));
    auto *facturas = chillChip(KorvanTheme::of(this).scheme.primary, QStringLiteral("receipt_long"), chips.facturas);
    filaChips->addWidget(facturas);
    filaChips->addStretch(1);
    col->addLayout(filaChips);
    // A missing or blank address falls back to the default link of the texts. Any other goes
    // through enlacePresentacionIsc() before it is shown or opened.
    const QString enlace = url.trimmed().isEmpty() ? m_textos.enlacePorDefecto : enlacePresentacionIsc(url);
    m_banner = new ReportesPdsLinkBanner(m_textos.etiquetaEnlace, enlace, m_textos.mensajeEnlace, std::move(opener));
    col->addWidget(m_banner);
    m_seccionLayout->setContentsMargins(0, 0, 0, 0);
    m_seccionLayout->setSpacing(8);
    col->addWidget(m_seccion);
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(m_cancelar);
    botones->addWidget(m_confirmar);
    // As the dialog's default button, it is the one that Enter presses.
    m_confirmar->setDefault(true);
    col->addLayout(botones);
    connect(m_cancelar, &QPushButton::clicked, this, &ConfirmExportPdfPanel::cancelado);
    // The form is asked again at the click, so confirmado is emitted just when it can be
    // confirmed, whatever the button's enabled state was when last drawn.
    connect(m_confirmar, &QPushButton::clicked, this, [this] {
        if (m_form->puedeConfirmar())
            emit confirmado();
    });
    connect(m_form, &ConfirmExportPdfForm::changed, this, &ConfirmExportPdfPanel::aplicar);
    // Draws the form's initial state. Loading is not started here: whoever shows the panel has to
    // call cargar() on the form, as mostrarConfirmExportPdf() does.
    aplicar();
}

void ConfirmExportPdfPanel::aplicar()
{
    // The account section follows the form's state; the rest stays.
    while (QLayoutItem *item = m_seccionLayout->takeAt(0)) {
        // The rebuild can be set off by a signal of a widget in this section, such as the retry
        // button or the combo box, so widgets are deleted later. The layout item belongs to the
        // caller once takeAt() returns it and can be freed at once.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The old combo box is on its way out. The pointer stays null in the branches without a list,
    // and the selection handler checks it.
    m_combo = nullptr;
    const ConfirmExportPdfForm &f = *m_form;
    const QColor naranja = QColor::fromRgba(0xFFE65100u);
    // The order of the cases matters: loading comes first, so a retry shows the progress text even
    // if the form still holds an error, and an empty list is reported as such after errors are
    // ruled out.
    if (f.cargando()) {
        QLabel *l = plano(QStringLiteral("Cargando cuentas…"));
        l->setAlignment(Qt::AlignCenter);
        m_seccionLayout->addWidget(l);
    } else if (f.error()) {
        m_seccionLayout->addWidget(chillChip(naranja, QStringLiteral("warning"), QStringLiteral("Sin cuentas")), 0, Qt::AlignHCenter);
        QLabel *l = plano(*f.error());
        l->setAlignment(Qt::AlignCenter);
        m_seccionLayout->addWidget(l);
        auto *reintentar = new QPushButton(QStringLiteral("Reintentar"));
        reintentar->setFlat(true);
        // Runs the same loading again; its result comes back through the changed signal and
        // redraws this section.
        connect(reintentar, &QPushButton::clicked, this, [this] { startDetached(m_form->cargar(), QStringLiteral("[ConfirmExportPdf]")); });
        m_seccionLayout->addWidget(reintentar, 0, Qt::AlignHCenter);
    } else if (f.cuentas().isEmpty()) {
        m_seccionLayout->addWidget(chillChip(naranja, QStringLiteral("account_balance"), QStringLiteral("Sin cuentas activas")), 0,
                                   Qt::AlignHCenter);
        QLabel *l = plano(QStringLiteral("Configúralas en Empresa → Finanzas."));
        l->setAlignment(Qt::AlignCenter);
        m_seccionLayout->addWidget(l);
    } else {
        m_seccionLayout->addWidget(plano(QStringLiteral("Cuenta para depósito")));
        m_combo = new QComboBox;
        m_combo->setObjectName(QStringLiteral("ConfirmExportPdfCuenta"));
        for (const CuentaBancaria &c : f.cuentas()) {
            // The account number is appended when there is one, as in "Label · 123"; a missing or
            // blank number leaves the label without a dangling separator.
            QString etiqueta = FinanzasCuentaFilters::etiquetaCuentaListado(c);
            const QString numero = c.numeroCuenta.value_or(QString()).trimmed();
            if (!numero.isEmpty())
                etiqueta += QStringLiteral(" · ") + numero;
            // The account's id is stored with the entry, so finding and choosing an account does
            // not depend on its label, which need not be unique.
            m_combo->addItem(etiqueta, c.idCuenta);
        }
        // Shows the account the form has already selected. If its id were not in the list,
        // findData() would give -1 and the box would show no selection.
        if (f.cuentaSel())
            m_combo->setCurrentIndex(m_combo->findData(f.cuentaSel()->idCuenta));
        // The activated signal is emitted for choices by the user and not for setCurrentIndex(),
        // so restoring the selection above does not feed back into the form and cause another
        // rebuild.
        connect(m_combo, &QComboBox::activated, this, [this](int i) {
            if (m_combo && i >= 0)
                m_form->elegirCuenta(m_combo->itemData(i).toLongLong());
        });
        m_seccionLayout->addWidget(m_combo);
        if (!f.contacto().isEmpty())
            m_seccionLayout->addWidget(chillChip(KorvanTheme::of(this).scheme.onSurfaceVariant, QStringLiteral("contact_mail"),
                                                 f.contacto()),
                                       0, Qt::AlignHCenter);
    }
    // Runs after all four cases, so the button also follows the form while accounts are loading or
    // after a failure.
    m_confirmar->setEnabled(f.puedeConfirmar());
}

QCoro::Task<std::optional<ConfirmExportPdf>> mostrarConfirmExportPdf(QWidget *context, ConfirmExportPdfTextos textos,
                                                                     QList<SubsidioDieselLinea> lineas, QString url,
                                                                     Money money, EmpresaRepository *empresa,
                                                                     ExternalUrlOpener opener)
{
    // The lines are passed by reference and used during construction, whereas the texts, the
    // address, the formatter and the opener are moved into the panel.
    auto *contenido = new ConfirmExportPdfPanel(std::move(textos), lineas, std::move(url), std::move(money), empresa,
                                                std::move(opener));
    QWidget *panel = KorvanPanels::serviciosGlassPanelShell(nullptr, contenido, QMargins(20, 20, 20, 16));
    // The dialog is 420 wide and as high as its content asks, each reduced to leave 48 pixels of
    // the window. In a 1000 by 700 window with content 500 high it is placed at 290, 100. The hint
    // is read at each call, so the height can follow changes in the account section.
    auto *route = new ModalPanelRoute(context, panel, [panel](const QSize &ventana) {
        const int ancho = std::min(420, ventana.width() - 48);
        const int alto = std::min(panel->sizeHint().height(), ventana.height() - 48);
        return QRect((ventana.width() - ancho) / 2, (ventana.height() - alto) / 2, ancho, alto);
    });
    route->setObjectName(QStringLiteral("ConfirmExportPdfDialog"));
    route->setAttribute(Qt::WA_DeleteOnClose);
    // The route deletes itself on closing, so the confirmation is held outside it, shared by the
    // handler and this coroutine.
    auto resultado = std::make_shared<std::optional<ConfirmExportPdf>>();
    QObject::connect(contenido, &ConfirmExportPdfPanel::cancelado, route, [route] { route->reject(); });
    // The form's answer is stored before accept(), because the waiting code below reads the holder
    // and no longer touches the panel.
    QObject::connect(contenido, &ConfirmExportPdfPanel::confirmado, route, [route, contenido, resultado] {
        *resultado = contenido->form().confirmar();
        route->accept();
    });
    // After the first frame, as the dialog opens.
    QTimer::singleShot(0, contenido, [contenido] { startDetached(contenido->form().cargar(), QStringLiteral("[ConfirmExportPdf]")); });
    const int code = co_await askDialog(route, QDialog::Rejected);
    // Cancelling and other ways of closing give no value, so the caller can tell them from a
    // confirmed export.
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    std::optional<ConfirmExportPdf> r = *resultado;
    co_return r;
}
