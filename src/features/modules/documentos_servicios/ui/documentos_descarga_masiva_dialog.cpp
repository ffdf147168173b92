/*
 * Turns a list of dossiers into one saved PDF from a modal dialog. correr() resets the state and
 * runs pasos(), which fetches the dossiers, filters their documents, asks about repeated files,
 * merges them into a temporary file and stores that at the chosen path. Each run has its own
 * Estado, shared with the loaders and callbacks, whose two flags tell a cancelled run from a
 * closed dialog. The phase changes through pasarA(), and reflejar() redraws the dialog from its
 * fields. Closing goes through detener(), which aborts the requests and lets the temporary file
 * go.
 */
#include "features/modules/documentos_servicios/ui/documentos_descarga_masiva_dialog.h"

#include "core/api/operation.h"
#include "core/async/abort_scope.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/io/save_file.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/save_file_dialog.h"
#include "features/finance/ui/finanzas_pdf_merge.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/documentos_servicios/controllers/documentos_servicios_controller.h"
#include "features/modules/documentos_servicios/domain/documentos_servicios_config.h"
#include "features/modules/documentos_servicios/domain/documentos_servicios_filename_template.h"
#include "features/modules/documentos_servicios/ui/documentos_ui_comun.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"
#include "widgets/themed_icon_view.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Config = DocumentosServiciosConfig;
using Plantilla = DocumentosServiciosFilenameTemplate;
using Mode = DocumentosDescargaArchivoMode;

const QString kSinDocumentos = QStringLiteral("Sin documentos con los filtros actuales.");
const QString kSinItems = QStringLiteral("Sin documentos para el modo elegido.");
const QString kNoUnido = QStringLiteral("No se pudo unir los documentos en un PDF.");
const QString kNoGuardado = QStringLiteral("No se pudo guardar el archivo");
// Room for the folder in a path: Windows names stop at 255 characters.
constexpr qsizetype kMaxStem = 150;

// The specific heading wins; when it is missing or blank the generic one is used, and the result
// can still be empty.
QString rubroDe(const DocumentoExpediente &d)
{
    const QString especifica = d.economicoEspecifica.value_or(QString()).trimmed();
    return especifica.isEmpty() ? d.economicoGenerica.value_or(QString()).trimmed() : especifica;
}

// A document without a name takes its title: "Voucher 12" becomes "Voucher 12.pdf".
QString nombreDeArchivo(const DocumentoExpediente &d)
{
    const QString nombre = d.nombre.value_or(QString()).trimmed();
    return nombre.isEmpty() ? (d.titulo + QStringLiteral(".pdf")).trimmed() : nombre;
}

// Blank parts leave no dangling separator: "Ana" and "" give "Ana". When nothing is left the
// result is none rather than an empty text.
std::optional<QString> unidos(const QStringList &partes)
{
    QStringList llenas;
    for (const QString &p : partes)
        if (!p.trimmed().isEmpty())
            llenas << p;
    if (llenas.isEmpty())
        return std::nullopt;
    return llenas.join(QStringLiteral(" · "));
}

// Keeps the order in which values were first seen, which is the order the banners show them in.
void agregarUnico(QStringList &lista, const QString &valor)
{
    if (!valor.isEmpty() && !lista.contains(valor))
        lista << valor;
}

QStringList soloPdf()
{
    return {QStringLiteral("pdf")};
}

DocumentosPackedExp empacar(const ExpedienteServicioResumen &e, const QList<DocumentoExpediente> &docs)
{
    DocumentosPackedExp p;
    p.idServicio = e.idServicio;
    p.etiqueta = documentos_descarga_masiva::etiquetaDe(e);
    p.cliente = e.clienteNombre.value_or(QString()).trimmed();
    p.docs = docs;
    return p;
}

// Adds a plain "s", which suits the words passed here; zero takes the plural too.
QString plural(int n, const QString &palabra)
{
    return n == 1 ? palabra : palabra + QLatin1Char('s');
}

// The merge's loader for one document: none for a failed or refused
// download (the merge leaves it out and counts it), a cancellation passes.
QCoro::Task<std::optional<QByteArray>> cargarDocumento(QPointer<DocumentosServiciosController> controller,
                                                       DocumentoExpediente doc, qint64 idServicio,
                                                       std::shared_ptr<AbortScope> scope)
{
    // Thrown rather than returned as none, because none would count as a document that could not
    // be downloaded.
    if (!controller || (scope && scope->aborted()))
        throw CancelledException();
    std::optional<QByteArray> bytes;
    try {
        // The scope is pushed only while the call is made and is popped before the wait below, so
        // it does not stay in place while other code runs during the suspension.
        QCoro::Task<std::optional<QByteArray>> bajando = [&] {
            AbortScope::Push push(scope);
            return controller->downloadDocumento(doc, idServicio);
        }();
        bytes = co_await std::move(bajando);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        qDebug().noquote() << QStringLiteral("[DocumentosDescargaMasiva] documento omitido: ")
                                  + describeException(std::current_exception());
        bytes.reset();
    }
    co_return bytes;
}

// The step's value, or none when it ended because the user cancelled (its
// requests were aborted); any other stop passes on.
template<typename T>
QCoro::Task<std::optional<T>> salvoCancelado(QCoro::Task<T> paso, std::function<bool()> pedido)
{
    // Stays empty when the cancellation is swallowed. A step that finishes although a cancel was
    // requested still returns its value, so callers check the cancel flag as well.
    std::optional<T> valor;
    try {
        T v = co_await std::move(paso);
        valor = std::move(v);
    } catch (const CancelledException &) {
        // Own catch: the cancel rule of the bulk run, told apart from a closed dialog.
        if (!pedido())
            throw;
    }
    co_return valor;
}

// The run's temporary PDF: removed when the last holder lets it go.
class ArchivoTemporal
{
public:
    // Reserves a unique name by creating the file. Auto-removal is off so the file outlives the
    // QTemporaryFile, and it is closed so the merge can write to it. If it cannot be created the
    // path stays empty, which pasos() tests.
    ArchivoTemporal()
    {
        QTemporaryFile reserva(QDir::temp().filePath(QStringLiteral("korvan-expedientes-XXXXXX.pdf")));
        reserva.setAutoRemove(false);
        if (reserva.open()) {
            m_ruta = reserva.fileName();
            reserva.close();
        }
    }
    ~ArchivoTemporal()
    {
        if (!m_ruta.isEmpty())
            QFile::remove(m_ruta);
    }
    // A copy would be a second owner, and the first one destroyed would delete the file under the
    // other.
    ArchivoTemporal(const ArchivoTemporal &) = delete;
    ArchivoTemporal &operator=(const ArchivoTemporal &) = delete;
    const QString &ruta() const { return m_ruta; }

private:
    QString m_ruta;
};

