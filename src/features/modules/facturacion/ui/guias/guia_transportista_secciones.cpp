/*
 * Builds the sections of the carrier-guide form as widgets over one shared
 * GuiaTransportistaEmisionSheetState. What the user does goes into that state through its fields
 * or methods, in some cases queued on its postFrameQueue(), and each section's sync() paints the
 * state back onto the widgets. The sections don't listen to the state's changed signal themselves,
 * so their owner has to call sync() after a change; GuiaGrtNumeroFields is the exception and
 * follows its own PartyLookup. The state is held by reference and must outlive the widgets. Writes
 * made directly to its fields from here first check abierto(), so a closed form keeps its data.
 */
#include "features/modules/facturacion/ui/guias/guia_transportista_secciones.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/modules/facturacion/guias/domain/guia_party_lookup.h"
#include "features/modules/facturacion/guias/forms/guia_transportista_emision_state.h"
#include "features/modules/facturacion/guias/models/guia_catalogos.h"
#include "features/modules/facturacion/ui/guias/guia_form_piezas.h"
#include "features/modules/facturacion/ui/guias/guia_logistica_section.h"
#include "features/modules/facturacion/ui/guias/guia_remitente_secciones.h"
#include "features/modules/facturacion/ui/shared/guia_ruta_punto_field.h"
#include "features/modules/facturacion/ui/shared/facturacion_catalogo_selector.h"
#include "features/registers/ui/register_lookup_button.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/module_sheet_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QString kGrtSeccionesTag = QStringLiteral("guia.transportista.secciones");

// Gives the owner its column layout and puts the body in a titled group inside it. Call it once
// per owner, after the body is filled or before, but not twice, since a widget holds a single
// top-level layout.
QWidget *grtSeccion(QWidget *owner, QWidget *body, const char *icono, const QString &titulo)
{
    QVBoxLayout *outer = guia_piezas::columna(owner);
    QWidget *s = FinanzasSheetTheme::groupedSection(owner, body, QLatin1String(icono), titulo);
    outer->addWidget(s);
    return s;
}

QProgressBar *grtBarraFina()
{
    auto *b = new QProgressBar;
    // Equal minimum and maximum put a QProgressBar in its busy mode, as there is no measurable
    // progress to show.
    b->setRange(0, 0);
    b->setFixedHeight(2);
    b->setTextVisible(false);
    return b;
}

} // namespace

// ---- number and name of the subcontractor, the payer and the issuer ----

