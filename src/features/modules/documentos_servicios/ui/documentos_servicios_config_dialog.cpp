/*
 * Builds the dialog that chooses which document groups and fields are active, in what order, and
 * how the PDF header and file name look. The form object holds that state: clicks, drags and
 * typing call its setters, its changed signal runs reflejar, and reflejar copies the form back
 * into the widgets, rebuilding the two lists only when their signature differs. Drag handling sits
 * in a small list widget that reports an old and a new index and leaves the rebuilding to its
 * owner. The coroutine at the end creates form, dialog and route, waits for the answer and returns
 * the form's result when the user saves. A second coroutine fills in the organisation's name for
 * the preview while the dialog is open.
 */
#include "features/modules/documentos_servicios/ui/documentos_servicios_config_dialog.h"

#include "core/async/alive_guard.h"
#include "core/ui/dialog_wait.h"
#include "features/general/ui/modal_panel_route.h"
#include "features/modules/documentos_servicios/controllers/documentos_servicios_controller.h"
#include "features/modules/documentos_servicios/ui/documentos_ui_comun.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/dual_pill_toggle.h"
#include "widgets/korvan_flow_layout.h"
#include "widgets/korvan_panels.h"
#include "widgets/themed_icon_view.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace {

using documentos_ui::colorear;
using documentos_ui::colorearSegunTema;
using Form = DocumentosServiciosConfigForm;

// Pairs of level key and Material icon name. iconoDe scans them in order, so a new level needs a
// row here to get its own icon.
const QString kIconos[][2] = {{QStringLiteral("adjuntos"), QStringLiteral("attach_file")},
                              {QStringLiteral("cpe_venta"), QStringLiteral("receipt_long")},
                              {QStringLiteral("detracciones"), QStringLiteral("account_balance")},
                              {QStringLiteral("cobros"), QStringLiteral("payments")},
                              {QStringLiteral("pagos"), QStringLiteral("request_quote")},
                              {QStringLiteral("comprobantes_compra"), QStringLiteral("shopping_bag")}};

// Linear search over the table. A key without a row gets the generic "description" icon, so
// callers need no check of their own.
QString iconoDe(const QString &clave)
{
    for (const auto &par : kIconos)
        if (par[0] == clave)
            return par[1];
    return QStringLiteral("description");
}

// Shared label factory: font weight, slant and pixel size are set on a copy of the label's own
// font, so the family is kept. Colour is left to the callers, who take it from the theme.
QLabel *texto(const QString &t, QWidget *parent, bool negrita = false, bool cursiva = false, int px = 13)
{
    auto *l = new QLabel(t, parent);
    // QLabel guesses rich text by default. Plain text makes a title or file name that contains
    // "<b>" appear literally.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setBold(negrita);
    f.setItalic(cursiva);
    f.setPixelSize(px);
    l->setFont(f);
    return l;
}

QPushButton *botonTexto(const QString &t, QWidget *parent)
{
    auto *b = new QPushButton(t, parent);
    setKorvanStyleVariant(b, KorvanStyleVariant::textButton);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A row that reacts to a tap anywhere on it.
class FilaPulsable : public QFrame
{
public:
    // The callback may be empty; mouseReleaseEvent tests it before the call.
    FilaPulsable(std::function<void()> alPulsar, QWidget *parent)
        : QFrame(parent)
        , m_alPulsar(std::move(alPulsar))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release, not on press, and only when the pointer is still inside the row, so the
    // user can cancel a tap by sliding off before letting go. Presses on the row's labels count
    // too, because a label leaves mouse events to its parent.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The callback may change the form and so replace the list that holds this row. The row
        // must outlive the call, since the base handler still runs on it afterwards;
        // reconstruirListas therefore uses deleteLater on the old lists.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_alPulsar)
            m_alPulsar();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_alPulsar;
};

} // namespace

// ---------------------------------------------------------------- reorderable list

DocumentosListaOrdenable::DocumentosListaOrdenable(std::function<void(int, int)> alSoltar, QWidget *parent)
    : QWidget(parent)
    , m_alSoltar(std::move(alSoltar))
{
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(8);
}

// Appends to the layout and to m_filas together, so an index in m_filas is also the visual
// position. The list does not move its rows after a drop: the owner must apply the reported move
// to its data and build a new list.
void DocumentosListaOrdenable::agregar(QWidget *fila, QWidget *asa)
{
    m_col->addWidget(fila);
    m_filas.append(qMakePair(fila, asa));
    // The filter goes on the handle alone, so a press elsewhere in the row does not start a drag
    // and its buttons keep working.
    asa->installEventFilter(this);
    asa->setCursor(Qt::OpenHandCursor);
}

