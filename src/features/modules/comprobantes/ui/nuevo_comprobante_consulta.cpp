/*
 * Shows a voucher as a read-only sheet and opens its attachment in the document hub. The
 * constructor builds the title, scroll area and close button once, ties the state's changed signal
 * to reconstruir and then opens the state. reconstruir replaces the whole body from the state and,
 * once loading is over, starts a single thumbnail load, whose result goes back into the state.
 * Thumbnail and preview both fetch through descargarAdjunto, which picks the first candidate that
 * can be shown. abrirNuevoComprobanteConsulta puts the sheet in a dialog and closes it on request
 * or when the scope object goes.
 */
#include "features/modules/comprobantes/ui/nuevo_comprobante_consulta.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/io/local_document.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ui/finanzas_adjunto_field.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/modules/comprobantes/controllers/comprobantes_textos_fila.h"
#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_cabecera.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_piezas.h"
#include "theme/korvan_style_hooks.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_sheets.h"
#include "widgets/sheet_flow.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace nuevo_comprobante_ui;

namespace nuevo_comprobante_consulta {

// Keeps ASCII letters, digits, underscore, hyphen and dot, and turns each other UTF-16 unit into
// one underscore. The length stays the same: "F001-123" is unchanged, "Nº 5" becomes "N__5", and
// an empty title stays empty.
QString nombreBaseArchivo(const QString &titulo)
{
    QString out;
    out.reserve(titulo.size());
    for (const QChar c : titulo) {
        const char16_t u = c.unicode();
        const bool ascii = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
                           || u == u'_' || u == u'-' || u == u'.';
        out += ascii ? c : QLatin1Char('_');
    }
    return out;
}

// Only when both parts are blank is the bare hyphen replaced by the general word. With one part
// missing the hyphen stays, so "F001" and "" give "F001-".
QString tituloAdjunto(const QString &serie, const QString &numero)
{
    const QString t = serie.trimmed() + QLatin1Char('-') + numero.trimmed();
    return t == QLatin1String("-") ? QStringLiteral("Comprobante") : t;
}

// For the screen, where a gap must be visible: "F001" without a number gives "F001-—", and both
// blank give a single dash instead of "—-—".
QString serieNumero(const QString &serie, const QString &numero)
{
    const QString s = serie.trimmed();
    const QString n = numero.trimmed();
    if (s.isEmpty() && n.isEmpty())
        return QStringLiteral("—");
    return (s.isEmpty() ? QStringLiteral("—") : s) + QLatin1Char('-') + (n.isEmpty() ? QStringLiteral("—") : n);
}

} // namespace nuevo_comprobante_consulta

using namespace nuevo_comprobante_consulta;