GuiaGrtNumeroFields::GuiaGrtNumeroFields(PartyLookup &parte, Uso uso, QWidget *parent)
    : QWidget(parent)
    , m_parte(parte)
    , m_uso(uso)
    , m_numero(new QLineEdit)
    , m_lookup(new RegisterLookupButton(QString()))
    , m_aviso(new QLabel)
    , m_nombre(new QLineEdit)
{
    QVBoxLayout *c = guia_piezas::columna(this, uso == Uso::subcontratador ? 16 : 8);
    // The star lets the field be emptied again. A validator filters what is typed or pasted, not
    // text set from code.
    m_numero->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_numero));
    m_numero->setInputMethodHints(Qt::ImhDigitsOnly);
    // Eleven fits both forms the payer may enter, a RUC of 11 digits or a DNI of 8. It is an upper
    // limit only, so a shorter, unfinished number can still reach the PartyLookup.
    if (uso != Uso::emisor)
        m_numero->setMaxLength(11);
    ModuleMasterSheetInputOptions numeroOptions;
    numeroOptions.suffixIcon = m_lookup;
    const QString numeroLabel = uso == Uso::pagador ? QStringLiteral("RUC o DNI pagador")
                                : uso == Uso::emisor ? QStringLiteral("RUC emisor del documento")
                                                     : QStringLiteral("RUC");
    m_numero->setPlaceholderText(uso == Uso::pagador ? QStringLiteral("11 dígitos (RUC) o 8 (DNI)")
                                                     : QStringLiteral("11 dígitos"));
    m_numeroWrap = moduleMasterSheetInputDecoration(m_numero, numeroLabel, numeroOptions);
    m_lookup->button()->setToolTip(uso == Uso::pagador ? QStringLiteral("Consultar documento")
                                                       : QStringLiteral("Consultar RUC"));
    c->addWidget(m_numeroWrap);
    m_aviso->setWordWrap(true);
    c->addWidget(m_aviso);
    // The issuer's name can't be typed: with the field read-only, textEdited doesn't fire, so
    // setNombre isn't called from here and the name shown is whatever the PartyLookup holds.
    if (uso == Uso::emisor) {
        m_nombre->setReadOnly(true);
        m_nombre->setPlaceholderText(QStringLiteral("Se completa al consultar el RUC"));
    }
    m_nombreWrap = moduleMasterSheetInputDecoration(
        m_nombre, uso == Uso::emisor ? QStringLiteral("Razón social del emisor") : QStringLiteral("Razón social subcontratador"));
    c->addWidget(m_nombreWrap);

    // textEdited fires for the user's edits but not for setText, so sync() can write the number
    // back without it counting as a new edit.
    connect(m_numero, &QLineEdit::textEdited, this, [this](const QString &t) { m_parte.onNumeroEditado(t); });
    // Enter and the lookup button both start a query, but with a different argument to
    // consultar(), so the two handlers can't be merged as they are. The task runs detached; what
    // it changes comes back through PartyLookup::changed, which runs sync().
    connect(m_numero, &QLineEdit::returnPressed, this, [this] {
        if (!m_enviando)
            startDetached(m_parte.consultar(false), kGrtSeccionesTag);
    });
    connect(m_lookup, &RegisterLookupButton::clicked, this, [this] {
        if (!m_enviando)
            startDetached(m_parte.consultar(true), kGrtSeccionesTag);
    });
    connect(m_nombre, &QLineEdit::textEdited, this, [this](const QString &t) { m_parte.setNombre(t); });
    connect(&m_parte, &PartyLookup::changed, this, &GuiaGrtNumeroFields::sync);
    followKorvanTheme(m_aviso, [this] {
        const KorvanThemeData theme = KorvanTheme::of(m_aviso);
        theme.text.bodySmall.withColor(theme.scheme.onSurfaceVariant).applyTo(m_aviso);
    });
    // Has to come last, because sync() uses m_numeroWrap and m_nombreWrap, which are created
    // above.
    sync();
}

// The owning section passes the sending flag on from its own sync(). It is kept here because
// sync() also runs on PartyLookup::changed, when no section is there to supply it.
void GuiaGrtNumeroFields::setEnviando(bool enviando)
{
    m_enviando = enviando;
    sync();
}

void GuiaGrtNumeroFields::sync()
{
    guia_piezas::mostrarTexto(m_numero, m_parte.numero());
    guia_piezas::mostrarTexto(m_nombre, m_parte.nombre());
    m_numeroWrap->setErrorText(m_parte.docError().value_or(QString()));
    // A running query of either kind locks the number, so it can't change under the question being
    // asked. The name stays editable meanwhile and is locked only while sending.
    const bool buscando = m_parte.rucLoading() || m_parte.dniLoading();
    m_lookup->setLoading(buscando);
    m_lookup->setEnabled(!m_enviando);
    m_numero->setEnabled(!m_enviando && !buscando);
    m_nombre->setEnabled(!m_enviando);
    if (m_uso == Uso::pagador) {
        // The payer's document type is told by length alone: 8 characters after trimming mean a
        // DNI and anything else is labelled as a company. While a RUC such as 20123456789 is being
        // typed, the label therefore switches to the personal one at the eighth digit and back at
        // the ninth.
        const bool dni = m_parte.numero().trimmed().size() == 8;
        m_nombreWrap->setLabelText(dni ? QStringLiteral("Nombres y apellidos") : QStringLiteral("Razón social pagador"));
        const QString aviso =
            m_parte.dniLoading() ? QStringLiteral("Detectando datos…") : m_parte.dniInfo().value_or(QString());
        m_aviso->setText(aviso);
        // Both conditions are needed: a DNI message left over from an earlier query must not stay
        // visible once the number no longer has 8 characters.
        m_aviso->setVisible(dni && !aviso.isEmpty());
    } else {
        m_aviso->hide();
    }
}