int DocumentosListaOrdenable::filas() const
{
    return int(m_filas.size());
}

// Takes a y in list coordinates and returns an index from 0 to the row count minus one. Example
// with three rows 40 high and 8 apart, centres at 19, 67 and 115: dropping row 0 at y = 70 passes
// only the row at 67, so the result is 1.
int DocumentosListaOrdenable::destino(int yEnLista) const
{
    // The final place among the other rows: those whose middle lies above the pointer.
    int antes = 0;
    for (int i = 0; i < m_filas.size(); ++i) {
        // The dragged row still occupies its old place in the layout. Counting it would give 2
        // instead of 1 in the example above, one too far on each downward move.
        if (i == m_arrastrada)
            continue;
        if (m_filas.at(i).first->geometry().center().y() < yEnLista)
            ++antes;
    }
    return antes;
}

// Runs the whole drag as a press, move and release sequence on one handle, with m_arrastrada as
// its state: -1 when idle, otherwise the index of the pressed row. Returning true consumes the
// event, so neither the handle nor the widgets around it see it.
bool DocumentosListaOrdenable::eventFilter(QObject *watched, QEvent *event)
{
    int cual = -1;
    for (int i = 0; i < m_filas.size(); ++i)
        if (m_filas.at(i).second == watched)
            cual = i;
    // Events from objects that are not handles of this list go to the base class. This matters
    // with nested lists: a group card contains a field list, and each list answers only to its own
    // handles.
    if (cual < 0)
        return QWidget::eventFilter(watched, event);
    auto *asa = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Only the left button starts a drag; other buttons fall through to the default handling.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_arrastrada = cual;
            asa->setCursor(Qt::ClosedHandCursor);
            m_filas.at(cual).first->setProperty("arrastrando", true);
            return true;
        }
        break;
    case QEvent::MouseMove:
        // Moves are swallowed during a drag but change nothing on screen. The target is worked out
        // once, from the release position.
        return m_arrastrada >= 0;
    case QEvent::MouseButtonRelease:
        if (m_arrastrada >= 0 && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The event position is relative to the handle, while destino compares it with row
            // geometry in this list. mapTo needs the list to be an ancestor of the handle, so rows
            // must be children of the list.
            const QPoint enLista = asa->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint());
            const int viejo = m_arrastrada;
            // Must run before m_arrastrada is reset, because destino reads it to leave out the
            // dragged row.
            const int nuevo = destino(enLista.y());
            // The drag state, cursor and row mark are all restored before the callback, which may
            // cause this list to be replaced. After the callback no member is touched.
            m_arrastrada = -1;
            asa->setCursor(Qt::OpenHandCursor);
            m_filas.at(viejo).first->setProperty("arrastrando", false);
            // A drop in the same place reports nothing, which spares the form a change without
            // effect.
            if (nuevo != viejo && m_alSoltar)
                m_alSoltar(viejo, nuevo);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- dialog