// The progress ring: a track of the colour at 18 % and the arc of the share done.
class AnilloProgreso : public QWidget
{
public:
    explicit AnilloProgreso(QWidget *parent) : QWidget(parent) { setFixedSize(120, 120); }
    void set(double progreso, const QColor &color)
    {
        m_progreso = std::clamp(progreso, 0.0, 1.0);
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 4.5 is half the 9 px pen, so the stroke is not cut off at the widget's
        // edge.
        const QRectF r = QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5);
        QColor pista = m_color;
        pista.setAlphaF(0.18);
        QPen pen(pista, 9, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawEllipse(r);
        pen.setColor(m_color);
        p.setPen(pen);
        // Angles are in sixteenths of a degree, counter-clockwise. The arc starts at 90 degrees,
        // twelve o'clock, and the negative span runs it clockwise: a share of 0.25 gives -1440, a
        // quarter turn.
        p.drawArc(r, 90 * 16, -int(std::round(m_progreso * 360 * 16)));
    }

private:
    double m_progreso = 0;
    QColor m_color;
};

// A glass panel holding `contenido`, centred over the window, at most `anchoMaximo` wide.
ModalPanelRoute *rutaCentrada(QWidget *context, QWidget *contenido, int anchoMaximo)
{
    KorvanSurface *panel = KorvanPanels::serviciosGlassPanelShell(nullptr, contenido, QMargins(20, 20, 20, 16));
    return new ModalPanelRoute(context, panel, [panel, anchoMaximo](const QSize &window) {
        // Leaves 16 px free on both sides of a narrow window: with a maximum of 360, a window of
        // 800 gives width 360 at x = 220, and one of 300 gives 268 at x = 16.
        const int width = std::max(0, std::min(anchoMaximo, window.width() - 32));
        // Wrapped labels make the height depend on the width. heightForWidth() answers -1 when the
        // panel has no such rule, and the size hint is used then.
        const int h = panel->heightForWidth(width);
        const int height = std::min(h > 0 ? h : panel->sizeHint().height(), window.height() - 32);
        return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
    });
}

QLabel *etiqueta(QWidget *parent, const QString &objectName, int px, int peso)
{
    auto *l = new QLabel(parent);
    l->setObjectName(objectName);
    // Titles, labels and errors come from data; plain text keeps a "<" in them from being read as
    // markup.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(peso));
    l->setFont(f);
    return l;
}

using documentos_ui::colorear;

} // namespace

// ---- phases ----------------------------------------------------------------