// ---- "Emisión" ----

GuiaTransportistaEmisionSection::GuiaTransportistaEmisionSection(GuiaTransportistaEmisionSheetState &estado,
                                                                 QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_numeroBlock(new QWidget)
    , m_numero(new QLineEdit)
    , m_serie(new QComboBox)
    , m_sinSeries(new QWidget)
    , m_emision(new GuiaFechaField(QStringLiteral("Fecha de emisión")))
    , m_traslado(new GuiaFechaField(QStringLiteral("Fecha inicio de traslado")))
{
    auto *body = new QWidget;
    QVBoxLayout *c = guia_piezas::columna(body, 12);
    QVBoxLayout *nc = guia_piezas::columna(m_numeroBlock);
    m_numero->setReadOnly(true);
    nc->addWidget(guia_piezas::campoTexto(m_numero, QStringLiteral("Número GRT")));
    c->addWidget(m_numeroBlock);
    c->addWidget(guia_piezas::campoLista(m_serie, QStringLiteral("Serie GRT"), QStringLiteral("Sin series configuradas")));
    QVBoxLayout *sc = guia_piezas::columna(m_sinSeries);
    sc->addWidget(guia_piezas::nota(
        QStringLiteral("No hay serie GRT (V001) en la sucursal fiscal. Configurala en Empresa › Sucursales fiscales."), true));
    c->addWidget(m_sinSeries);
    auto *fechas = new QHBoxLayout;
    fechas->setSpacing(12);
    fechas->addWidget(m_emision, 1);
    fechas->addWidget(m_traslado, 1);
    c->addLayout(fechas);
    grtSeccion(this, body, "receipt_long_outlined", QStringLiteral("Emisión"));

    // activated fires when the user picks an entry, not when code moves the index, so filling the
    // list in sync() doesn't write a series into the state.
    connect(m_serie, &QComboBox::activated, this, [this](int i) {
        if (m_estado.abierto()) {
            m_estado.serie = m_serie->itemText(i);
            emit m_estado.changed();
        }
    });
    connect(m_emision, &GuiaFechaField::tocado, this, [this] { startDetached(pickFecha(false), kGrtSeccionesTag); });
    connect(m_traslado, &GuiaFechaField::tocado, this, [this] { startDetached(pickFecha(true), kGrtSeccionesTag); });
    sync();
}

void GuiaTransportistaEmisionSection::sync()
{
    const GuiaTransportistaEmisionSheetState &e = m_estado;
    // The number block appears only for a correction whose initial data carries a number. Going
    // through QVariant accepts a JSON string or a number alike; a missing key or null gives empty
    // text, which hides the block.
    const QString numeroGrt = e.esCorreccionGrt() && e.correccion().inicial
        ? e.correccion().inicial->value(QStringLiteral("numero_completo")).toVariant().toString().trimmed()
        : QString();
    m_numeroBlock->setVisible(!numeroGrt.isEmpty());
    guia_piezas::mostrarTexto(m_numero, numeroGrt);
    const QString serie = e.serie.value_or(QString());
    guia_piezas::mostrarSeries(m_serie, m_serieKey, e.series, serie);
    // A correction can't change its series, and the list is also locked while sending, while
    // loading or when there is nothing to choose from.
    m_serie->setEnabled(!e.esCorreccionGrt() && !e.enviando() && !e.cargando && !e.series.isEmpty());
    // Waits for loading to end, because the series list may be empty until then and the warning
    // would show for no reason.
    m_sinSeries->setVisible(e.series.isEmpty() && !e.cargando);
    m_emision->setFecha(e.fechaEmision);
    m_traslado->setFecha(e.fechaTraslado);
    m_emision->setInteractivo(!e.enviando() && !e.cargando);
    m_traslado->setInteractivo(!e.enviando() && !e.cargando);
}

// Opens the date picker for the issue date or the start of the transfer and waits for the answer.
// The date isn't written on return but posted to the state's queue, so the form changes in a later
// step, after the picker has answered.
QCoro::Task<void> GuiaTransportistaEmisionSection::pickFecha(bool traslado)
{
    if (m_estado.enviando() || m_estado.cargando)
        co_return;
    const QDate actual = traslado ? m_estado.fechaTraslado : m_estado.fechaEmision;
    // The selectable range is worked out from the date now in the state, read before the wait, so
    // both the picker's start value and its limits belong to the same date.
    const auto [primero, ultimo] = guiaRangoPickerFecha(actual);
    KorvanDatePickerOptions opciones;
    opciones.initial = actual;
    opciones.first = primero;
    opciones.last = ultimo;
    // The section may be destroyed while the picker is open; the guard has to exist before the
    // wait to notice that.
    const AliveGuard alive(this);
    QCoro::Task<std::optional<QDate>> eligiendo = pickKorvanDate(this, opciones);
    const std::optional<QDate> elegida = co_await std::move(eligiendo);
    // The order matters: alive is tested first, because m_estado is a member and can't be read
    // once the section is gone. A dismissed picker gives no date and leaves the state as it was.
    if (!alive || !elegida || !m_estado.abierto())
        co_return;
    // The queued callback captures the state and not the section, so it doesn't depend on this
    // widget still existing when it runs. The form may close between posting and running, which is
    // why abierto() is asked again inside.
    GuiaTransportistaEmisionSheetState *estado = &m_estado;
    m_estado.postFrameQueue().post([estado, traslado, d = *elegida] {
        if (!estado->abierto())
            return;
        (traslado ? estado->fechaTraslado : estado->fechaEmision) = d;
        emit estado->changed();
    });
}

// ---- "Documento relacionado" ----

GuiaTransportistaDocRelSection::GuiaTransportistaDocRelSection(GuiaTransportistaEmisionSheetState &estado,
                                                               QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_tipo(new FacturacionCatalogoSelector)
    , m_numero(new QLineEdit)
    , m_emisorBlock(new QWidget)
    , m_emisor(new GuiaGrtNumeroFields(estado.docRelEmisor(), GuiaGrtNumeroFields::Uso::emisor))
{
    auto *body = new QWidget;
    QVBoxLayout *c = guia_piezas::columna(body, 12);
    // The longest type's name must not widen the sheet: the closed box elides it.
    m_tipo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    c->addWidget(m_tipo);
    m_numero->setInputMethodHints(Qt::ImhUppercaseOnly);
    m_numeroWrap = guia_piezas::campoTexto(m_numero, QStringLiteral("Número del documento"));
    c->addWidget(m_numeroWrap);
    QVBoxLayout *ec = guia_piezas::columna(m_emisorBlock, 12);
    m_emisorSwitch = guia_piezas::filaSwitch(ec, QStringLiteral("El emisor del documento es el remitente"), QString());
    ec->addWidget(m_emisor);
    c->addWidget(m_emisorBlock);
    grtSeccion(this, body, "link", QStringLiteral("Documento relacionado"));

    m_tipo->setOnChanged([this](const QString &codigo) { m_estado.elegirDocRelTipo(codigo); });
    // Typed in capitals; the state keeps the text as typed.
    connect(m_numero, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QString mayus = t.toUpper();
        if (mayus != t) {
            // setText moves the cursor to the end, so its position is saved and put back. With the
            // cursor after the first letter of "f001-12", position 1, the text becomes "F001-12"
            // and the cursor returns to 1, so editing in the middle goes on undisturbed. setText
            // doesn't emit textEdited, so this handler isn't entered again.
            const int pos = m_numero->cursorPosition();
            m_numero->setText(mayus);
            m_numero->setCursorPosition(pos);
        }
        // The state is handed the capitalised text, the same that the field now shows.
        m_estado.editarDocRelNumero(mayus);
    });
    connect(m_numero, &QLineEdit::returnPressed, this, [this] { m_estado.validarDocRelNumeroEnCampo(); });
    // Lets eventFilter() see the field losing focus, so the number is validated on leaving it as
    // well as on Enter.
    m_numero->installEventFilter(this);
    connect(m_emisorSwitch, &QCheckBox::toggled, this, [this](bool v) { m_estado.setDocRelEmisorEsRemitente(v); });
    sync();
}

// Validates without consuming the event: the field must still receive its FocusOut to stop the
// cursor and finish its own handling. FocusOut also arrives when the window is deactivated, so
// validation must tolerate being repeated on unchanged text.
bool GuiaTransportistaDocRelSection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_numero && event->type() == QEvent::FocusOut)
        m_estado.validarDocRelNumeroEnCampo();
    return QWidget::eventFilter(watched, event);
}