DocumentosServiciosConfigDialog::DocumentosServiciosConfigDialog(DocumentosServiciosConfigForm *form,
                                                                 DocumentosServiciosController *controller,
                                                                 EmpresaRepository *empresa, QWidget *parent)
    : QWidget(parent)
    , m_form(form)
    , m_controller(controller)
    , m_empresa(empresa)
{
    // The order in this constructor matters: both pages must be built before the final reflejar,
    // which uses the widgets they create without null checks. The form pointer is raw, so the form
    // has to live as long as the dialog.
    setObjectName(QStringLiteral("DocumentosServiciosConfigDialog"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto *titulo = new QHBoxLayout;
    titulo->setSpacing(8);
    titulo->addWidget(new ThemedIconView(QStringLiteral("tune"), 22,
                                         [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; }, this));
    auto *tituloTexto = texto(QStringLiteral("Configurar documentos"), this, true, false, 17);
    titulo->addWidget(tituloTexto, 1);
    auto *cerrar = new QToolButton(this);
    cerrar->setIcon(MaterialIcons::icon(QStringLiteral("close"), QPalette::ButtonText));
    cerrar->setToolTip(QStringLiteral("Cerrar"));
    cerrar->setAutoRaise(true);
    connect(cerrar, &QToolButton::clicked, this, &DocumentosServiciosConfigDialog::cerrar);
    titulo->addWidget(cerrar);
    col->addLayout(titulo);

    // A brand accent that reads on both themes.
    const QColor acento(0x0EA5E9);
    // The pills only ask the form for a segment. Which one looks selected is set in reflejar from
    // the form's value, so a change made through elegirSegmento shows in the same way.
    m_segDocumentos = new DualPillToggleButton(acento, QStringLiteral("folder_open"), QStringLiteral("Documentos"),
                                               [this] { m_form->setSegmento(Form::Segmento::documentos); }, true);
    m_segPdf = new DualPillToggleButton(acento, QStringLiteral("picture_as_pdf"), QStringLiteral("PDF y archivo"),
                                        [this] { m_form->setSegmento(Form::Segmento::pdf); }, false);
    col->addWidget(new DualPillToggleShell(m_segDocumentos, m_segPdf, this));

    m_ayuda = texto(QString(), this, false, false, 12);
    m_ayuda->setWordWrap(true);
    col->addWidget(m_ayuda);

    m_paginas = new QStackedWidget(this);
    // Page order is fixed: reflejar selects index 0 for the documents segment and 1 for the PDF
    // segment.
    m_paginas->addWidget(construirDocumentos());
    m_paginas->addWidget(construirPdf());
    col->addWidget(m_paginas, 1);

    auto *pie = new QHBoxLayout;
    pie->addStretch(1);
    m_guardar = new QPushButton(QStringLiteral("Guardar"), this);
    setKorvanStyleVariant(m_guardar, KorvanStyleVariant::filledButton);
    connect(m_guardar, &QPushButton::clicked, this, &DocumentosServiciosConfigDialog::guardar);
    pie->addWidget(m_guardar);
    col->addLayout(pie);

    // The single path from form to view. With the dialog as context object, the connection ends
    // when the dialog is destroyed.
    connect(m_form, &Form::changed, this, [this] { reflejar(); });
    followKorvanTheme(this, [this, tituloTexto] {
        colorear(tituloTexto, KorvanTheme::of(this).scheme.onSurface);
        colorear(m_ayuda, KorvanTheme::of(this).scheme.onSurfaceVariant);
    });
    reflejar();
}

// Two things in reflejar depend on size: stacked or side-by-side panels, and where the preview
// text is cut. The lists are not rebuilt on each resize, because their signature stays the same
// until the stacking changes.
void DocumentosServiciosConfigDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    reflejar();
}

// Goes through the form like a tap on a pill, so callers cannot bring the view and the form out of
// step.
void DocumentosServiciosConfigDialog::elegirSegmento(Form::Segmento s)
{
    m_form->setSegmento(s);
}

// Frames a content widget with title, subtitle and rule. The frame is created without a parent, so
// the caller must add it to a layout; adding contenido here makes it a child of the frame.
QWidget *DocumentosServiciosConfigDialog::panel(const QString &titulo, const QString &subtitulo, QWidget *contenido)
{
    auto *marco = new QFrame;
    setKorvanStyleVariant(marco, KorvanStyleVariant::card);
    auto *col = new QVBoxLayout(marco);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    auto *t = texto(titulo, marco, true);
    auto *st = texto(subtitulo, marco, false, false, 11);
    followKorvanTheme(st, [st] { colorear(st, KorvanTheme::of(st).scheme.onSurfaceVariant); });
    auto *linea = new QFrame(marco);
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Plain);
    col->addWidget(t);
    col->addWidget(st);
    col->addWidget(linea);
    // The content takes the spare height, so title and subtitle stay at their natural size when
    // the panel grows.
    col->addWidget(contenido, 1);
    return marco;
}

// Creates the two panels with empty scroll areas and keeps pointers to them; reconstruirListas
// puts the contents in.
QWidget *DocumentosServiciosConfigDialog::construirDocumentos()
{
    auto *pagina = new QWidget;
    // A QBoxLayout whose direction reflejar switches between left-to-right and top-to-bottom, so
    // the panels need not be rebuilt when the window narrows.
    auto *caja = new QBoxLayout(QBoxLayout::LeftToRight, pagina);
    caja->setContentsMargins(0, 0, 0, 0);
    caja->setSpacing(10);

    auto *scrollDisp = new QScrollArea;
    scrollDisp->setWidgetResizable(true);
    scrollDisp->setFrameShape(QFrame::NoFrame);
    scrollDisp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_disponibles = scrollDisp;
    auto *scrollAct = new QScrollArea;
    scrollAct->setWidgetResizable(true);
    scrollAct->setFrameShape(QFrame::NoFrame);
    scrollAct->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_activos = scrollAct;

    auto *flechas = new QWidget(pagina);
    // reflejar finds this column by its object name to hide it when the panels are stacked.
    // Renaming it in only one place would leave the arrows visible.
    flechas->setObjectName(QStringLiteral("flechas"));
    auto *fc = new QVBoxLayout(flechas);
    fc->addStretch(1);
    const auto muted = [](const QWidget *w) { return KorvanTheme::of(w).scheme.onSurfaceVariant; };
    fc->addWidget(new ThemedIconView(QStringLiteral("arrow_forward"), 20, muted, flechas));
    fc->addWidget(new ThemedIconView(QStringLiteral("arrow_back"), 20, muted, flechas));
    fc->addStretch(1);

    caja->addWidget(panel(QStringLiteral("Disponibles"), QStringLiteral("Toca para activar →"), scrollDisp), 1);
    caja->addWidget(flechas);
    caja->addWidget(panel(QStringLiteral("Activos"), QStringLiteral("Arrastra ≡ para ordenar · visibles en expediente"),
                          scrollAct),
                    1);
    m_paneles = pagina;
    return pagina;
}