bool faseMasivaPuedePasar(FaseMasiva desde, FaseMasiva hacia)
{
    // Staying in a phase is allowed, so entering it twice raises no warning.
    if (desde == hacia)
        return true;
    // A running phase may end in an error or a cancellation at any point, besides moving on to its
    // one successor.
    const bool aFin = hacia == FaseMasiva::error || hacia == FaseMasiva::cancelado;
    switch (desde) {
    case FaseMasiva::indexando:
        return hacia == FaseMasiva::generando || aFin;
    case FaseMasiva::generando:
        return hacia == FaseMasiva::guardando || aFin;
    case FaseMasiva::guardando:
        return hacia == FaseMasiva::listo || aFin;
    case FaseMasiva::error:
        // The way back used by a retry; listo and cancelado lead nowhere.
        return hacia == FaseMasiva::indexando;
    case FaseMasiva::listo:
    case FaseMasiva::cancelado:
        return false;
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a new phase gets no case.
    return false;
}

QString faseMasivaTexto(FaseMasiva fase)
{
    switch (fase) {
    case FaseMasiva::indexando: return QStringLiteral("Preparando");
    case FaseMasiva::generando: return QStringLiteral("Generando PDF");
    case FaseMasiva::guardando: return QStringLiteral("Guardando");
    case FaseMasiva::listo: return QStringLiteral("Listo");
    case FaseMasiva::error: return QStringLiteral("Error");
    case FaseMasiva::cancelado: return QStringLiteral("Cancelado");
    }
    return QString();
}

// The working and finished phases have fixed colours, while error and cancelado read the theme of
// `context`, so the result must be asked for again after a theme change.
QColor faseMasivaColor(FaseMasiva fase, const QWidget *context)
{
    switch (fase) {
    case FaseMasiva::indexando: return QColor::fromRgba(0xFF0EA5E9);
    case FaseMasiva::generando: return QColor::fromRgba(0xFF8B5CF6);
    case FaseMasiva::guardando:
    case FaseMasiva::listo: return QColor::fromRgba(0xFF10B981);
    case FaseMasiva::error: return KorvanTheme::of(context).scheme.error;
    case FaseMasiva::cancelado: return KorvanTheme::of(context).scheme.onSurfaceVariant;
    }
    return {};
}

// ---- rules of the run --------------------------------------------------------

namespace documentos_descarga_masiva {

// A dossier without a code is named by its number: idServicio 42 gives "EXP-42".
QString etiquetaDe(const ExpedienteServicioResumen &e)
{
    const QString codigo = e.codigo.value_or(QString()).trimmed();
    return codigo.isEmpty() ? QStringLiteral("EXP-%1").arg(e.idServicio) : codigo;
}

// Builds the merge's list in the order of `packed`. One mode gives an item for each document of
// each dossier; the other groups documents by file identity. A voucher shared by dossiers A and B
// gives two items in the first mode, and one with the banner "Expedientes: A · B" in the second.
// `loader` is called here just to make each item's loader.
QList<FinanzasDocumentoItem> armarPdfItems(const QList<DocumentosPackedExp> &packed, Mode mode, const LoaderDe &loader)
{
    QList<FinanzasDocumentoItem> items;
    const auto base = [&loader](const DocumentoExpediente &doc, qint64 idServicio) {
        FinanzasDocumentoItem it;
        it.titulo = doc.titulo;
        it.cargarBytes = loader(doc, idServicio);
        it.nombreArchivo = nombreDeArchivo(doc);
        it.dialogGuardarTitulo = QStringLiteral("Guardar PDF");
        return it;
    };
    if (mode == Mode::porAplicacionGasto) {
        for (const DocumentosPackedExp &p : packed)
            for (const DocumentoExpediente &doc : p.docs) {
                FinanzasDocumentoItem it = base(doc, p.idServicio);
                // The specific heading is part of the id, so one document charged to two headings
                // of the same dossier keeps two ids.
                it.id = QString::number(p.idServicio) + QLatin1Char('|') + Config::docKey(doc) + QLatin1Char('|')
                    + doc.economicoEspecifica.value_or(QString());
                it.subtitulo = unidos({p.cliente, rubroDe(doc)});
                it.tituloBanner = QStringLiteral("Expediente: ") + p.etiqueta;
                items << it;
            }
        return items;
    }
    struct Grupo
    {
        DocumentoExpediente doc;
        qint64 idServicio = 0;
        QStringList expedientes, clientes, rubros;
    };
    QList<Grupo> grupos;
    // Maps a file identity to its position in `grupos`. The list itself keeps the order, which the
    // hash would lose.
    QHash<QString, qsizetype> indice;
    for (const DocumentosPackedExp &p : packed)
        for (const DocumentoExpediente &doc : p.docs) {
            const QString id = Config::archivoIdentidad(doc, p.idServicio);
            qsizetype i = indice.value(id, -1);
            if (i < 0) {
                i = grupos.size();
                indice.insert(id, i);
                // The first dossier that holds the file supplies the document and the service id
                // used for its download; later ones add just their labels.
                grupos.append({doc, p.idServicio, {}, {}, {}});
            }
            // Taken after the append, which may move the list's elements and leave an earlier
            // reference dangling.
            Grupo &g = grupos[i];
            agregarUnico(g.expedientes, p.etiqueta);
            agregarUnico(g.clientes, p.cliente);
            agregarUnico(g.rubros, rubroDe(doc));
        }
    for (const Grupo &g : grupos) {
        FinanzasDocumentoItem it = base(g.doc, g.idServicio);
        const QString banda = g.expedientes.size() == 1 ? QStringLiteral("Expediente: ") + g.expedientes.first()
                                                        : QStringLiteral("Expedientes: ") + g.expedientes.join(QStringLiteral(" · "));
        // value(0) gives an empty text when there is no heading at all, and unidos() then drops
        // it.
        const QString rubros = g.rubros.size() > 1 ? QStringLiteral("Rubros: ") + g.rubros.join(QStringLiteral(" · "))
                                                   : g.rubros.value(0);
        it.tituloBanner = banda;
        it.subtitulo = unidos({g.clientes.join(QStringLiteral(" · ")), rubros});
        it.id = Config::archivoIdentidad(g.doc, g.idServicio) + QLatin1Char('|') + banda;
        items << it;
    }
    return items;
}

// pasos() compares this with the plain count: 12 documents with 9 distinct files mean 3 repeats,
// and the question is opened.
int documentosUnicos(const QList<DocumentosPackedExp> &packed)
{
    QList<QPair<qint64, DocumentoExpediente>> todos;
    for (const DocumentosPackedExp &p : packed)
        for (const DocumentoExpediente &d : p.docs)
            todos.append({p.idServicio, d});
    return int(Config::deduplicarPorArchivo(todos).size());
}

// The merged file takes its name from the first packed dossier, however many follow. That
// dossier's full summary is looked up by id, because the packed form keeps just its label and
// client.
QString nombreArchivoDescarga(const QList<DocumentosPackedExp> &packed, const QList<ExpedienteServicioResumen> &expedientes,
                              const std::optional<QString> &empresa, const QString &plantilla)
{
    if (packed.isEmpty())
        return QStringLiteral("documento.pdf");
    const DocumentosPackedExp &primero = packed.first();
    ExpedienteServicioResumen resumen;
    bool hallado = false;
    for (const ExpedienteServicioResumen &e : expedientes)
        if (e.idServicio == primero.idServicio) {
            resumen = e;
            hallado = true;
            break;
        }
    // Without a matching summary, a small one is rebuilt from the packed fields, so the template
    // still gets a number, a code and a client.
    if (!hallado) {
        resumen.idServicio = primero.idServicio;
        resumen.codigo = primero.etiqueta;
        resumen.clienteNombre = primero.cliente;
    }
    const std::optional<DocumentoExpediente> preferido = Plantilla::docPreferidoParaPreview(primero.docs);
    // value(0) yields a default document when the dossier has none, where first() would not be
    // allowed.
    const DocumentoExpediente doc = preferido.value_or(primero.docs.value(0));
    return Plantilla::buildFilename(doc, empresa, primero.etiqueta, resumen, plantilla);
}

// The extension comes off before the cut and goes back on after it, so a long name cannot lose it:
// a stem of 200 characters ends as 150 plus ".pdf".
QString nombreSugerido(const QString &nombre)
{
    QString stem = Plantilla::sinExtension(safeFileBaseName(nombre, QStringLiteral("documento.pdf")));
    if (stem.size() > kMaxStem)
        stem = stem.left(kMaxStem);
    if (stem.isEmpty())
        stem = QStringLiteral("documento");
    return stem + QStringLiteral(".pdf");
}

// Noun and verb follow the count: 1 gives "1 documento no se pudo incluir", 3 gives "3 documentos
// no se pudieron incluir". With nothing left out the path stands alone.
QString textoGuardado(const QString &ruta, int omitidos)
{
    if (omitidos <= 0)
        return QStringLiteral("PDF: ") + ruta;
    return QStringLiteral("PDF: %1. %2 %3 no se %4 incluir.")
        .arg(ruta)
        .arg(omitidos)
        .arg(plural(omitidos, QStringLiteral("documento")))
        .arg(omitidos == 1 ? QStringLiteral("pudo") : QStringLiteral("pudieron"));
}

} // namespace documentos_descarga_masiva

// ---- the dialog --------------------------------------------------------------

// What a run shares with the callbacks that may outlive the dialog (the
// merge's cancel question, the loaders): read after the dialog is gone too.
struct DocumentosDescargaMasivaDialog::Estado
{
    // Set when the user cancels: the run ends in the cancelado phase and the dialog stays open.
    bool cancelar = false;
    // Set by detener(): correr() then returns without touching the dialog.
    bool cerrado = false;
    // Belongs to one run. It is aborted by a cancel or a close, and a retry gets a new Estado with
    // its own scope.
    std::shared_ptr<AbortScope> scope = AbortScope::createNested();
    // Created just before the merge; correr() releases it when the run ends, detener() when the
    // dialog closes first.
    std::shared_ptr<ArchivoTemporal> temporal;
    bool detenido() const { return cancelar || cerrado; }
};

// An Estado exists from the start, so detener() and the accessors can use the pointer before a run
// has begun.
DocumentosDescargaMasivaDialog::DocumentosDescargaMasivaDialog(Argumentos args, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_estado(std::make_shared<Estado>())
{
    setObjectName(QStringLiteral("DocumentosDescargaMasivaDialog"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    QLabel *titulo = etiqueta(this, QStringLiteral("DescargaMasivaTitulo"), 18, 700);
    titulo->setText(QStringLiteral("Descarga masiva"));
    titulo->setAlignment(Qt::AlignCenter);
    col->addWidget(titulo);
    m_estadoTexto = etiqueta(this, QStringLiteral("DescargaMasivaFase"), 13, 600);
    m_estadoTexto->setAlignment(Qt::AlignCenter);
    col->addWidget(m_estadoTexto);

    auto *centro = new QWidget(this);
    auto *centroCol = new QVBoxLayout(centro);
    centroCol->setContentsMargins(0, 6, 0, 6);
    auto *anillo = new AnilloProgreso(centro);
    m_anillo = anillo;
    auto *dentro = new QVBoxLayout(anillo);
    dentro->setContentsMargins(0, 0, 0, 0);
    dentro->setSpacing(0);
    dentro->addStretch();
    m_porcentaje = etiqueta(anillo, QStringLiteral("DescargaMasivaPorcentaje"), 22, 700);
    m_porcentaje->setAlignment(Qt::AlignCenter);
    dentro->addWidget(m_porcentaje);
    m_cuenta = etiqueta(anillo, QStringLiteral("DescargaMasivaCuenta"), 11, 500);
    m_cuenta->setAlignment(Qt::AlignCenter);
    dentro->addWidget(m_cuenta);
    dentro->addStretch();
    centroCol->addWidget(anillo, 0, Qt::AlignHCenter);
    m_iconoError = new ThemedIconView(QStringLiteral("error_outline"), 48,
                                      [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; }, centro);
    m_iconoCancelado = new ThemedIconView(QStringLiteral("cancel_outlined"), 48,
                                          [](const QWidget *w) { return KorvanTheme::of(w).scheme.onSurfaceVariant; }, centro);
    m_iconoPregunta = new ThemedIconView(QStringLiteral("tune"), 48,
                                         [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; }, centro);
    // These share the ring's place; reflejar() shows them only while the ring is hidden.
    for (QWidget *icono : {static_cast<QWidget *>(m_iconoError), static_cast<QWidget *>(m_iconoCancelado),
                           static_cast<QWidget *>(m_iconoPregunta)})
        centroCol->addWidget(icono, 0, Qt::AlignHCenter);
    col->addWidget(centro);

    m_actualTexto = etiqueta(this, QStringLiteral("DescargaMasivaActual"), 12, 600);
    m_actualTexto->setAlignment(Qt::AlignCenter);
    // Without this a long label would set the dialog's minimum width; reflejar() shortens the text
    // as well.
    m_actualTexto->setMinimumWidth(1);
    col->addWidget(m_actualTexto);
    m_expedientesTexto = etiqueta(this, QStringLiteral("DescargaMasivaExpedientes"), 12, 500);
    m_expedientesTexto->setAlignment(Qt::AlignCenter);
    col->addWidget(m_expedientesTexto);
    m_error = etiqueta(this, QStringLiteral("DescargaMasivaError"), 13, 500);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    col->addWidget(m_error);

    auto *botones = new QHBoxLayout;
    botones->setSpacing(8);
    botones->addStretch();
    m_reintentar = new QPushButton(QStringLiteral("Reintentar"), this);
    m_reintentar->setObjectName(QStringLiteral("DescargaMasivaReintentar"));
    setKorvanStyleVariant(m_reintentar, KorvanStyleVariant::filledButton);
    connect(m_reintentar, &QPushButton::clicked, this, &DocumentosDescargaMasivaDialog::reintentar);
    m_principal = new QPushButton(this);
    m_principal->setObjectName(QStringLiteral("DescargaMasivaPrincipal"));
    // One button does two jobs: it cancels while the run works and closes the dialog otherwise.
    // The test is made at the click, so it follows the current state.
    connect(m_principal, &QPushButton::clicked, this, [this] {
        if (m_corriendo)
            pedirCancelar();
        else
            emit cerrar();
    });
    botones->addWidget(m_principal);
    botones->addWidget(m_reintentar);
    col->addLayout(botones);

    // reflejar() looks the theme colours up when it is called, so it has to run again when the
    // theme changes.
    followKorvanTheme(this, [this] { reflejar(); });
    reflejar();
}

DocumentosDescargaMasivaDialog::~DocumentosDescargaMasivaDialog()
{
    // Covers a dialog destroyed without an earlier detener(). After one, m_enCurso is already
    // false, so endMassDownload() is not called a second time.
    detener();
}

void DocumentosDescargaMasivaDialog::detener()
{
    // Closing ends the run: its requests stop, its file goes, the flag clears.
    m_detenido = true;
    m_estado->cerrado = true;
    m_estado->scope->abort();
    m_estado->temporal.reset();
    // m_enCurso tells whether a beginMassDownload() is still open. correr() leaves this call out
    // when it finds the dialog closed, so the pair stays balanced.
    if (m_enCurso && m_args.controller)
        m_args.controller->endMassDownload();
    m_enCurso = false;
}

bool DocumentosDescargaMasivaDialog::cancelarPedido() const
{
    return m_estado->cancelar;
}

// Empty before the merge step and again once the run has let its file go.
QString DocumentosDescargaMasivaDialog::archivoTemporal() const
{
    return m_estado->temporal ? m_estado->temporal->ruta() : QString();
}

// The start is queued on a timer, so the dialog may already have been stopped when this runs;
// m_detenido refuses that case, and m_enCurso refuses a second run beside the first.
void DocumentosDescargaMasivaDialog::iniciar()
{
    if (m_enCurso || m_detenido)
        return;
    startDetached(correr(), QStringLiteral("[DocumentosDescargaMasiva]"));
}

// A step the phase rules refuse is logged and leaves the phase as it was; the caller gets no sign
// of it and goes on.
void DocumentosDescargaMasivaDialog::pasarA(FaseMasiva fase)
{
    if (!faseMasivaPuedePasar(m_fase, fase)) {
        qWarning().noquote() << QStringLiteral("[DocumentosDescargaMasiva] paso no permitido: %1 → %2")
                                    .arg(faseMasivaTexto(m_fase), faseMasivaTexto(fase));
        return;
    }
    m_fase = fase;
}

// Only asks for the end. The phase changes when pasos() or correr() notices the flag, and the
// button reads "Cancelando…" until then. While the question is open m_corriendo is false, so this
// does nothing.
void DocumentosDescargaMasivaDialog::pedirCancelar()
{
    if (!m_corriendo || m_estado->cancelar)
        return;
    // Must be set before the abort: salvoCancelado() reads it to tell a user's cancel from a
    // closed dialog when the aborted request throws.
    m_estado->cancelar = true;
    // The download or fetch in flight ends now, not when its deadline passes.
    m_estado->scope->abort();
    reflejar();
}

// Starts again from the first dossier, in the same dialog; nothing gathered by the failed run is
// reused.
void DocumentosDescargaMasivaDialog::reintentar()
{
    if (m_fase != FaseMasiva::error || m_enCurso)
        return;
    iniciar();
}

// Frames one run: resets the fields, lets pasos() work and settles the end. m_enCurso covers the
// whole run, while m_corriendo drops during the question about repeated files and drives the ring
// and the main button. Failures that pasos() foresees end there with a normal return, so `fin` has
// failed only when an exception came out.
QCoro::Task<void> DocumentosDescargaMasivaDialog::correr()
{
    const AliveGuard alive(this);
    // Step 1: a fresh run.
    m_enCurso = true;
    if (m_args.controller)
        m_args.controller->beginMassDownload();
    pasarA(FaseMasiva::indexando);
    // Callbacks left from an earlier run keep the old object, so its cancel flag and aborted scope
    // do not reach this run.
    m_estado = std::make_shared<Estado>();
    m_errorTexto.reset();
    m_corriendo = true;
    m_hechos = 0;
    m_total = int(m_args.expedientes.size());
    m_expedientesConDocs = 0;
    m_actual.reset();
    reflejar();
    // Copied into the coroutine's frame, because the dialog and its members may be gone when the
    // wait below ends.
    const std::shared_ptr<Estado> estado = m_estado;
    const QPointer<DocumentosServiciosController> controller = m_args.controller;

    OperationOptions opciones;
    opciones.failureText = QStringLiteral("No se pudo generar el PDF.");
    std::function<QCoro::Task<void>()> trabajo = [this, estado] { return pasos(estado); };
    const OperationOutcome<void> fin = co_await runOperation<void>(alive, opciones, trabajo);
    // The temporary file goes with the run, whatever its end.
    estado->temporal.reset();
    if (!alive || estado->cerrado) {
        // Closed: detener() cleared the flag.
        co_return;
    }
    if (fin.failed()) {
        pasarA(FaseMasiva::error);
        m_errorTexto = fin.error;
        m_corriendo = false;
    } else if (fin.stopped() && estado->cancelar) {
        // For a cancellation that came out as an exception; cancelado() in pasos() has already set
        // the phase when it ended the run itself.
        pasarA(FaseMasiva::cancelado);
        m_corriendo = false;
    }
    // iniciar() and reintentar() refuse to work while this is set, so it clears before terminado()
    // goes out.
    m_enCurso = false;
    if (controller)
        controller->endMassDownload();
    reflejar();
    emit terminado();
    // Only a saved file closes the dialog; after an error or a cancellation it stays open to show
    // the result.
    if (m_fase == FaseMasiva::listo)
        emit cerrar();
}

// Does the run's work in order and ends in one of three ways: a normal return after fallar() or
// cancelado() has set the final phase, a return after the file is saved, or an exception that
// correr() settles. After a wait, `alive` is tested before any member is used, because the dialog
// can be destroyed meanwhile.
QCoro::Task<void> DocumentosDescargaMasivaDialog::pasos(std::shared_ptr<Estado> estado)
{
    namespace dm = documentos_descarga_masiva;
    const AliveGuard alive(this);
    const QPointer<DocumentosServiciosController> controller = m_args.controller;
    if (!controller)
        throw CancelledException();
    // Sets the final state but does not leave the coroutine, so each use is followed by co_return.
    const auto fallar = [this](const QString &texto) {
        pasarA(FaseMasiva::error);
        m_errorTexto = texto;
        m_corriendo = false;
        m_actual.reset();
        reflejar();
    };
    // Sets no error text, so the retry button stays hidden.
    const auto cancelado = [this] {
        pasarA(FaseMasiva::cancelado);
        m_corriendo = false;
        reflejar();
    };

    // Reads the shared Estado and not the dialog, so it can still be asked after the dialog is
    // gone.
    const std::function<bool()> pedido = [estado] { return estado->cancelar; };

    // Step 2: gathering, one dossier at a time.
    QList<DocumentosPackedExp> packed;
    // A copy in the coroutine's frame: the loop holds a reference into it across the wait, which a
    // member list could not guarantee if the dialog were destroyed.
    const QList<ExpedienteServicioResumen> expedientes = m_args.expedientes;
    for (qsizetype i = 0; i < expedientes.size(); ++i) {
        if (estado->detenido())
            break;
        const ExpedienteServicioResumen &e = expedientes.at(i);
        // Counts dossiers already finished: while the third of four is fetched the ring shows 2 /
        // 4, or 50 %.
        m_hechos = int(i);
        m_total = int(expedientes.size());
        m_actual = dm::etiquetaDe(e);
        reflejar();
        // As in cargarDocumento(), the scope is pushed only for the call, and the wait happens
        // after it has been popped.
        QCoro::Task<ExpedienteServicioDetalle> pidiendo = [&] {
            AbortScope::Push push(estado->scope);
            return controller->detalle(e.idServicio);
        }();
        // Only a cancellation is absorbed here. Any other failure of a dossier passes on and ends
        // the whole run, unlike a failed document, which the merge leaves out.
        const std::optional<ExpedienteServicioDetalle> detalle = co_await salvoCancelado(std::move(pidiendo), pedido);
        if (!alive)
            throw CancelledException();
        if (estado->cancelar || !detalle)
            break;
        // The controller can disappear while the dialog lives on, so it has a check of its own
        // before the next use.
        if (!controller)
            throw CancelledException();
        const QList<DocumentoExpediente> docs = Config::docsVisiblesEnPantalla(
            detalle->documentos, m_args.bloquesActivos, m_args.ecoEspecificaKey, m_args.ecoGenericaKey, m_args.ecoGrupoKey);
        // A dossier with no visible document is left out, so `packed` can be shorter than the list
        // the user chose.
        if (!docs.isEmpty())
            packed.append(empacar(e, docs));
    }
    // Step 3.
    if (estado->cancelar) {
        cancelado();
        co_return;
    }
    // Steps 4 and 5.
    m_expedientesConDocs = int(packed.size());
    int documentos = 0;
    for (const DocumentosPackedExp &p : packed)
        documentos += int(p.docs.size());
    if (documentos == 0) {
        fallar(kSinDocumentos);
        co_return;
    }
    // Step 6: ask only when files repeat.
    Mode mode = Mode::unicoPorArchivo;
    const int unicos = dm::documentosUnicos(packed);
    if (unicos < documentos) {
        // With m_corriendo off and m_preguntaAbierta on, the question icon replaces the ring and
        // the main button is disabled until an answer comes.
        m_corriendo = false;
        m_actual.reset();
        m_preguntaAbierta = true;
        reflejar();
        const std::optional<Mode> elegido =
            co_await showDocumentosDescargaArchivoModeDialog(this, documentos, unicos, documentos - unicos);
        if (!alive)
            throw CancelledException();
        m_preguntaAbierta = false;
        // Closing the question without a choice cancels the whole run.
        if (!elegido) {
            cancelado();
            co_return;
        }
        mode = *elegido;
        m_corriendo = true;
        reflejar();
    }
    // Step 7.
    const std::shared_ptr<AbortScope> scope = estado->scope;
    // Captures the controller as a weak pointer and the scope as a shared one, not the dialog, so
    // a loader still in use after the dialog closes finds valid objects.
    dm::LoaderDe loader = [controller, scope](const DocumentoExpediente &doc, qint64 idServicio) -> FinanzasDocumentoLoader {
        // cargarDocumento() takes its arguments by value, so its coroutine owns the document and
        // the scope while the download is suspended.
        return [controller, scope, doc, idServicio] { return cargarDocumento(controller, doc, idServicio, scope); };
    };
    const QList<FinanzasDocumentoItem> items = dm::armarPdfItems(packed, mode, loader);
    if (items.isEmpty()) {
        fallar(kSinItems);
        co_return;
    }
    // Step 8: merged into a file, page by page.
    pasarA(FaseMasiva::generando);
    m_hechos = 0;
    m_total = int(items.size());
    // Shown until the merge reports its first progress; the callback below applies the same rule,
    // banner first and title when there is none.
    m_actual = (items.first().tituloBanner.value_or(QString()).isEmpty() ? items.first().titulo
                                                                          : *items.first().tituloBanner).trimmed();
    reflejar();
    estado->temporal = std::make_shared<ArchivoTemporal>();
    if (estado->temporal->ruta().isEmpty()) {
        fallar(kNoUnido);
        co_return;
    }
    FinanzasMergeOptions opciones;
    opciones.includeBanner = controller->pdfConCabecera();
    opciones.includeDocumentTitleInBanner = controller->pdfConNombreDocumento();
    // Goes with the loader's "none" for a failed download: one missing document does not end the
    // run, and the count returns in unido->omitidos.
    opciones.omitirFallidos = true;
    opciones.archivoSalida = estado->temporal->ruta();
    opciones.isCancelled = [estado] { return estado->detenido(); };
    // The merge may still report progress after the dialog is gone; the weak pointer lets the
    // callback notice that.
    const QPointer<DocumentosDescargaMasivaDialog> yo(this);
    opciones.onProgress = [yo, estado, items](int i, int n) {
        if (!yo || estado->detenido())
            return;
        // Keeps an index at the end inside the list: with 5 items, i = 5 reads item 4.
        const FinanzasDocumentoItem &it = items.at(std::clamp(i, 0, int(items.size()) - 1));
        const QString banda = it.tituloBanner.value_or(QString());
        yo->m_hechos = i;
        yo->m_total = n;
        yo->m_actual = (banda.isEmpty() ? it.titulo : banda).trimmed();
        yo->reflejar();
    };
    QCoro::Task<std::optional<FinanzasPdfUnido>> uniendo = mergeFinanzasDocumentos(items, opciones);
    // Two layers: the outer one is empty when the user cancelled, the inner one when the merge
    // gave no PDF. They are flattened below, and the cancel flag is tested before the result, so a
    // cancelled run is not shown as an error.
    const std::optional<std::optional<FinanzasPdfUnido>> resultado = co_await salvoCancelado(std::move(uniendo), pedido);
    const std::optional<FinanzasPdfUnido> unido = resultado ? *resultado : std::nullopt;
    if (!alive)
        throw CancelledException();
    // Step 9.
    if (estado->cancelar) {
        cancelado();
        co_return;
    }
    // The reserved file exists from the start with zero bytes, so its size is tested and not its
    // existence.
    if (!unido || QFileInfo(estado->temporal->ruta()).size() == 0) {
        fallar(kNoUnido);
        co_return;
    }
    // Step 10: the name, then where.
    pasarA(FaseMasiva::guardando);
    m_hechos = m_total;
    reflejar();
    // Begins with the name the controller already holds; a non-blank answer from the repository
    // replaces it.
    std::optional<QString> empresa;
    if (!controller->nombreEmpresa().trimmed().isEmpty())
        empresa = controller->nombreEmpresa().trimmed();
    if (m_args.empresa) {
        try {
            // If the dialog closes during this wait, the exception thrown below lands in this
            // block's own catch, which throws it again. Any other failure keeps the name found so
            // far.
            const EmpresaDatos datos = co_await m_args.empresa->getDatos();
            if (!alive)
                throw CancelledException();
            const QString nombre = datos.nombreOrganizacion().trimmed();
            if (!nombre.isEmpty()) {
                if (controller)
                    controller->actualizarNombreEmpresa(nombre);
                empresa = nombre;
            }
        } catch (...) {
            // The company's name only helps the file name; a closed dialog stops here.
            if (!alive)
                throw CancelledException();
        }
    }
    if (!controller)
        throw CancelledException();
    QString nombre = dm::nombreArchivoDescarga(packed, m_args.expedientes, empresa, controller->plantillaNombre());
    nombre = dm::nombreSugerido(nombre);
    const QStringList extensiones = soloPdf();
    const std::optional<QString> ruta =
        co_await pickSaveFilePath(window(), QStringLiteral("Guardar expedientes (PDF)"), nombre, extensiones);
    if (!alive)
        throw CancelledException();
    // Leaving the file picker without a path counts as a cancellation, and the merged PDF is
    // discarded with the run.
    if (!ruta || ruta->trimmed().isEmpty()) {
        cancelado();
        co_return;
    }
    // The merged file is still held by estado->temporal here; correr() lets it go once this
    // coroutine has returned.
    const std::optional<QString> final = co_await persistSaveFileFrom(estado->temporal->ruta(), nombre, *ruta);
    if (!alive)
        throw CancelledException();
    if (!final) {
        fallar(kNoGuardado);
        co_return;
    }
    pasarA(FaseMasiva::listo);
    m_corriendo = false;
    reflejar();
    // Reported outside the dialog, because correr() asks for it to close as soon as this coroutine
    // returns in the listo phase.
    if (unido->omitidos > 0)
        MirethFeedback::warning(dm::textoGuardado(*final, unido->omitidos));
    else
        MirethFeedback::success(dm::textoGuardado(*final, 0));
}

// Derives every widget's text and visibility from the fields, so a change to a field shows only
// after this is called.
void DocumentosDescargaMasivaDialog::reflejar()
{
    const QColor color = faseMasivaColor(m_fase, this);
    m_estadoTexto->setText(faseMasivaTexto(m_fase));
    colorear(m_estadoTexto, color);
    const bool anillo = m_corriendo || m_fase == FaseMasiva::listo;
    // A total of zero gives no progress instead of a division by zero. With 3 of 8 done the share
    // is 0.375 and the label reads 38%.
    const double progreso = m_total < 1 ? 0.0 : std::clamp(double(m_hechos) / m_total, 0.0, 1.0);
    m_anillo->setVisible(anillo);
    static_cast<AnilloProgreso *>(m_anillo)->set(m_corriendo ? progreso : 1.0, color);
    const double mostrado = m_corriendo ? progreso : 1.0;
    m_porcentaje->setText(QString::number(qint64(std::round(mostrado * 100))) + QLatin1Char('%'));
    colorear(m_porcentaje, KorvanTheme::of(this).scheme.onSurface);
    m_cuenta->setVisible(m_total > 0);
    m_cuenta->setText(QStringLiteral("%1 / %2").arg(m_hechos).arg(m_total));
    colorear(m_cuenta, KorvanTheme::of(this).scheme.onSurfaceVariant);
    m_iconoError->setVisible(!anillo && m_fase == FaseMasiva::error);
    m_iconoCancelado->setVisible(!anillo && m_fase == FaseMasiva::cancelado);
    m_iconoPregunta->setVisible(!anillo && m_preguntaAbierta);
    const QString actual = m_actual.value_or(QString()).trimmed();
    m_actualTexto->setVisible(m_corriendo && !actual.isEmpty());
    // Cut to 320 px for display; the tooltip keeps the whole text.
    m_actualTexto->setText(m_actualTexto->fontMetrics().elidedText(actual, Qt::ElideRight, 320));
    m_actualTexto->setToolTip(actual);
    colorear(m_actualTexto, color);
    m_expedientesTexto->setVisible(m_corriendo && m_expedientesConDocs > 0);
    m_expedientesTexto->setText(QStringLiteral("%1 expedientes").arg(m_expedientesConDocs));
    colorear(m_expedientesTexto, KorvanTheme::of(this).scheme.onSurfaceVariant);
    m_error->setVisible(m_errorTexto.has_value());
    m_error->setText(m_errorTexto.value_or(QString()));
    colorear(m_error, KorvanTheme::of(this).scheme.error);
    m_reintentar->setVisible(m_errorTexto.has_value());
    // An error takes precedence over the running state. While running, the button is disabled
    // after the first cancel, so the request is not repeated.
    if (m_errorTexto) {
        m_principal->setText(QStringLiteral("Cerrar"));
        m_principal->setEnabled(true);
    } else if (m_corriendo) {
        m_principal->setText(m_estado->cancelar ? QStringLiteral("Cancelando…") : QStringLiteral("Cancelar"));
        m_principal->setEnabled(!m_estado->cancelar);
    } else {
        m_principal->setText(QStringLiteral("Cerrar"));
        m_principal->setEnabled(!m_preguntaAbierta);
    }
}

// The task ends when the dialog has closed, not when the PDF is saved, and it does not tell how
// the run went.
QCoro::Task<void> showDocumentosDescargaMasivaDialog(QWidget *context, DocumentosServiciosController &controller,
                                                     QList<ExpedienteServicioResumen> expedientes,
                                                     std::optional<QString> ecoEspecificaKey,
                                                     std::optional<QString> ecoGenericaKey,
                                                     std::optional<QString> ecoGrupoKey, QStringList bloquesActivos,
                                                     EmpresaRepository *empresa)
{
    DocumentosDescargaMasivaDialog::Argumentos args;
    args.controller = &controller;
    args.empresa = empresa;
    args.expedientes = std::move(expedientes);
    args.bloquesActivos = std::move(bloquesActivos);
    args.ecoGrupoKey = std::move(ecoGrupoKey);
    args.ecoGenericaKey = std::move(ecoGenericaKey);
    args.ecoEspecificaKey = std::move(ecoEspecificaKey);
    auto *dialog = new DocumentosDescargaMasivaDialog(std::move(args));
    auto *route = rutaCentrada(context, dialog, 360);
    route->setObjectName(QStringLiteral("DocumentosDescargaMasivaRoute"));
    route->setAttribute(Qt::WA_DeleteOnClose);
    // A tap outside never closes it; Escape closes it like "Cerrar" (the run stops).
    route->setDismissOnlyByPanel([] { return false; });
    QObject::connect(dialog, &DocumentosDescargaMasivaDialog::cerrar, route, [route] { route->done(0); });
    // The run starts once the first frame is shown.
    QTimer::singleShot(0, dialog, [dialog] { dialog->iniciar(); });
    // The route is deleted on close and may take the dialog with it before the wait ends, so a
    // weak pointer decides whether detener() is still needed here.
    const QPointer<DocumentosDescargaMasivaDialog> vivo(dialog);
    co_await askDialog(route, 0);
    if (vivo)
        vivo->detener();
}

// ---- the shared-voucher question --------------------------------------------

namespace {

// One answer of the question as a clickable row. A left press anywhere on it checks the radio, and
// the radio's toggled signal repaints the row. The row knows nothing of the other answer: the
// button group of the dialog unchecks it.
class OpcionModo : public QWidget
{
public:
    OpcionModo(const QString &objectName, const QString &icono, const QString &titulo, const QString &subtitulo,
               QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(objectName);
        setCursor(Qt::PointingHandCursor);
        // A plain QWidget subclass does not paint a style sheet background without this attribute.
        setAttribute(Qt::WA_StyledBackground, true);
        auto *fila = new QHBoxLayout(this);
        fila->setContentsMargins(12, 10, 8, 10);
        fila->setSpacing(10);
        // The icon is created before the radio, so the colour callback has to cope with a null
        // m_radio.
        m_icono = new ThemedIconView(icono, 22, [this](const QWidget *w) {
            return m_radio && m_radio->isChecked() ? KorvanTheme::of(w).scheme.primary
                                                   : KorvanTheme::of(w).scheme.onSurfaceVariant;
        }, this);
        fila->addWidget(m_icono);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(2);
        m_titulo = etiqueta(this, objectName + QStringLiteral("Titulo"), 14, 700);
        m_titulo->setText(titulo);
        m_subtitulo = etiqueta(this, objectName + QStringLiteral("Subtitulo"), 12, 400);
        m_subtitulo->setText(subtitulo);
        textos->addWidget(m_titulo);
        textos->addWidget(m_subtitulo);
        fila->addLayout(textos, 1);
        m_radio = new QRadioButton(this);
        m_radio->setObjectName(objectName + QStringLiteral("Radio"));
        fila->addWidget(m_radio);
        QObject::connect(m_radio, &QRadioButton::toggled, this, [this] { pintar(); });
        followKorvanTheme(this, [this] { pintar(); });
    }
    QRadioButton *radio() const { return m_radio; }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        // Checks and never toggles, so pressing the chosen row again leaves it chosen.
        if (e->button() == Qt::LeftButton)
            m_radio->setChecked(true);
    }

private:
    void pintar()
    {
        const auto &s = KorvanTheme::of(this).scheme;
        const bool elegido = m_radio->isChecked();
        QColor fondo = s.primary;
        fondo.setAlphaF(0.12);
        // The selector names this row's object, so its background and radius do not spread to the
        // labels inside.
        setStyleSheet(elegido ? QStringLiteral("#%1 { background: %2; border-radius: 12px; }")
                                    .arg(objectName(), fondo.name(QColor::HexArgb))
                              : QStringLiteral("#%1 { background: transparent; border-radius: 12px; }").arg(objectName()));
        colorear(m_titulo, elegido ? s.primary : s.onSurface);
        colorear(m_subtitulo, s.onSurfaceVariant);
        // The icon takes its colour from the callback given at construction, so it needs a repaint
        // to ask for it again.
        m_icono->update();
    }

    ThemedIconView *m_icono = nullptr;
    QLabel *m_titulo = nullptr;
    QLabel *m_subtitulo = nullptr;
    QRadioButton *m_radio = nullptr;
};

QString documentosEnPdf(int n)
{
    return QStringLiteral("%1 %2 en el PDF").arg(n).arg(plural(n, QStringLiteral("documento")));
}

} // namespace

// Asks how repeated files go into the PDF and gives none when the user backs out. The answer
// travels as the route's code: 0 for no choice, 1 for one copy per file, 2 for one copy per
// expense.
QCoro::Task<std::optional<DocumentosDescargaArchivoMode>>
showDocumentosDescargaArchivoModeDialog(QWidget *context, int documentosPorGasto, int documentosUnicos,
                                        int vouchersRepetidos)
{
    auto *cuerpo = new QWidget;
    cuerpo->setObjectName(QStringLiteral("DocumentosDescargaArchivoMode"));
    auto *col = new QVBoxLayout(cuerpo);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    QLabel *titulo = etiqueta(cuerpo, QStringLiteral("ArchivoModeTitulo"), 17, 700);
    titulo->setText(QStringLiteral("Vouchers compartidos"));
    col->addWidget(titulo);
    QLabel *texto = etiqueta(cuerpo, QStringLiteral("ArchivoModeTexto"), 13, 400);
    texto->setWordWrap(true);
    texto->setText(QStringLiteral("Se detectaron %1 %2 %3 (mismo pago en varios gastos). Elegí cómo armar el PDF.")
                       .arg(vouchersRepetidos)
                       .arg(plural(vouchersRepetidos, QStringLiteral("voucher")),
                            plural(vouchersRepetidos, QStringLiteral("repetido"))));
    col->addWidget(texto);
    auto *unico = new OpcionModo(QStringLiteral("ArchivoModeUnico"), QStringLiteral("filter_1"),
                                 QStringLiteral("Una vez por voucher"), documentosEnPdf(documentosUnicos), cuerpo);
    auto *porGasto = new OpcionModo(QStringLiteral("ArchivoModePorGasto"), QStringLiteral("copy_all"),
                                    QStringLiteral("Una copia por cada gasto"), documentosEnPdf(documentosPorGasto), cuerpo);
    // The radios sit in rows of their own: one group keeps them exclusive.
    auto *grupo = new QButtonGroup(cuerpo);
    grupo->addButton(unico->radio());
    grupo->addButton(porGasto->radio());
    // A default answer, so "Continuar" has a valid choice from the start.
    unico->radio()->setChecked(true);
    col->addWidget(unico);
    col->addWidget(porGasto);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), cuerpo);
    cancelar->setObjectName(QStringLiteral("ArchivoModeCancelar"));
    auto *continuar = new QPushButton(QStringLiteral("Continuar"), cuerpo);
    continuar->setObjectName(QStringLiteral("ArchivoModeContinuar"));
    setKorvanStyleVariant(continuar, KorvanStyleVariant::filledButton);
    botones->addWidget(cancelar);
    botones->addWidget(continuar);
    col->addLayout(botones);
    followKorvanTheme(cuerpo, [titulo, texto] {
        colorear(titulo, KorvanTheme::of(titulo).scheme.onSurface);
        colorear(texto, KorvanTheme::of(texto).scheme.onSurfaceVariant);
    });

    auto *route = rutaCentrada(context, cuerpo, 400);
    route->setObjectName(QStringLiteral("DocumentosDescargaArchivoModeRoute"));
    route->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(cancelar, &QPushButton::clicked, route, [route] { route->done(0); });
    // The radio is read at the click, while the row still exists; after the wait the route may
    // already have deleted it.
    QObject::connect(continuar, &QPushButton::clicked, route, [route, unico] { route->done(unico->radio()->isChecked() ? 1 : 2); });
    const int code = co_await askDialog(route, 0);
    std::optional<DocumentosDescargaArchivoMode> modo;
    if (code == 1)
        modo = DocumentosDescargaArchivoMode::unicoPorArchivo;
    else if (code == 2)
        modo = DocumentosDescargaArchivoMode::porAplicacionGasto;
    // Any code other than 1 or 2 leaves `modo` empty, which pasos() treats as a cancellation.
    co_return modo;
}