void GuiaTransportistaDocRelSection::sync()
{
    const GuiaTransportistaEmisionSheetState &e = m_estado;
    FacturacionCatalogoSelectorInputs inputs;
    for (const GuiaCatalogoOpcion &o : GuiaGrtCatalogo::tiposDocRelacionado())
        inputs.opciones << guiaEtiquetaMotivo(o);
    inputs.seleccionado = e.docRelTipo;
    inputs.label = QStringLiteral("Tipo de documento");
    inputs.enabled = !e.enviando();
    m_tipo->setInputs(inputs);
    guia_piezas::mostrarTexto(m_numero, e.docRelNumero);
    m_numero->setPlaceholderText(GuiaGrtCatalogo::hintNumeroDocRelacionado(e.docRelTipo));
    m_numero->setEnabled(!e.enviando());
    m_numeroWrap->setErrorText(e.docRelNumeroError().value_or(QString()));
    // Two levels of visibility hang on the document type. If the type needs an issuer, the block
    // with the switch is shown; inside it, the RUC and name fields appear only when the issuer
    // isn't the shipper. Turning the switch on thus hides the fields but leaves the switch there
    // to undo it.
    const bool requiereEmisor = GuiaGrtCatalogo::docRelTipoRequiereRucEmisor(e.docRelTipo);
    m_emisorBlock->setVisible(requiereEmisor);
    guia_piezas::marcar(m_emisorSwitch, e.docRelEmisorEsRemitente, !e.enviando());
    m_emisor->setVisible(requiereEmisor && !e.docRelEmisorEsRemitente);
    m_emisor->setEnviando(e.enviando());
}