// Besides the page itself, this sets m_cabecera, m_nombre, m_plantilla and m_preview, which
// reflejar needs from its first call.
QWidget *DocumentosServiciosConfigDialog::construirPdf()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    // Header options: tapping the card anywhere flips its switch.
    auto *opciones = new QWidget;
    auto *oc = new QVBoxLayout(opciones);
    oc->setContentsMargins(0, 4, 0, 0);
    oc->setSpacing(8);
    // Builds one option card and returns its switch. The card and the switch each hold a copy of
    // alternar, so both outlive this local lambda, whose reference captures are valid only while
    // the page is being built.
    const auto opcion = [&](const QString &icono, const QString &titulo, const QString &descripcion,
                            std::function<void()> alternar) {
        auto *card = new FilaPulsable(alternar, opciones);
        setKorvanStyleVariant(card, KorvanStyleVariant::card);
        auto *fila = new QHBoxLayout(card);
        fila->setContentsMargins(10, 8, 10, 8);
        fila->setSpacing(10);
        fila->addWidget(new ThemedIconView(icono, 22,
                                           [](const QWidget *w) { return KorvanTheme::of(w).scheme.tertiary; }, card));
        auto *textos = new QVBoxLayout;
        textos->setSpacing(2);
        textos->addWidget(texto(titulo, card, true));
        auto *d = texto(descripcion, card, false, false, 12);
        d->setMinimumWidth(60);
        // An ignored width hint lets the wrapped text shrink with the card instead of forcing the
        // dialog wider; the minimum of 60 keeps it from collapsing.
        d->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        d->setWordWrap(true);
        textos->addWidget(d);
        fila->addLayout(textos, 1);
        auto *sw = new QCheckBox(card);
        setKorvanStyleVariant(sw, KorvanStyleVariant::switchToggle);
        // When clicked arrives, the box has already flipped itself. Example: the form holds false,
        // the click checks the box, this handler unchecks it again, alternar sets the form to true
        // and reflejar checks the box. If the form kept its value, the box would still agree with
        // it. The switch accepts its own click, so the card does not flip the option a second
        // time.
        connect(sw, &QCheckBox::clicked, card, [alternar, sw] {
            // The form decides; the switch shows what it holds.
            sw->blockSignals(true);
            sw->setChecked(!sw->isChecked());
            sw->blockSignals(false);
            alternar();
        });
        fila->addWidget(sw);
        oc->addWidget(card);
        return sw;
    };
    // The lambda reads the form at the moment of the tap and sets the opposite, so it does not
    // depend on what the switch shows.
    m_cabecera = opcion(QStringLiteral("view_headline"), QStringLiteral("Cabecera del expediente"),
                        QStringLiteral("Muestra expediente, cliente y contexto al inicio de cada página."),
                        [this] { m_form->setPdfConCabecera(!m_form->pdfConCabecera()); });
    m_nombre = opcion(QStringLiteral("title"), QStringLiteral("Nombre del documento"),
                      QStringLiteral("Agrega el título del documento dentro de la cabecera."),
                      [this] { m_form->setPdfConNombreDocumento(!m_form->pdfConNombreDocumento()); });
    col->addWidget(panel(QStringLiteral("Cabecera"), QStringLiteral("Qué se muestra al inicio de cada página del PDF"),
                         opciones));

    auto *archivo = new QWidget;
    auto *ac = new QVBoxLayout(archivo);
    ac->setContentsMargins(0, 4, 0, 0);
    ac->setSpacing(8);
    ac->addWidget(texto(QStringLiteral("Plantilla del nombre del archivo"), archivo, false, false, 12));
    m_plantilla = new QLineEdit(archivo);
    m_plantilla->setPlaceholderText(QStringLiteral("{codigo}"));
    m_plantilla->addAction(MaterialIcons::icon(QStringLiteral("drive_file_rename_outline"), QPalette::Text),
                           QLineEdit::LeadingPosition);
    m_plantilla->setText(m_form->plantilla());
    // textEdited fires for user edits but not for setText, so the text written by reflejar does
    // not come back here as an edit. The caret is passed as both start and end, meaning no
    // selection.
    connect(m_plantilla, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_form->setPlantilla(t, m_plantilla->cursorPosition(), m_plantilla->cursorPosition());
    });
    // Tells the form where the caret or selection is, because insertarToken is called without a
    // position. Four characters selected from position 3 are reported as 3 and 7; with no
    // selection both values are the caret.
    const auto seleccion = [this] {
        if (m_plantilla->hasSelectedText()) {
            const int ini = m_plantilla->selectionStart();
            m_form->setSeleccionTexto(ini, ini + int(m_plantilla->selectedText().size()));
        } else {
            m_form->setSeleccionTexto(m_plantilla->cursorPosition(), m_plantilla->cursorPosition());
        }
    };
    connect(m_plantilla, &QLineEdit::cursorPositionChanged, this, seleccion);
    connect(m_plantilla, &QLineEdit::selectionChanged, this, seleccion);
    ac->addWidget(m_plantilla);
    ac->addWidget(texto(QStringLiteral("Variables"), archivo, true));
    auto *chips = new QWidget(archivo);
    auto *chipsFlow = new KorvanFlowLayout(chips, 6, 6);
    chipsFlow->setContentsMargins(0, 0, 0, 0);
    for (const DocumentosServiciosFilenameVariable &v : DocumentosServiciosFilenameTemplate::variables()) {
        // The braces are added here, since the variable holds the bare name: codigo would give the
        // text {codigo} on the chip and in the template, and the object name token-codigo.
        const QString token = QLatin1Char('{') + v.token + QLatin1Char('}');
        auto *chip = new QPushButton(MaterialIcons::icon(QStringLiteral("add"), QPalette::ButtonText), token, chips);
        chip->setObjectName(QStringLiteral("token-") + v.token);
        setKorvanStyleVariant(chip, KorvanStyleVariant::chip);
        // The field keeps its caret: the chip takes no focus.
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setToolTip(v.label);
        connect(chip, &QPushButton::clicked, this, [this, token] { m_form->insertarToken(token); });
        chipsFlow->addWidget(chip);
    }
    ac->addWidget(chips);
    auto *caja = new QFrame(archivo);
    setKorvanStyleVariant(caja, KorvanStyleVariant::card);
    auto *cc = new QVBoxLayout(caja);
    cc->setContentsMargins(10, 8, 10, 8);
    auto *encabezado = texto(QStringLiteral("Vista previa"), caja, true, false, 12);
    followKorvanTheme(encabezado, [encabezado] { colorear(encabezado, KorvanTheme::of(encabezado).scheme.primary); });
    cc->addWidget(encabezado);
    m_preview = texto(QString(), caja);
    // Without this the label would ask for the full width of a long file name and stretch the
    // panel. reflejar shortens the text to the width the label really gets.
    m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cc->addWidget(m_preview);
    ac->addWidget(caja);
    col->addWidget(panel(QStringLiteral("Nombre del archivo"), QStringLiteral("Plantilla al descargar el PDF individual"),
                         archivo));
    col->addStretch(1);
    scroll->setWidget(contenido);
    return scroll;
}