// The state is a child of the sheet, so it lives exactly as long as the sheet does unless deleted
// earlier, and an AliveGuard on the sheet covers it too.
NuevoComprobanteConsultaSheet::NuevoComprobanteConsultaSheet(NuevoComprobanteDependencias deps,
                                                             NuevoComprobanteEntrada entrada, QWidget *parent)
    : QWidget(parent), m_state(new NuevoComprobanteSheetState(std::move(deps), std::move(entrada), this))
{
    setObjectName(QStringLiteral("nuevoComprobanteConsulta"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 12);
    column->setSpacing(10);
    column->addWidget(moduleMasterSheetDragHandle(this), 0, Qt::AlignHCenter);
    m_titulo = new QLabel(this);
    m_titulo->setTextFormat(Qt::PlainText);
    m_titulo->setWordWrap(true);
    followKorvanTheme(m_titulo, [this] { KorvanTheme::moduleSheetTitleStyle(m_titulo).applyTo(m_titulo); });
    column->addWidget(m_titulo);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("nuevoComprobanteConsultaScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea#nuevoComprobanteConsultaScroll { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *contenido = new QWidget;
    m_columna = new QVBoxLayout(contenido);
    m_columna->setContentsMargins(0, 0, 0, 0);
    m_columna->setSpacing(16);
    m_scroll->setWidget(FinanzasSheetTheme::wrapFormScope(this, contenido));
    column->addWidget(m_scroll, 1);

    m_cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    m_cerrar->setObjectName(QStringLiteral("nuevoComprobanteConsultaCerrar"));
    m_cerrar->setAutoDefault(false);
    setKorvanStyleVariant(m_cerrar, KorvanStyleVariant::textButton);
    // The sheet does not close itself. It passes the click on as cerrado, and whoever hosts it
    // decides; abrirNuevoComprobanteConsulta rejects its dialog.
    connect(m_cerrar, &QPushButton::clicked, this, &NuevoComprobanteConsultaSheet::cerrado);
    column->addWidget(m_cerrar, 0, Qt::AlignHCenter);

    // Connected before abrir, so that a change raised while opening already reaches reconstruir.
    // The direct call in between gives the sheet a body from the start.
    connect(m_state, &NuevoComprobanteSheetState::changed, this, [this] { reconstruir(); });
    reconstruir();
    m_state->abrir();
}

void NuevoComprobanteConsultaSheet::reconstruir()
{
    const NuevoComprobanteSheetState &s = *m_state;
    m_titulo->setText(s.tituloComprobanteConfirmado());
    // A read-only page: what it shows is built anew on each change (the load
    // and the thumbnail), never while the user types.
    if (m_cuerpo)
        m_cuerpo->deleteLater();
    // The old tile belongs to the body just given up, so the pointer must not survive it. It stays
    // null while loading and when there is no attachment.
    m_tile = nullptr;
    m_cuerpo = new QWidget;
    m_columna->insertWidget(0, m_cuerpo);
    auto *col = new QVBoxLayout(m_cuerpo);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    // While loading, the body is just a busy bar; a range of 0 to 0 makes it run without a
    // percentage. The early return also keeps the thumbnail from being asked for before the
    // voucher is there.
    if (s.cargando()) {
        auto *barra = new QProgressBar(m_cuerpo);
        barra->setRange(0, 0);
        barra->setTextVisible(false);
        barra->setFixedHeight(4);
        col->addWidget(barra);
        return;
    }
    col->addWidget(new NuevoComprobanteCabeceraConfirmado(s, m_cuerpo));
    const QString moneda = s.moneda();
    // Adds one label and value row to the given section. The last two flags ask for emphasis and
    // for a value over several lines.
    const auto fila = [this](QVBoxLayout *destino, const QString &etiquetaTexto, const QString &valor, bool enfasis = false,
                             bool multilinea = false) {
        destino->addWidget(FinanzasSheetTheme::detalleConsultaFila(this, etiquetaTexto, valor, enfasis, multilinea));
    };

    auto *documento = new QWidget;
    auto *docCol = new QVBoxLayout(documento);
    docCol->setContentsMargins(0, 0, 0, 0);
    docCol->setSpacing(6);
    fila(docCol, QStringLiteral("Tipo"), NuevoComprobanteSheetState::etiquetaTipo(s.tipo()));
    fila(docCol, QStringLiteral("Serie · número"), serieNumero(s.serie(), s.numero()));
    fila(docCol, QStringLiteral("Fecha de emisión"), formatAppDate(s.fechaEmision()));
    fila(docCol, QStringLiteral("Moneda"), moneda);
    fila(docCol, QStringLiteral("Total"), formatAppCurrency(s.totalComprobante(), moneda), true);
    // Subtotal and tax rows appear only for the types the fiscal rule says carry IGV.
    if (comprobanteTipoLlevaIgv(s.tipo())) {
        fila(docCol, QStringLiteral("Subtotal"), formatAppCurrency(s.subtotalCalculado(), moneda));
        fila(docCol, QStringLiteral("IGV"), formatAppCurrency(s.igvCalculado(), moneda));
    }
    // Both conditions are needed: an RH without withholding shows just its total, with no withheld
    // amount and no net row.
    if (s.esRh() && s.aplicaRetencionRh()) {
        fila(docCol, QStringLiteral("Retención 4ta"), formatAppCurrency(s.retencionRhCalculada(), moneda));
        fila(docCol, QStringLiteral("Neto pagado"), formatAppCurrency(s.totalParaCuadrePago(), moneda));
    }
    col->addWidget(FinanzasSheetTheme::groupedSection(this, documento, QStringLiteral("receipt_long_outlined"),
                                                      QStringLiteral("Documento")));

    const QString ruc = s.ruc().trimmed();
    const QString razon = s.razonSocial().trimmed();
    // The section is left out when both values are blank, and each row is added only if it has
    // text, so no empty "Emisor" card or row appears.
    if (!ruc.isEmpty() || !razon.isEmpty()) {
        auto *emisor = new QWidget;
        auto *emCol = new QVBoxLayout(emisor);
        emCol->setContentsMargins(0, 0, 0, 0);
        emCol->setSpacing(6);
        if (!ruc.isEmpty())
            fila(emCol, QStringLiteral("RUC"), ruc);
        if (!razon.isEmpty())
            fila(emCol, QStringLiteral("Razón social"), razon, false, true);
        col->addWidget(FinanzasSheetTheme::groupedSection(this, emisor, QStringLiteral("storefront_outlined"),
                                                          QStringLiteral("Emisor")));
    }

    auto *items = new QWidget;
    auto *itCol = new QVBoxLayout(items);
    itCol->setContentsMargins(0, 0, 0, 0);
    itCol->setSpacing(12);
    const QList<NuevoComprobanteLinea> &d = s.detalle();
    if (d.isEmpty())
        itCol->addWidget(etiqueta(items, QStringLiteral("Sin ítems registrados"), leyenda));
    for (int i = 0; i < d.size(); ++i) {
        const NuevoComprobanteLinea &l = d[i];
        auto *linea = new QWidget(items);
        auto *lCol = new QVBoxLayout(linea);
        lCol->setContentsMargins(0, 0, 0, 0);
        lCol->setSpacing(2);
        const QString desc = l.descripcion.trimmed();
        // An item without a description is named by its position, counted from 1: the entry at
        // index 0 becomes "Ítem 1".
        lCol->addWidget(FinanzasSheetTheme::detalleConsultaFila(
            this, desc.isEmpty() ? QStringLiteral("Ítem %1").arg(i + 1) : desc,
            formatAppCurrency(l.importeLinea(), moneda), true, true));
        const Estilo pequeno = [](const KorvanThemeData &t) {
            return t.text.labelSmall.withWeight(700).withColor(t.scheme.onSurfaceVariant);
        };
        const QString clasificador = l.etiquetaClasificador().trimmed();
        if (!clasificador.isEmpty())
            lCol->addWidget(etiqueta(linea, clasificador, pequeno));
        lCol->addWidget(etiqueta(linea,
                                 l.cantidad().toString(3) + QStringLiteral(" × ") + formatAppCurrency(l.unitario(), moneda),
                                 pequeno));
        itCol->addWidget(linea);
    }
    // The singular is for exactly one item; an empty list also gets the plural.
    col->addWidget(FinanzasSheetTheme::groupedSection(this, items, QStringLiteral("list_alt_rounded"),
                                                      d.size() == 1 ? QStringLiteral("Ítem") : QStringLiteral("Ítems")));

    auto *adjunto = new QWidget;
    auto *adCol = new QVBoxLayout(adjunto);
    adCol->setContentsMargins(0, 0, 0, 0);
    if (s.tieneAdjuntoComprobanteAbierto()) {
        FinanzasAdjuntoEntry e;
        const QString nombre = s.nombreArchivo().value_or(QString()).trimmed();
        e.nombre = nombre.isEmpty() ? QStringLiteral("Comprobante adjunto") : nombre;
        // Until cargarMiniatura has delivered, the tile is built without a picture. The rebuild
        // that follows the delivery fills it in.
        if (!s.archivoBytes().isEmpty())
            e.thumbnailBytes = s.archivoBytes();
        e.onOpen = [this] { startDetached(abrirAdjuntoPreview(), QStringLiteral("[NuevoComprobante] vista previa")); };
        m_tile = new FinanzasAdjuntoTile(e, false, adjunto);
        m_tile->setObjectName(QStringLiteral("nuevoComprobanteConsultaAdjunto"));
        adCol->addWidget(m_tile);
    } else {
        adCol->addWidget(etiqueta(adjunto, QStringLiteral("Sin adjunto"), leyenda));
    }
    col->addWidget(FinanzasSheetTheme::groupedSection(this, adjunto, QStringLiteral("attach_file_rounded"),
                                                      QStringLiteral("Comprobante adjunto")));
    // The flag is set before the load starts, because its result changes the state and brings
    // control back here; without it each rebuild could begin another download. It is not lowered
    // again, so a failed load is not retried in this sheet.
    if (!m_miniaturaPedida && !s.idsAdjuntoComprobanteActivos().isEmpty()) {
        m_miniaturaPedida = true;
        startDetached(cargarMiniatura(), QStringLiteral("[NuevoComprobante] miniatura"));
    }
}

// Tries the candidates in order and returns the first that is a picture or yields a thumbnail.
// Failing that, it returns the first one that could be downloaded at all, and nothing if none
// could or there is no service. With ids 7, 8 and 9, where 7 fails and 8 gives no thumbnail, a
// readable 9 wins; if 9 fails as well, the bytes of 8 come back.
QCoro::Task<std::optional<QByteArray>> NuevoComprobanteConsultaSheet::descargarAdjunto(ComprobantesApi *api,
                                                                                      QList<qint64> candidatos)
{
    std::optional<QByteArray> primero;
    if (!api)
        co_return primero;
    // The list was taken by value and lives in the coroutine's frame, so it stays valid across the
    // waits.
    for (const qint64 id : std::as_const(candidatos)) {
        const comprobantes_textos::DescargaArchivo descarga = comprobantes_textos::descargaDelServicio(*api);
        // One id per call, so that this loop and not descargarPrimero decides whether to move on
        // to the next file.
        const QList<qint64> uno{id};
        QCoro::Task<std::optional<QByteArray>> bajando = comprobantes_textos::descargarPrimero(uno, descarga);
        const std::optional<QByteArray> bytes = co_await std::move(bajando);
        if (!bytes)
            continue;
        if (!primero)
            primero = bytes;
        // A file no preview can read (a broken or endless PDF) gives way to
        // the next one; the bounded thumbnail routine tells.
        if (isImageBytes(*bytes))
            co_return bytes;
        // This thumbnail is only a test of readability and is dropped; the caller gets the file's
        // own bytes.
        QCoro::Task<std::optional<QByteArray>> mirando = finanzasArchivoBytesToThumbPng(*bytes);
        const std::optional<QByteArray> miniatura = co_await std::move(mirando);
        if (miniatura && !miniatura->isEmpty())
            co_return bytes;
    }
    co_return primero;
}

QCoro::Task<void> NuevoComprobanteConsultaSheet::cargarMiniatura()
{
    // m_state belongs to the sheet, so testing this guard after a wait also tells whether the
    // state may still be used.
    const AliveGuard alive(this);
    const std::optional<QJsonObject> activo = m_state->comprobanteMapActivo();
    ComprobantesApi *api = m_state->dependencias().api;
    if (!activo || !api)
        co_return;
    QCoro::Task<std::optional<QByteArray>> bajando = descargarAdjunto(api, m_state->idsArchivoAdjuntoCandidatos(*activo));
    const std::optional<QByteArray> bytes = co_await std::move(bajando);
    if (!alive || !bytes)
        co_return;
    // descargarAdjunto returns the whole file, so the small picture has to be made here.
    QCoro::Task<std::optional<QByteArray>> haciendo = finanzasArchivoBytesToThumbPng(*bytes);
    const std::optional<QByteArray> miniatura = co_await std::move(haciendo);
    // What the state receives is the thumbnail, not the file; reconstruir shows it in the tile. An
    // empty result leaves the state as it was.
    if (alive && miniatura && !miniatura->isEmpty())
        m_state->setArchivoBytes(*miniatura);
}

QCoro::Task<void> NuevoComprobanteConsultaSheet::abrirAdjuntoPreview()
{
    // Not a coroutine itself: it hands back the task of the free function, which other callers can
    // use with their own widget and state.
    return abrirAdjuntoComprobantePreview(this, *m_state);
}

QCoro::Task<void> abrirAdjuntoComprobantePreview(QWidget *context, const NuevoComprobanteSheetState &state)
{
    // The state is read only ahead of the single co_await. What the hub needs later is copied into
    // the item, so the state may go while the hub is open.
    const NuevoComprobanteSheetState *estado = &state;
    const std::optional<QJsonObject> activo = estado->comprobanteMapActivo();
    if (!activo) {
        MirethFeedback::info(QStringLiteral("No hay comprobante cargado para previsualizar."));
        co_return;
    }
    const QList<qint64> ids = estado->idsArchivoAdjuntoCandidatos(*activo);
    if (ids.isEmpty()) {
        MirethFeedback::info(QStringLiteral("Este comprobante no tiene adjunto para previsualizar."));
        co_return;
    }
    const QString titulo = tituloAdjunto(estado->serie(), estado->numero());
    FinanzasDocumentoItem item;
    // The id comes from the first candidate, even though the bytes shown may turn out to be a
    // later one's.
    item.id = QStringLiteral("comp_archivo_%1").arg(ids.first());
    item.titulo = titulo;
    item.subtitulo = estado->entrada().soloLectura ? QStringLiteral("Comprobante confirmado")
                                                    : QStringLiteral("Vista previa del adjunto");
    ComprobantesApi *api = estado->dependencias().api;
    // Nothing is downloaded yet: the hub calls this when it wants the bytes. It holds a copy of
    // the ids but a plain pointer to the service, which therefore has to outlive the hub.
    item.cargarBytes = [api, ids] { return NuevoComprobanteConsultaSheet::descargarAdjunto(api, ids); };
    item.nombreArchivo = nombreBaseArchivo(titulo) + QStringLiteral(".pdf");
    item.dialogGuardarTitulo = QStringLiteral("Guardar comprobante");
    QList<FinanzasDocumentoItem> items;
    items.append(item);
    const QString tituloHub = QStringLiteral("Comprobante");
    QCoro::Task<void> hub = showFinanzasDocumentosHub(context, std::move(items), tituloHub);
    co_await std::move(hub);
}

QCoro::Task<void> abrirNuevoComprobanteConsulta(QWidget *context, NuevoComprobanteDependencias deps,
                                                NuevoComprobanteEntrada entrada)
{
    using Sheet = NuevoComprobanteConsultaSheet;
    SheetFlowOptions flow{.sheet = {.heightFactor = 0.92, .alwaysBottomSheet = true, .fixedHeight = true},
                          .frame = SheetFrame::fill,
                          .objectName = QStringLiteral("nuevoComprobanteConsultaDialog")};
    // Taken out before makeSheet moves deps into the sheet. A null scope simply means the dialog
    // is not tied to one.
    const QPointer<QObject> alcance = deps.alcance;
    // Good for one call only, since it moves deps and entrada away. Its captures by reference hold
    // because this coroutine's frame waits in openSheet below.
    auto makeSheet = [&](ModuleSheet<bool> &dialog) {
        if (alcance) {
            // When the scope object is destroyed, the dialog closes with it. The dialog is the
            // context object, so the connection is dropped if it goes first.
            QObject::connect(alcance.data(), &QObject::destroyed, &dialog, [d = QPointer<ModuleSheet<bool>>(&dialog)] {
                if (d)
                    d->reject();
            });
        }
        auto *sheet = new Sheet(std::move(deps), std::move(entrada));
        QObject::connect(sheet, &Sheet::cerrado, &dialog, [&dialog] { dialog.reject(); });
        return sheet;
    };
    // The result is ignored: both ways of closing wired here are a reject, and a read-only sheet
    // has nothing to report.
    co_await openSheet<bool>(context, std::move(flow), makeSheet);
}