// ---- "Traslado" ----

GuiaTransportistaTrasladoSection::GuiaTransportistaTrasladoSection(GuiaTransportistaEmisionSheetState &estado,
                                                                   QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_peso(new QLineEdit)
    , m_unidad(new QComboBox)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_peso->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row->addWidget(guia_piezas::campoTexto(m_peso, QStringLiteral("Peso total")), 3);
    guia_piezas::mostrarPesoAlTerminar(m_peso);
    // Order matters: sync() selects by position, 0 for KGM and 1 for TNE, while the handler below
    // recognises tonnes by the text "TNE". A new unit needs both places changed.
    m_unidad->addItem(QStringLiteral("KGM"));
    m_unidad->addItem(QStringLiteral("TNE"));
    row->addWidget(guia_piezas::campoLista(m_unidad, QStringLiteral("Unidad")), 2);
    grtSeccion(this, body, "scale_outlined", QStringLiteral("Traslado"));

    connect(m_peso, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QString limpio = guia_piezas::soloPeso(t);
        if (limpio != t) {
            // Moves the cursor back by the number of characters removed. If "12x5" with the cursor
            // at 3 is cleaned to "125", the difference is 1 and the cursor lands at 2, where the
            // rejected character was typed. The max keeps it from going below zero when more was
            // removed than stood before the cursor.
            const int pos = std::max(0, m_peso->cursorPosition() - int(t.size() - limpio.size()));
            m_peso->setText(limpio);
            m_peso->setCursorPosition(pos);
        }
        if (m_estado.abierto())
            m_estado.peso = limpio;
        emit m_estado.changed();
    });
    connect(m_unidad, &QComboBox::activated, this, [this](int i) {
        const bool ton = m_unidad->itemText(i) == QLatin1String("TNE");
        // The unit is applied from the queue, with the state captured instead of the section and
        // abierto() asked when the callback runs, since the form may have closed by then.
        GuiaTransportistaEmisionSheetState *estado = &m_estado;
        m_estado.postFrameQueue().post([estado, ton] {
            if (!estado->abierto())
                return;
            estado->unidadPeso = ton ? GuiaTransportistaEmisionSheetState::UnidadPeso::ton
                                     : GuiaTransportistaEmisionSheetState::UnidadPeso::kg;
            emit estado->changed();
        });
    });
    sync();
}