// Builds both lists as new widget trees from the form's current state and swaps them in at the
// end. Nothing is updated in place, so rows and handles cannot keep stale indexes. reflejar calls
// it when the list signature changes.
void DocumentosServiciosConfigDialog::reconstruirListas()
{
    // "Disponibles": one section per level, in table order.
    auto *disp = new QWidget;
    auto *dc = new QVBoxLayout(disp);
    dc->setContentsMargins(0, 4, 4, 4);
    dc->setSpacing(8);
    // An activation tile. Its object name has to be unique within the list, because the style
    // sheet below selects by it.
    const auto tile = [&](const QString &nombre, const QString &t, std::function<void()> alPulsar, QWidget *padre) {
        auto *fila = new FilaPulsable(std::move(alPulsar), padre);
        fila->setObjectName(nombre);
        followKorvanTheme(fila, [fila, nombre] {
            // QLabel is a QFrame too, so a bare QFrame selector would also paint the label inside.
            // The #name part limits the background to the tile.
            fila->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                                    .arg(nombre, KorvanTheme::of(fila).scheme.surfaceContainerHigh.name()));
        });
        auto *fl = new QHBoxLayout(fila);
        fl->setContentsMargins(10, 7, 8, 7);
        auto *l = texto(t, fila);
        colorearSegunTema(l, &KorvanColorScheme::onSurface);
        fl->addWidget(l, 1);
        fl->addWidget(new ThemedIconView(QStringLiteral("add_circle"), 18,
                                         [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; }, fila));
        return fila;
    };
    // Levels come in two kinds: those with fields get one tile per inactive field, those without
    // fields are switched as a whole.
    for (const DocumentosNivelConfig &n : Form::niveles()) {
        auto *cab = new QHBoxLayout;
        cab->addWidget(new ThemedIconView(iconoDe(n.clave), 18,
                                          [](const QWidget *w) { return KorvanTheme::of(w).scheme.onSurfaceVariant; },
                                          disp));
        auto *t = texto(n.titulo, disp, true);
        colorearSegunTema(t, &KorvanColorScheme::onSurface);
        cab->addWidget(t, 1);
        if (!n.campos.isEmpty()) {
            QList<QPair<QString, QString>> inactivos;
            for (const auto &c : n.campos)
                if (!m_form->campoActivo(c.first))
                    inactivos.append(c);
            if (!inactivos.isEmpty()) {
                auto *todo = botonTexto(QStringLiteral("Todo"), disp);
                connect(todo, &QPushButton::clicked, this, [this, clave = n.clave] { m_form->activarTodoNivel(clave); });
                cab->addWidget(todo);
            }
            dc->addLayout(cab);
            if (inactivos.isEmpty()) {
                auto *l = texto(QStringLiteral("Todos activos"), disp, false, true, 12);
                colorearSegunTema(l, &KorvanColorScheme::onSurfaceVariant);
                dc->addWidget(l);
            }
            for (const auto &c : inactivos)
                dc->addWidget(tile(QStringLiteral("disponible-") + c.first, c.second,
                                   [this, k = c.first, g = n.clave] { m_form->activarCampo(k, g); }, disp));
        } else {
            dc->addLayout(cab);
            if (m_form->grupoActivo(n.clave)) {
                auto *l = texto(QStringLiteral("Activo"), disp, false, true, 12);
                colorearSegunTema(l, &KorvanColorScheme::onSurfaceVariant);
                dc->addWidget(l);
            } else {
                // A level without fields has no field key to activate, so its tile activates the
                // level itself.
                dc->addWidget(tile(QStringLiteral("disponible-") + n.clave, n.tituloActivar(),
                                   [this, k = n.clave] { m_form->activarTodoNivel(k); }, disp));
            }
        }
    }
    dc->addStretch(1);

    // "Activos": the group cards, reordered by their handles.
    auto *act = new QWidget;
    auto *acol = new QVBoxLayout(act);
    acol->setContentsMargins(0, 4, 4, 4);
    // The indexes reported by the list are positions in gruposOrdenados as read below. They match
    // because the loop adds exactly one card per group, in that order.
    auto *grupos = new DocumentosListaOrdenable([this](int a, int b) { m_form->reordenarGrupos(a, b); }, act);
    grupos->setObjectName(QStringLiteral("listaGrupos"));
    for (const QString &g : m_form->gruposOrdenados()) {
        // May be null for a key that is no known level. The card is still added, titled with the
        // raw key and without fields, so the list positions stay aligned with the form's groups.
        const DocumentosNivelConfig *n = Form::nivelDe(g);
        auto *card = new QFrame(grupos);
        card->setObjectName(QStringLiteral("grupo-") + g);
        setKorvanStyleVariant(card, KorvanStyleVariant::card);
        auto *cc = new QVBoxLayout(card);
        cc->setContentsMargins(8, 6, 8, 6);
        cc->setSpacing(4);
        auto *fila = new QHBoxLayout;
        fila->setSpacing(6);
        auto *asa = new ThemedIconView(QStringLiteral("drag_handle"), 20,
                                       [](const QWidget *w) { return KorvanTheme::of(w).scheme.onSurfaceVariant; }, card);
        asa->setObjectName(QStringLiteral("asa-grupo-") + g);
        fila->addWidget(asa);
        const auto primario = [](const QWidget *w) { return KorvanTheme::of(w).scheme.primary; };
        fila->addWidget(new ThemedIconView(iconoDe(g), 18, primario, card));
        auto *t = texto(n ? n->titulo : g, card, true);
        colorearSegunTema(t, &KorvanColorScheme::primary);
        fila->addWidget(t, 1);
        // A fixed level shows a lock and the label "Limpiar" instead of "Quitar". The button makes
        // the same form call in both cases.
        const bool fijo = n && n->fijo;
        if (fijo)
            fila->addWidget(new ThemedIconView(QStringLiteral("lock"), 16, primario, card));
        auto *quitar = botonTexto(fijo ? QStringLiteral("Limpiar") : QStringLiteral("Quitar"), card);
        connect(quitar, &QPushButton::clicked, this, [this, g] { m_form->desactivarTodoNivel(g); });
        fila->addWidget(quitar);
        cc->addLayout(fila);
        if (n && !n->campos.isEmpty()) {
            const auto campos = m_form->camposActivosOrdenados(g);
            if (campos.isEmpty()) {
                auto *l = texto(QStringLiteral("Sin tipos activos"), card, false, true, 12);
                colorearSegunTema(l, &KorvanColorScheme::onSurfaceVariant);
                cc->addWidget(l);
            } else {
                // A list inside the card with its own indexes, which count only the active fields
                // of this group; the group key travels along in the callback.
                auto *lista = new DocumentosListaOrdenable(
                    [this, g](int a, int b) { m_form->reordenarCampo(g, a, b); }, card);
                lista->setObjectName(QStringLiteral("listaCampos-") + g);
                for (const auto &c : campos) {
                    auto *row = new QWidget(lista);
                    row->setObjectName(QStringLiteral("campo-") + c.first);
                    auto *rl = new QHBoxLayout(row);
                    rl->setContentsMargins(4, 0, 0, 0);
                    auto *asaCampo = new ThemedIconView(
                        QStringLiteral("drag_indicator"), 18,
                        [](const QWidget *w) { return KorvanTheme::of(w).scheme.onSurfaceVariant; }, row);
                    asaCampo->setObjectName(QStringLiteral("asa-campo-") + c.first);
                    rl->addWidget(asaCampo);
                    auto *lt = texto(c.second, row);
                    colorearSegunTema(lt, &KorvanColorScheme::onSurface);
                    rl->addWidget(lt, 1);
                    auto *x = new QToolButton(row);
                    x->setIcon(MaterialIcons::icon(QStringLiteral("remove_circle_outline"), QColor(0xEF4444)));
                    x->setToolTip(QStringLiteral("Quitar"));
                    x->setAutoRaise(true);
                    connect(x, &QToolButton::clicked, this, [this, k = c.first, g] { m_form->desactivarCampo(k, g); });
                    rl->addWidget(x);
                    lista->agregar(row, asaCampo);
                }
                cc->addWidget(lista);
            }
        }
        grupos->agregar(card, asa);
    }
    acol->addWidget(grupos);
    acol->addStretch(1);

    // The old lists go once the event that changed them is over.
    auto *sd = static_cast<QScrollArea *>(m_disponibles);
    auto *sa = static_cast<QScrollArea *>(m_activos);
    // setWidget destroys the previous content at once, so the old tree is taken out first. The
    // button or handle that led here may sit in that tree with its handler still running. On the
    // first call the areas are empty and takeWidget returns null.
    if (QWidget *viejo = sd->takeWidget())
        viejo->deleteLater();
    if (QWidget *viejo = sa->takeWidget())
        viejo->deleteLater();
    sd->setWidget(disp);
    sa->setWidget(act);
}