void GuiaTransportistaTrasladoSection::sync()
{
    const GuiaTransportistaEmisionSheetState &e = m_estado;
    guia_piezas::mostrarTexto(m_peso, e.peso);
    {
        // Keeps currentIndexChanged quiet while the state is painted. The handler above uses
        // activated, which doesn't fire for changes from code in the first place.
        const QSignalBlocker blocker(m_unidad);
        m_unidad->setCurrentIndex(e.unidadPeso == GuiaTransportistaEmisionSheetState::UnidadPeso::ton ? 1 : 0);
    }
    m_peso->setEnabled(!e.enviando());
    m_unidad->setEnabled(!e.enviando());
}

// ---- "Ruta" ----

GuiaTransportistaRutaSection::GuiaTransportistaRutaSection(GuiaTransportistaEmisionSheetState &estado,
                                                           UbigeosApi &ubigeos, QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_partidaDireccion(new QLineEdit(this))
    , m_llegadaDireccion(new QLineEdit(this))
{
    // These two line edits are never shown by this section; they hold the address text and are
    // handed to the point fields as their placeController. As children of the section they live as
    // long as it does.
    m_partidaDireccion->hide();
    m_llegadaDireccion->hide();
    // Filled before textChanged is connected, so putting in the initial addresses doesn't announce
    // a change.
    m_partidaDireccion->setText(estado.partidaDireccion);
    m_llegadaDireccion->setText(estado.llegadaDireccion);
    const auto crear = [this, &ubigeos](bool partida) {
        GuiaRutaPuntoFieldOptions o;
        o.title = partida ? QStringLiteral("Punto de partida") : QStringLiteral("Punto de llegada");
        o.placeController = partida ? m_partidaDireccion : m_llegadaDireccion;
        o.value = partida ? m_estado.partidaPick : m_estado.llegadaPick;
        // The callback keeps a pointer to the state and goes to setRutaUbigeo() with the partida
        // flag, so one lambda serves both ends of the route without touching this section.
        GuiaTransportistaEmisionSheetState *e = &m_estado;
        o.onUbigeoChanged = [e, partida](const std::optional<UbigeoPick> &pick, const std::optional<QString> &codigo) {
            e->setRutaUbigeo(partida, pick, codigo);
        };
        return new GuiaRutaPuntoField(ubigeos, o);
    };
    m_partida = crear(true);
    m_llegada = crear(false);
    auto *body = new QWidget;
    QVBoxLayout *c = guia_piezas::columna(body, 16);
    c->addWidget(m_partida);
    c->addWidget(m_llegada);
    grtSeccion(this, body, "route_outlined", QStringLiteral("Ruta"));
    // textChanged is used because it also reports text set from code, which textEdited would miss.
    // The comparison breaks the loop this opens: when sync() writes the state's address into the
    // field, the text already equals the state and nothing is emitted.
    connect(m_partidaDireccion, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_estado.abierto() && t != m_estado.partidaDireccion) {
            m_estado.partidaDireccion = t;
            emit m_estado.changed();
        }
    });
    connect(m_llegadaDireccion, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_estado.abierto() && t != m_estado.llegadaDireccion) {
            m_estado.llegadaDireccion = t;
            emit m_estado.changed();
        }
    });
    sync();
}

void GuiaTransportistaRutaSection::sync()
{
    const GuiaTransportistaEmisionSheetState &e = m_estado;
    guia_piezas::mostrarTexto(m_partidaDireccion, e.partidaDireccion);
    guia_piezas::mostrarTexto(m_llegadaDireccion, e.llegadaDireccion);
    m_partida->setValue(e.partidaPick);
    m_llegada->setValue(e.llegadaPick);
    // The points are also locked while resolviendoUbigeos is set, so the user can't edit them
    // during that step; sending locks them too.
    m_partida->setFieldEnabled(!e.enviando() && !e.resolviendoUbigeos);
    m_llegada->setFieldEnabled(!e.enviando() && !e.resolviendoUbigeos);
}

// ---- "Vehículo y conductor" ----

GuiaTransportistaLogisticaBlock::GuiaTransportistaLogisticaBlock(GuiaTransportistaEmisionSheetState &estado,
                                                                 QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_barra(grtBarraFina())
    , m_errorBlock(new QWidget)
    , m_error(guia_piezas::nota(QString(), true))
    , m_reintentar(new QPushButton(QStringLiteral("Reintentar")))
{
    QVBoxLayout *c = guia_piezas::columna(this, 8);
    c->addWidget(m_barra);
    auto *er = new QHBoxLayout(m_errorBlock);
    er->setContentsMargins(0, 0, 0, 0);
    er->setSpacing(8);
    er->addWidget(m_error, 1);
    setKorvanStyleVariant(m_reintentar, KorvanStyleVariant::textButton);
    er->addWidget(m_reintentar, 0, Qt::AlignVCenter);
    c->addWidget(m_errorBlock);
    const GuiaTransportistaDependencias &d = estado.dependencias();
    // The fleet section takes its three dependencies by reference, so it is created only when all
    // of them are present. Otherwise the block keeps just the bar and the error row, and sync()
    // returns before using m_seccion.
    if (d.ejecutoras && d.vehiculos && d.conductores) {
        m_seccion = new GuiaLogisticaSection(estado.logistica, *d.ejecutoras, *d.vehiculos, *d.conductores);
        m_seccion->setOnChanged([this] { emit m_estado.changed(); });
        c->addWidget(m_seccion);
    }
    connect(m_reintentar, &QPushButton::clicked, this, [this] { m_estado.reintentarCatalogosLogistica(); });
    sync();
}

void GuiaTransportistaLogisticaBlock::sync()
{
    const GuiaTransportistaEmisionSheetState &e = m_estado;
    const std::optional<QString> error = e.errorCatalogosLogistica();
    // The bar stands for a load under way: requested, not yet filled in and not failed. An error
    // replaces it with the message and the retry button, so the two aren't shown together.
    m_barra->setVisible(e.logisticaCatalogosSolicitados && !e.logisticaHidratada && !error);
    m_errorBlock->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    m_reintentar->setEnabled(!e.enviando());
    if (!m_seccion)
        return;
    m_seccion->setSectionEnabled(!e.enviando());
    // Laid out anew when the fleet was filled, so typing elsewhere keeps the focus here.
    if (e.logisticaHidratada && !m_hidratadaVista)
        m_seccion->refresh();
    // Remembers the last value seen so that refresh() runs only on the step from false to true.
    // For the sequence false, true, true, false, true it runs at the second and the fifth call. It
    // must be updated after the test above, or the step would never be seen.
    m_hidratadaVista = e.logisticaHidratada;
}

// ---- "Indicadores SUNAT" ----

GuiaTransportistaIndicadoresSection::GuiaTransportistaIndicadoresSection(GuiaTransportistaEmisionSheetState &estado,
                                                                         QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_subBlock(new QWidget)
    , m_sub(new GuiaGrtNumeroFields(estado.subcontratador(), GuiaGrtNumeroFields::Uso::subcontratador))
    , m_pagador(new QComboBox)
    , m_pagadorFields(new GuiaGrtNumeroFields(estado.pagador(), GuiaGrtNumeroFields::Uso::pagador))
{
    auto *body = new QWidget;
    QVBoxLayout *c = guia_piezas::columna(body, 8);
    c->addWidget(guia_piezas::nota(QStringLiteral("Opcionales. Decláralos solo si aplican al envío.")));
    m_subSwitch = guia_piezas::filaSwitch(c, QStringLiteral("Transporte subcontratado"),
                                          QStringLiteral("Indica si subcontratas a otro transportista"));
    QVBoxLayout *sc = guia_piezas::columna(m_subBlock, 12);
    sc->addWidget(m_sub);
    // The order has to match the values of PagadorFlete, because sync() uses the enum's number as
    // the index. The user's choice goes the other way by the item's text data, so reordering the
    // entries would break the display but not the choice.
    m_pagador->addItem(QStringLiteral("Remitente"), QStringLiteral("remitente"));
    m_pagador->addItem(QStringLiteral("Subcontratador"), QStringLiteral("subcontratador"));
    m_pagador->addItem(QStringLiteral("Tercero"), QStringLiteral("tercero"));
    sc->addWidget(guia_piezas::campoLista(m_pagador, QStringLiteral("Pagador del flete")));
    sc->addWidget(guia_piezas::nota(QStringLiteral("Quién asume el costo del transporte subcontratado.")));
    sc->addWidget(m_pagadorFields);
    c->addWidget(m_subBlock);
    m_transbordo = guia_piezas::filaSwitch(c, QStringLiteral("Transbordo programado"), QString());
    grtSeccion(this, body, "fact_check_outlined", QStringLiteral("Indicadores SUNAT"));

    connect(m_subSwitch, &QCheckBox::toggled, this, [this](bool v) { m_estado.setSubcontratado(v); });
    connect(m_transbordo, &QCheckBox::toggled, this, [this](bool v) {
        if (m_estado.abierto()) {
            m_estado.indicadorTransbordo = v;
            emit m_estado.changed();
        }
    });
    connect(m_pagador, &QComboBox::activated, this, [this](int i) {
        // The value is read now and copied into the callback, which runs later from the queue and
        // touches neither the combo box nor the section.
        const QString valor = m_pagador->itemData(i).toString();
        GuiaTransportistaEmisionSheetState *estado = &m_estado;
        m_estado.postFrameQueue().post([estado, valor] { estado->elegirPagadorFlete(valor); });
    });
    sync();
}

void GuiaTransportistaIndicadoresSection::sync()
{
    const GuiaTransportistaEmisionSheetState &e = m_estado;
    guia_piezas::marcar(m_subSwitch, e.subcontratado, !e.enviando());
    guia_piezas::marcar(m_transbordo, e.indicadorTransbordo, !e.enviando());
    m_subBlock->setVisible(e.subcontratado);
    m_sub->setEnviando(e.enviando());
    {
        const QSignalBlocker blocker(m_pagador);
        m_pagador->setCurrentIndex(int(e.pagadorFleteTipo));
    }
    m_pagador->setEnabled(!e.enviando());
    // These fields sit inside m_subBlock, so they are seen only when the transport is
    // subcontracted and the payer is a third party. With subcontracting off, the hidden block
    // hides them whatever the payer type says.
    m_pagadorFields->setVisible(e.pagadorFleteTipo == GuiaTransportistaEmisionSheetState::PagadorFlete::tercero);
    m_pagadorFields->setEnviando(e.enviando());
}

// ---- "Observaciones" ----

GuiaTransportistaObservacionesSection::GuiaTransportistaObservacionesSection(
    GuiaTransportistaEmisionSheetState &estado, QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_texto(new QPlainTextEdit)
{
    auto *body = new QWidget;
    QVBoxLayout *c = guia_piezas::columna(body, 6);
    auto *label = new QLabel(QStringLiteral("Observaciones (opcional)"));
    followKorvanTheme(label, [label] { KorvanTheme::moduleCompactFieldLabelStyle(label, 600).applyTo(label); });
    c->addWidget(label);
    // Set before the connection below, so the initial text isn't written back as an edit.
    m_texto->setPlainText(estado.observacion);
    // Room for three lines plus 24 px for margins and frame; with a line spacing of 16 px that
    // makes 72 px. The height is fixed, so longer notes scroll.
    m_texto->setFixedHeight(m_texto->fontMetrics().lineSpacing() * 3 + 24);
    c->addWidget(m_texto);
    grtSeccion(this, body, "notes_outlined", QStringLiteral("Observaciones"));
    // Notes go into the state without emitting changed, so typing here doesn't set off a repaint
    // of the form. Code that needs to react to the notes can't wait for that signal and has to
    // read observacion when it needs it.
    connect(m_texto, &QPlainTextEdit::textChanged, this, [this] {
        if (m_estado.abierto())
            m_estado.observacion = m_texto->toPlainText();
    });
    sync();
}

void GuiaTransportistaObservacionesSection::sync()
{
    guia_piezas::mostrarTexto(m_texto, m_estado.observacion);
    m_texto->setEnabled(!m_estado.enviando());
}