// Copies the form's state into every part of the view and can be repeated at will. It runs after
// construction, on each form change and on each resize, so costly work has to stay behind a
// comparison, as with the lists.
void DocumentosServiciosConfigDialog::reflejar()
{
    const bool documentos = m_form->segmento() == Form::Segmento::documentos;
    m_segDocumentos->setSelected(documentos);
    m_segPdf->setSelected(!documentos);
    m_ayuda->setText(documentos ? QStringLiteral("Activa, desactiva y arrastra para ordenar grupos y documentos del "
                                                 "expediente.")
                                : QStringLiteral("Cabecera del PDF y nombre del archivo al descargar, en paneles separados."));
    m_paginas->setCurrentIndex(documentos ? 0 : 1);

    // Stacked below 720 of window, side by side otherwise.
    const bool apilado = !window() || window()->width() < 720;
    auto *caja = static_cast<QBoxLayout *>(m_paneles->layout());
    caja->setDirection(apilado ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (QWidget *f = m_paneles->findChild<QWidget *>(QStringLiteral("flechas")))
        f->setVisible(!apilado);

    // The signature decides whether the lists are rebuilt, so typing in the template or flipping a
    // PDF option leaves them alone when seleccion() is unchanged. Anything new shown in the lists
    // must also affect this value, or it would not be redrawn. It has at least the stacking entry,
    // so it differs from the empty initial value and the first call builds the lists.
    QStringList firma = m_form->seleccion();
    firma << QString::number(int(apilado));
    if (firma != m_firmaListas) {
        m_firmaListas = firma;
        reconstruirListas();
    }

    // setChecked does not emit clicked, so updating the switches does not call the form back.
    m_cabecera->setChecked(m_form->pdfConCabecera());
    m_nombre->setChecked(m_form->pdfConNombreDocumento());
    // Text typed by the user normally equals the form's value already. Writing it again would move
    // the caret to the end after each keystroke.
    if (m_plantilla->text() != m_form->plantilla()) {
        m_plantilla->setText(m_form->plantilla());
        if (m_form->selInicio() >= 0)
            m_plantilla->setCursorPosition(m_form->selInicio());
    }
    // The label may be very narrow before its first layout, so the cut uses at least 40 pixels.
    // The tooltip carries the full name.
    m_preview->setText(m_preview->fontMetrics().elidedText(m_form->preview(), Qt::ElideRight,
                                                           std::max(40, m_preview->width())));
    m_preview->setToolTip(m_form->preview());
}

// Puts the organisation's name into the preview, preferring the repository and falling back on the
// name the controller remembers. The dialog can close while the read is pending, so alive is
// tested before this is used again.
QCoro::Task<void> DocumentosServiciosConfigDialog::cargarNombreOrganizacion()
{
    const AliveGuard alive(this);
    const QPointer<DocumentosServiciosController> controller = m_controller;
    // Fallback for three cases: no repository, a blank name or a failed read. It does nothing if
    // the dialog or controller is gone or the remembered name is empty, and the preview then stays
    // as it was.
    const auto recordado = [controller, this, alive] {
        if (alive && controller && !controller->nombreEmpresa().isEmpty())
            m_form->setEmpresaPreview(controller->nombreEmpresa());
    };
    if (!m_empresa) {
        recordado();
        co_return;
    }
    try {
        const EmpresaDatos datos = co_await m_empresa->getDatos();
        if (!alive)
            co_return;
        // Trimming makes a name of only spaces count as missing.
        const QString nombre = datos.nombreOrganizacion().trimmed();
        if (nombre.isEmpty()) {
            recordado();
            co_return;
        }
        // The controller is told as well, so the next fallback has this name. It may be gone while
        // the dialog is still open, and the preview is updated even then.
        if (controller)
            controller->actualizarNombreEmpresa(nombre);
        m_form->setEmpresaPreview(nombre);
    } catch (...) {
        // A failed read is not shown to the user. The exception can also arrive after the dialog
        // has closed, which recordado checks itself.
        recordado();
    }
}

// Creates everything, suspends until the route is answered, and returns a result only for code 1.
QCoro::Task<std::optional<DocumentosServiciosConfigResult>>
showDocumentosServiciosConfigDialog(QWidget *context, bool pdfConCabecera, bool pdfConNombreDocumento,
                                    QString plantillaNombre, DocumentosServiciosFilenameTemplate::Contexto contextoPreview,
                                    QStringList bloquesActivos, DocumentosServiciosController *controller,
                                    EmpresaRepository *empresa)
{
    auto *form = new DocumentosServiciosConfigForm(pdfConCabecera, pdfConNombreDocumento, plantillaNombre,
                                                   std::move(contextoPreview), bloquesActivos);
    auto *dialog = new DocumentosServiciosConfigDialog(form, controller, empresa);
    // Ownership passes to the dialog, which meets its need for a form that lives as long as it
    // does; nothing here deletes the form separately.
    form->setParent(dialog);
    KorvanSurface *panel = KorvanPanels::serviciosGlassPanelShell(nullptr, dialog, QMargins(20, 18, 20, 16));
    // Computes a centred rectangle from the window size. For 1280 x 800 the width is min(820,
    // 1232) = 820 and the height min(680, 752) = 680, placed at 230, 60. For a width of 400 the
    // margin wins: min(520, 352) = 352. In height the 48 margin takes over below 320.
    auto *route = new ModalPanelRoute(context, panel, [](const QSize &window) {
        const int ancho = std::min(window.width() < 720 ? 520 : 820, window.width() - 48);
        const int alto = std::min(int(window.height() * 0.85), window.height() - 48);
        return QRect((window.width() - ancho) / 2, (window.height() - alto) / 2, ancho, alto);
    });
    route->setObjectName(QStringLiteral("DocumentosServiciosConfigRoute"));
    QObject::connect(dialog, &DocumentosServiciosConfigDialog::cerrar, route, [route] { route->done(0); });
    QObject::connect(dialog, &DocumentosServiciosConfigDialog::guardar, route, [route] { route->done(1); });
    // Runs on the next turn of the event loop, and not at all if the dialog is destroyed first.
    // The task is not awaited, so a slow read does not delay the dialog.
    QTimer::singleShot(0, dialog, [dialog] { dialog->cargarNombreOrganizacion(); });
    // The dialog may be destroyed by the time the wait ends. The form is its child, so this one
    // pointer guards both when the result is read.
    const QPointer<DocumentosServiciosConfigDialog> vivo(dialog);
    const int code = co_await askDialog(route, 0);
    std::optional<DocumentosServiciosConfigResult> resultado;
    if (code == 1 && vivo)
        resultado = vivo->form()->resultado();
    co_return resultado;
}
