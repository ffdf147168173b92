/*
 * Builds and drives the sheet that records a collection for one or more services. Input from the
 * widgets is written into the state held by a control object, and refrescar() copies that state
 * back into the widgets, so the two meet in one place. A stacked widget switches between the
 * detraction question, the full form and the read-only view. Save, confirm and exception go
 * through ejecutar(), which validates, waits for the control and reports the outcome. The
 * coroutine methods that wait check an AliveGuard before using the sheet again, and signals tell
 * the surrounding dialog when to close.
 */
#include "features/modules/finanzas/ui/registrar_cobro_sheet.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/time/clock.h"
#include "core/errors/exception_text.h"
#include "core/io/save_file.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ui/finanzas_adjunto_field.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/general/media/ui/adjunto_image_crop_dialog.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/modules/finanzas/forms/cobro_voucher_archivo.h"
#include "features/finance/ui/excepcion_sheet.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/economicos/ui/selector_economico_widget.h"
#include "features/modules/finanzas/cobros_controller.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/ui/cobro_detraccion_section.h"
#include "features/modules/finanzas/ui/finanzas_instrumento_empty_banner.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/combo_items.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/sheet_flow.h"
#include "widgets/sheet_layout_parts.h"

#include <QButtonGroup>
#include <QEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace registrar_cobro_ui {

const QString kTag = QStringLiteral("registrar-cobro");

// Text roles that etiqueta() turns into a size, weight and colour. titulo and stat share a size;
// stat is heavier and uses the primary colour.
enum class Rol { titulo, cuerpo, tenue, primario, stat };

// The style is set inside the theme callback and not once at creation, so a label keeps up with a
// theme change without its page being rebuilt. Wrapping is on by default; a caller that needs a
// single line has to switch it off.
QLabel *etiqueta(const QString &text, Rol rol, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    followKorvanTheme(label, [label, rol] {
        const KorvanThemeData t = KorvanTheme::of(label);
        switch (rol) {
        case Rol::titulo:
            t.text.titleMedium.withWeight(700).withColor(t.scheme.onSurface).applyTo(label);
            break;
        case Rol::cuerpo:
            t.text.bodyMedium.withColor(t.scheme.onSurface).applyTo(label);
            break;
        case Rol::tenue:
            t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(label);
            break;
        case Rol::primario:
            t.text.bodySmall.withWeight(600).withColor(t.scheme.primary).applyTo(label);
            break;
        case Rol::stat:
            t.text.titleMedium.withWeight(800).withColor(t.scheme.primary).applyTo(label);
            break;
        }
    });
    return label;
}

// One segment of a row. The id is the key handed to the state and the end of the button's object
// name; it is read as Latin-1 while the texts are read as UTF-8, so accents belong in the texts.
// ajustarEtiquetas() swaps label for corto when a method's segment is too narrow.
struct Opcion
{
    const char *id;
    const char *label;
    const char *icon;
    const char *corto;
};

// The order here is the order on screen. construirOperacion() names the same ids again to round
// the ends of the row, so an added or moved method has to be changed there too.
constexpr Opcion kMetodos[] = {
    {"transferencia", "Transferencia", "account_balance_rounded", "Transf."},
    {"deposito", "Depósito", "savings_rounded", "Depósito"},
    {"efectivo", "Efectivo", "payments_rounded", "Efectivo"},
};

// Buttons are made for all of these, and refrescar() hides those the state does not offer.
// construirDetalles() repeats the ids when it rounds the ends of the row.
constexpr Opcion kTipos[] = {
    {"pago_total", "Pago total", "payments_rounded", "Pago total"},
    {"adelanto", "Adelanto", "schedule_rounded", "Adelanto"},
    {"otros", "Otros", "category_rounded", "Otros"},
};

QPushButton *segmento(const QString &label, QWidget *parent)
{
    auto *b = new QPushButton(label, parent);
    b->setCheckable(true);
    // Ignoring the text's natural width lets the equal stretch factors give the segments of a row
    // the same width. The price is that a long label may not fit, which ajustarEtiquetas() deals
    // with for the method row.
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setKorvanStyleVariant(b, KorvanStyleVariant::segment);
    return b;
}

// Rounded ends on the first and last segment of a row.
void posiciones(const QList<QAbstractButton *> &fila)
{
    // The single-button case is tested before the index, since button 0 would otherwise count as
    // "first" and keep a square right end. Two buttons give first and last; three give first,
    // middle and last.
    for (int i = 0; i < fila.size(); ++i)
        setKorvanSegmentPosition(fila.at(i), fila.size() == 1 ? "only" : i == 0 ? "first" : i + 1 == fila.size() ? "last" : "middle");
}

QString monto(Decimal d, const QString &moneda)
{
    return formatAppCurrency(d, moneda);
}

// Threshold used by refrescarCabecera() for both the total and the collected amount. The
// comparison is strict, so an amount exactly equal to it is still shown as undefined or as a dash.
const Decimal kConTotal = Decimal::fromUnits(200);

} // namespace registrar_cobro_ui

using namespace registrar_cobro_ui;

// Collects raw pointers to objects reached through the providers, so the providers, and permisos
// if given, must outlive each sheet that works with the result.
RegistrarCobroEscrituras registrarCobroEscriturasDesde(ModulesProviders &providers, const PermissionsNotifier *permisos)
{
    RegistrarCobroEscrituras w;
    w.deps.controller = &providers.get<CobrosController>();
    w.deps.periodo = &providers.get<FinanzasPeriodoStore>();
    w.deps.economicos = &providers.get<EconomicosRepository>();
    w.deps.permisos = permisos;
    w.cobros = &providers.get<CobrosRepository>();
    // Read through the controller, so this line has to follow the one that sets it.
    w.deps.empresa = &w.deps.controller->cuentasEmpresa();
    return w;
}

RegistrarCobroSheet::RegistrarCobroSheet(RegistrarCobroEscrituras escrituras, RegistrarCobroSheetParams params,
                                         QWidget *parent)
    : QWidget(parent)
    , m_control(std::make_unique<RegistrarCobroSheetControl>(escrituras, std::move(params),
                                                             appClock().nowUtc().toLocalTime()))
    , m_w(escrituras)
{
    setObjectName(QStringLiteral("registrarCobroSheet"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_cuerpo = new QStackedWidget(this);
    col->addWidget(m_cuerpo, 1);
    // The page builders read m_control->state(), so the control is created in the initializer
    // list, before any of them runs. They leave many texts and visibilities blank; the first
    // refrescar() further down fills them in.
    m_paso = construirPaso(m_cuerpo);
    m_cuerpo->addWidget(FinanzasSheetTheme::wrapFormScope(this, m_paso));
    m_form = construirFormulario(m_cuerpo);
    m_cuerpo->addWidget(FinanzasSheetTheme::wrapFormScope(this, m_form));
    // The read-only page exists only when the state is read-only at construction. refrescar()
    // takes a non-null m_vista as the sign to show it, so creating it in other cases would hide
    // the form.
    if (m_control->state().soloLectura()) {
        m_vista = construirVista(m_cuerpo);
        m_cuerpo->addWidget(FinanzasSheetTheme::wrapFormScope(this, m_vista));
    }

    RegistrarCobroSheetControl *c = m_control.get();
    // The control reaches the user through the callbacks set here: this question for a high petty
    // cash amount, the first-page thumbnail of a PDF and the choice of an exception reason. They
    // have to be in place before arrancar() or any footer action runs.
    c->setPreguntaMontoAlto([this](QString mensaje) -> QCoro::Task<bool> {
        GlassPanelPregunta p;
        p.objectName = QStringLiteral("cobroMontoAlto");
        p.icon = QStringLiteral("warning_amber_rounded");
        p.title = QStringLiteral("Monto elevado para caja chica");
        p.text = mensaje;
        p.confirmLabel = QStringLiteral("Confirmar de todas formas");
        return glassPanelPreguntar(this, p);
    });
    c->setMiniaturaDePdf([](QByteArray pdf) { return finanzasPdfBytesToFirstPageThumbPng(std::move(pdf)); });
    c->setElegirMotivo([this](bool exceso) {
        return ExcepcionSheet::show(this, ExcepcionSheetContexto::cobros, exceso);
    });
    // A change inside the control redraws the whole sheet. The direct call after it does the first
    // fill, which no signal has asked for yet.
    connect(c, &RegistrarCobroSheetControl::changed, this, &RegistrarCobroSheet::refrescar);
    refrescar();
    // Starting from the event loop lets the constructor finish and gives the opener time to
    // connect cerrado and guardado before loading begins. With this as context, the timer does
    // nothing if the sheet is destroyed first.
    QTimer::singleShot(0, this, [this] { startDetached(arrancar(), kTag); });
}

RegistrarCobroSheet::~RegistrarCobroSheet() = default;

QCoro::Task<void> RegistrarCobroSheet::arrancar()
{
    const AliveGuard alive(this);
    QCoro::Task<void> arrancando = m_control->arrancar();
    co_await std::move(arrancando);
    // The sheet can be closed while the control is loading, and its members are then gone, so
    // nothing below may run.
    if (!alive)
        co_return;
    refrescar();
}

// --- Detraction first step ---

QWidget *RegistrarCobroSheet::construirPaso(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("cobroPasoDetraccion"));
    const RegistrarCobroSheetState &st = m_control->state();
    // Without a detraction to decide the page stays empty. It is still returned and added to the
    // stack, so m_paso is a valid page in every case.
    const std::optional<ServicioPendiente> s = st.servicioDetraccion();
    if (!s)
        return page;
    QVBoxLayout *col = scrollingColumn(page);
    col->setContentsMargins(24, 12, 24, 28);
    col->setSpacing(16);
    QLabel *cabecera = etiqueta(s->clienteLabel() + QStringLiteral(" · Detracción ") + monto(s->montoDetraccion, s->moneda),
                                Rol::tenue, page);
    cabecera->setObjectName(QStringLiteral("cobroPasoCabecera"));
    col->addWidget(cabecera);
    auto *seccion = new QWidget(page);
    auto *sc = new QVBoxLayout(seccion);
    sc->setContentsMargins(4, 0, 4, 0);
    CobroDetraccionSection::Params p;
    p.servicio = *s;
    p.mode = CobroDetraccionSectionMode::pasoInicial;
    RegistrarCobroSheetControl *c = m_control.get();
    // The section makes its decision through the control and reports back to the sheet. These two
    // callbacks run and re-check the decision; the ones below write the result into the state and
    // redraw.
    p.resolver = [c](QString modo) { return c->resolverDetraccion(std::move(modo)); };
    p.comprobar = [c] { return c->comprobarDecision(); };
    p.onEleccionCompleta = [this](QString modo, DetraccionResolverResult r, ServicioPendiente actualizado) {
        return onDetraccionEleccionCompleta(std::move(modo), std::move(r), std::move(actualizado));
    };
    // The service is updated in the state before the redraw, since refrescar() reads the state
    // alone and would otherwise show the old amounts.
    p.onServicioActualizado = [this](const ServicioPendiente &x) {
        m_control->state().onServicioDetraccionActualizado(x);
        refrescar();
    };
    p.onPendienteRecalculado = [this] {
        m_control->state().onPendienteRecalculado();
        refrescar();
    };
    m_seccionPaso = new CobroDetraccionSection(std::move(p), seccion);
    sc->addWidget(m_seccionPaso);
    col->addWidget(FinanzasSheetTheme::groupedSection(page, seccion, QStringLiteral("account_balance_rounded"),
                                                      QStringLiteral("¿Quién asume la detracción?")));
    col->addStretch(1);
    return page;
}

QCoro::Task<void> RegistrarCobroSheet::onDetraccionEleccionCompleta(QString modo, DetraccionResolverResult,
                                                                   ServicioPendiente actualizado)
{
    // The state alone decides what follows, from the chosen mode and the updated service; the
    // section's result is not used. An outcome other than the two handled below leaves the current
    // page as it is.
    const RegistrarCobroTrasDecision t = m_control->state().onDetraccionEleccionCompleta(modo, actualizado);
    if (t == RegistrarCobroTrasDecision::cerrar) {
        // The reload is detached because cerrado, emitted next, closes the dialog. Waiting for the
        // list here would keep the sheet open until it had arrived.
        if (m_w.deps.controller)
            startDetached(m_w.deps.controller->loadPendientes(), kTag);
        emit cerrado();
    } else if (t == RegistrarCobroTrasDecision::mostrarFormulario) {
        refrescar();
    }
    co_return;
}

// --- Full form ---

QWidget *RegistrarCobroSheet::construirFormulario(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("cobroFormulario"));
    QVBoxLayout *col = scrollingColumn(page);
    col->setContentsMargins(24, 8, 24, 20);
    col->setSpacing(24);
    // The read-only sheet has its own title and builds its own footer in construirVista(). A
    // second footer here would overwrite members such as m_avisoPie and m_comprobar, and
    // refrescarPie() would then update only one of the two.
    if (!m_control->state().soloLectura())
        col->addWidget(construirCabecera(page));
    col->addWidget(FinanzasSheetTheme::groupedSection(page, construirOperacion(page),
                                                      QStringLiteral("account_balance_wallet"),
                                                      QStringLiteral("Operación")));
    // With no repository there is no selector. m_economico then stays null and ejecutar() treats
    // the classification as valid, so the form can still be submitted.
    if (m_w.deps.economicos) {
        SelectorEconomicoInputs in;
        in.origen = QStringLiteral("operativo");
        in.subtipo = QStringLiteral("servicio");
        in.initialValue = m_control->state().economicoSeleccionado();
        in.readOnly = m_control->state().soloLectura();
        in.readOnlyValue = in.initialValue;
        in.required = true;
        in.label = QStringLiteral("Tipo de servicio");
        // The footer is enough here: the selector already shows the new choice, while the choice
        // can change which buttons are allowed.
        in.onChanged = [this](const std::optional<EconomicoItem> &e) {
            m_control->state().setEconomicoSeleccionado(e);
            refrescarPie();
        };
        m_economico = new SelectorEconomicoWidget(*m_w.deps.economicos, in, page);
        col->addWidget(FinanzasSheetTheme::groupedSection(page, m_economico, QStringLiteral("category"),
                                                          QStringLiteral("Clasificación económica")));
    }
    col->addWidget(FinanzasSheetTheme::groupedSection(page, construirDetalles(page), QStringLiteral("receipt"),
                                                      QStringLiteral("Detalles del cobro")));
    if (!m_control->state().soloLectura())
        col->addWidget(construirPie(page));
    col->addStretch(1);
    return page;
}

// Creates the card with empty labels that refrescarCabecera() fills from the state. The same two
// figures serve one service or several, with captions set at that point.
QWidget *RegistrarCobroSheet::construirCabecera(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("cobroCabecera"));
    followKorvanTheme(card, [card] {
        const KorvanThemeData t = KorvanTheme::of(card);
        // The alpha values are out of 255: 0x14 is 20, about 8 %, and 0x33 is 51, which is 20 %.
        // The colours are written as HexArgb below because the plain form of name() would drop the
        // alpha and paint the card solid.
        QColor fondo = t.scheme.primary;
        fondo.setAlpha(0x14);
        QColor borde = t.scheme.primary;
        borde.setAlpha(0x33);
        card->setStyleSheet(QStringLiteral("QFrame#cobroCabecera { background: %1; border: 1px solid %2; "
                                           "border-radius: 14px; }")
                                .arg(fondo.name(QColor::HexArgb), borde.name(QColor::HexArgb)));
    });
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(8);
    m_cabeceraTitulo = etiqueta(QString(), Rol::titulo, card);
    m_cabeceraTitulo->setObjectName(QStringLiteral("cobroCabeceraTitulo"));
    col->addWidget(m_cabeceraTitulo);
    m_cabeceraLineas = etiqueta(QString(), Rol::tenue, card);
    col->addWidget(m_cabeceraLineas);
    auto *stats = new QHBoxLayout;
    stats->setSpacing(16);
    auto *s1 = new QVBoxLayout;
    m_stat1Label = etiqueta(QString(), Rol::tenue, card);
    m_stat1 = etiqueta(QString(), Rol::stat, card);
    m_stat1->setObjectName(QStringLiteral("cobroStat1"));
    s1->addWidget(m_stat1Label);
    s1->addWidget(m_stat1);
    stats->addLayout(s1, 1);
    m_separador = new QFrame(card);
    m_separador->setFrameShape(QFrame::VLine);
    m_separador->setFixedSize(1, 30);
    stats->addWidget(m_separador);
    auto *s2 = new QVBoxLayout;
    m_stat2Label = etiqueta(QString(), Rol::tenue, card);
    m_stat2 = etiqueta(QString(), Rol::titulo, card);
    m_stat2->setObjectName(QStringLiteral("cobroStat2"));
    s2->addWidget(m_stat2Label);
    s2->addWidget(m_stat2);
    stats->addLayout(s2, 1);
    col->addLayout(stats);
    return card;
}

// Creates the controls for every payment method once, in one column. Nothing is built or removed
// when the method changes, apart from the platform row: refrescarMetodos() and refrescarCuenta()
// show the group that applies and hide the others.
QWidget *RegistrarCobroSheet::construirOperacion(QWidget *parent)
{
    const RegistrarCobroSheetState &st = m_control->state();
    auto *op = new QWidget(parent);
    auto *col = new QVBoxLayout(op);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    KorvanNumberFieldOptions opciones;
    opciones.label = st.etiquetaMonto();
    opciones.rule = RegistrarCobroSheetState::reglaMonto();
    // The prefix comes from the first service, so the parameters must hold at least one; first()
    // on an empty list is not allowed.
    opciones.prefixText = formatCurrencyPrefix(st.params().servicios.first().moneda);
    m_monto = new KorvanMoneyField(opciones, op);
    m_monto->setObjectName(QStringLiteral("cobroMonto"));
    m_monto->edit()->setAlignment(Qt::AlignCenter);
    // The amount stands out: large, bold, in the primary colour.
    setKorvanStyleVariant(m_monto->edit(), KorvanStyleVariant::amountField);
    m_monto->edit()->setText(st.montoTexto());
    m_monto->edit()->setReadOnly(st.montoSoloLectura());
    // textEdited fires for typing but not for setText(), so refrescar() can write the field
    // without the text coming back as input. Only the footer is updated here, which leaves the
    // cursor and a half-typed amount alone.
    connect(m_monto->edit(), &QLineEdit::textEdited, this, [this](const QString &t) {
        m_control->state().setMontoTexto(t);
        refrescarPie();
    });
    col->addWidget(m_monto);
    col->addSpacing(20);

    auto *metodos = new QWidget(op);
    auto *fila = new QHBoxLayout(metodos);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    // A button group is exclusive by default, so checking one method unchecks the previous one.
    auto *grupo = new QButtonGroup(this);
    for (const Opcion &m : kMetodos) {
        const QString id = QString::fromLatin1(m.id);
        QPushButton *b = segmento(QString::fromUtf8(m.label), metodos);
        b->setObjectName(QStringLiteral("cobroMetodo_") + id);
        grupo->addButton(b);
        fila->addWidget(b, 1);
        m_metodos.insert(id, b);
        // The segment's width is known only after layout and changes with the window. The filter
        // passes its resize events to eventFilter(), which chooses the long or the short label
        // again.
        b->installEventFilter(this);
        // The state is told first and the sheet is redrawn from it, so the account, wallet and
        // banner parts below follow the new method in the same pass.
        connect(b, &QPushButton::clicked, this, [this, id] {
            m_control->state().elegirMetodo(id);
            refrescar();
        });
    }
    // The buttons are looked up by id because the map does not keep the order of the row, and the
    // order decides which ends are rounded.
    posiciones({m_metodos.value("transferencia"), m_metodos.value("deposito"), m_metodos.value("efectivo")});
    col->addWidget(metodos);

    m_cargandoBilleteras = etiqueta(QStringLiteral("Cargando billeteras…"), Rol::tenue, op);
    col->addSpacing(10);
    col->addWidget(m_cargandoBilleteras);
    // Empty holder for the platform row. The row depends on the wallets, which may load later, so
    // refrescarMetodos() builds it here and replaces it when the platforms change.
    auto *host = new QWidget(op);
    m_billeterasHost = new QVBoxLayout(host);
    m_billeterasHost->setContentsMargins(0, 0, 0, 0);
    col->addWidget(host);

    m_sinBilleteras = new QWidget(op);
    auto *sin = new QHBoxLayout(m_sinBilleteras);
    sin->setContentsMargins(0, 0, 0, 0);
    sin->addWidget(etiqueta(QStringLiteral("Sin billeteras digitales configuradas"), Rol::tenue, m_sinBilleteras), 1);
    auto *configurar = new QPushButton(QStringLiteral("Configurar"), m_sinBilleteras);
    setKorvanStyleVariant(configurar, KorvanStyleVariant::textButton);
    connect(configurar, &QPushButton::clicked, this,
            [] { ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::billeteras); });
    sin->addWidget(configurar);
    col->addWidget(m_sinBilleteras);

    m_medioDigital = etiqueta(QString(), Rol::primario, op);
    m_medioDigital->setObjectName(QStringLiteral("cobroMedioDigital"));
    col->addSpacing(8);
    col->addWidget(m_medioDigital);
    col->addSpacing(16);

    m_cuentaBox = new QComboBox(op);
    m_cuentaBox->setObjectName(QStringLiteral("cobroCuenta"));
    m_cuentaBox->installEventFilter(this);
    m_cuentaField = moduleMasterSheetDropdownDecoration(m_cuentaBox, QStringLiteral("Cuenta bancaria"),
                                                        QStringLiteral("account_balance"));
    // activated comes from a user's choice and not from filling the box, so refrescarCuenta() can
    // reload the entries without changing the state. The id is read from the entry itself, because
    // the position depends on which accounts are allowed; an entry without an id counts as 0.
    connect(m_cuentaBox, qOverload<int>(&QComboBox::activated), this, [this](int) {
        m_control->state().elegirInstrumento(comboId(m_cuentaBox).value_or(0));
        refrescar();
    });
    col->addWidget(m_cuentaField);
    m_billeteraBox = new QComboBox(op);
    m_billeteraBox->setObjectName(QStringLiteral("cobroBilletera"));
    m_billeteraField = moduleMasterSheetDropdownDecoration(m_billeteraBox, QStringLiteral("Billetera"),
                                                           QStringLiteral("account_balance_wallet"));
    connect(m_billeteraBox, qOverload<int>(&QComboBox::activated), this, [this](int) {
        m_control->state().elegirBilletera(comboId(m_billeteraBox).value_or(0));
        refrescar();
    });
    col->addWidget(m_billeteraField);
    col->addSpacing(12);
    m_cuentaVinculada = etiqueta(QString(), Rol::cuerpo, op);
    m_cuentaVinculada->setObjectName(QStringLiteral("cobroCuentaVinculada"));
    col->addWidget(m_cuentaVinculada);
    // Three banners for three empty cases, of which refrescarCuenta() shows at most one. The two
    // account banners lead to the same section of the company screen and differ in their text.
    m_bannerCuentas = new FinanzasInstrumentoEmptyBanner(QStringLiteral("No hay cuentas bancarias activas."),
                                                         EmpresaFinanzasAnchor::cuentasBancarias,
                                                         QStringLiteral("Ir a configurar"), op);
    m_bannerCaja = new FinanzasInstrumentoEmptyBanner(QStringLiteral("No hay cuentas de caja chica configuradas."),
                                                      EmpresaFinanzasAnchor::cuentasBancarias,
                                                      QStringLiteral("Ir a configurar"), op);
    // The message is empty for now because it names the chosen platform, which refrescarCuenta()
    // writes on each pass.
    m_bannerBilletera = new FinanzasInstrumentoEmptyBanner(QString(), EmpresaFinanzasAnchor::billeteras,
                                                           QStringLiteral("Ir a configurar"), op);
    col->addWidget(m_bannerCuentas);
    col->addWidget(m_bannerCaja);
    col->addWidget(m_bannerBilletera);
    return op;
}

QWidget *RegistrarCobroSheet::construirDetalles(QWidget *parent)
{
    auto *det = new QWidget(parent);
    auto *col = new QVBoxLayout(det);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *tipos = new QWidget(det);
    auto *fila = new QHBoxLayout(tipos);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    auto *grupo = new QButtonGroup(this);
    for (const Opcion &t : kTipos) {
        const QString id = QString::fromLatin1(t.id);
        QPushButton *b = segmento(QString::fromUtf8(t.label), tipos);
        b->setObjectName(QStringLiteral("cobroTipo_") + id);
        grupo->addButton(b);
        fila->addWidget(b, 1);
        m_tipos.insert(id, b);
        connect(b, &QPushButton::clicked, this, [this, id] {
            m_control->state().elegirTipoCobro(id);
            refrescar();
        });
    }
    col->addWidget(tipos);
    const std::optional<ServicioPendiente> s = m_control->state().servicioDetraccion();
    // Without a total there is no full payment to offer, so the row starts at "adelanto" and that
    // button gets the rounded left end. This has to agree with what tiposCobroVisibles() returns,
    // since a hidden button would otherwise carry the rounded end.
    if (m_control->state().esFlujoAdelantoSinTotal())
        posiciones({m_tipos.value("adelanto"), m_tipos.value("otros")});
    else
        posiciones({m_tipos.value("pago_total"), m_tipos.value("adelanto"), m_tipos.value("otros")});
    // Made only for a service with a detraction, and without callbacks, so here it shows the
    // status and does not decide. m_seccionInline stays null in other cases, which refrescar()
    // checks.
    if (s) {
        CobroDetraccionSection::Params p;
        p.servicio = *s;
        p.mode = CobroDetraccionSectionMode::inline_;
        m_seccionInline = new CobroDetraccionSection(std::move(p), det);
        col->addSpacing(16);
        col->addWidget(m_seccionInline);
    }
    col->addSpacing(24);
    m_fecha = new QLineEdit(det);
    m_fecha->setObjectName(QStringLiteral("cobroFecha"));
    // Typing is off so that the date can come only from the picker, which keeps it inside the
    // permitted range. The event filter below turns a click on the field into elegirFecha().
    m_fecha->setReadOnly(true);
    m_fecha->setCursor(Qt::PointingHandCursor);
    m_fecha->installEventFilter(this);
    col->addWidget(moduleMasterSheetInputDecoration(m_fecha, QStringLiteral("Fecha del cobro")));
    col->addSpacing(16);
    m_referencia = new QLineEdit(det);
    m_referencia->setObjectName(QStringLiteral("cobroReferencia"));
    m_referencia->setMaxLength(200);
    m_referencia->setText(m_control->state().referencia());
    // No redraw follows, since the form has no other widget that depends on the reference.
    connect(m_referencia, &QLineEdit::textEdited, this,
            [this](const QString &t) { m_control->state().setReferencia(t); });
    col->addWidget(moduleMasterSheetInputDecoration(m_referencia, QStringLiteral("Referencia (opcional)")));
    col->addSpacing(16);
    // Starts with an empty configuration; refrescarVoucher() supplies the real one, callbacks
    // included, on the first refresh.
    m_voucherField = new FinanzasAdjuntoField(FinanzasAdjuntoFieldConfig{}, det);
    m_voucherField->setObjectName(QStringLiteral("cobroVoucher"));
    col->addWidget(m_voucherField);
    return det;
}

// Used by the form and by the read-only view, once per sheet. The notice and the button that
// checks again are made for both; what comes below them depends on whether the sheet can still be
// edited.
QWidget *RegistrarCobroSheet::construirPie(QWidget *parent)
{
    auto *pie = new QWidget(parent);
    pie->setObjectName(QStringLiteral("cobroPie"));
    auto *col = new QVBoxLayout(pie);
    col->setContentsMargins(0, 8, 0, 20);
    col->setSpacing(8);
    m_avisoPie = etiqueta(QString(), Rol::primario, pie);
    m_avisoPie->setObjectName(QStringLiteral("cobroAvisoPie"));
    col->addWidget(m_avisoPie);
    m_comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"), pie);
    m_comprobar->setObjectName(QStringLiteral("cobroComprobar"));
    setKorvanStyleVariant(m_comprobar, KorvanStyleVariant::textButton);
    connect(m_comprobar, &QPushButton::clicked, this, [this] { startDetached(comprobarDeNuevo(), kTag); });
    col->addWidget(m_comprobar, 0, Qt::AlignRight);
    const RegistrarCobroSheetState &st = m_control->state();
    // Leaving here means that m_pie and m_pieExcepcion stay null on a read-only sheet.
    // refrescarPie() skips null footers for this reason.
    if (st.soloLectura()) {
        m_cerrar = new QPushButton(QStringLiteral("Cerrar"), pie);
        m_cerrar->setObjectName(QStringLiteral("cobroCerrar"));
        applySheetFooterPlainTextButtonStyle(m_cerrar);
        connect(m_cerrar, &QPushButton::clicked, this, &RegistrarCobroSheet::cerrado);
        col->addWidget(m_cerrar, 0, Qt::AlignHCenter);
        return pie;
    }
    // Shared by both footers. While work is in progress the click is ignored, so the sheet is not
    // closed under a save whose outcome is still unknown.
    const auto cancelar = [this] {
        if (!ocupado())
            emit cerrado();
    };
    m_pie = FinanzasSheetTheme::registroSheetActionFooter(
        pie, false, false, st.enEdicionBorrador(), cancelar, [this] { startDetached(confirmar(), kTag); },
        [this] { startDetached(guardar(), kTag); }, false);
    m_pie->setObjectName(QStringLiteral("cobroPieRegistro"));
    col->addWidget(m_pie);
    // The second footer is made only for a draft opened in the cobrado context. Both then exist
    // side by side, and refrescarPie() shows one and hides the other according to
    // muestraExcepcion.
    if (st.enEdicionBorrador() && st.params().contexto == RegistrarCobroSheetContexto::cobrado) {
        // "Aplicar excepción" in the confirm button's place while the mismatch waits for it.
        FinanzasRegistroFooterOptions opciones;
        m_excepcion = FinanzasSheetTheme::registroSheetExcepcionColumn(
            pie, false, false, [this] { startDetached(aplicarExcepcion(), kTag); });
        m_excepcion->setObjectName(QStringLiteral("cobroExcepcion"));
        opciones.columnaConfirmarOverride = m_excepcion;
        // The confirm callback is left empty because the exception column takes that button's
        // place; cancel and save behave as in the normal footer.
        m_pieExcepcion = FinanzasSheetTheme::registroSheetActionFooter(
            pie, false, false, true, cancelar, {}, [this] { startDetached(guardar(), kTag); }, false, opciones);
        m_pieExcepcion->setObjectName(QStringLiteral("cobroPieExcepcion"));
        col->addWidget(m_pieExcepcion);
    }
    return pie;
}

// --- Following the state ---

void RegistrarCobroSheet::refrescar()
{
    // One pass from the state to the widgets, meant to be repeated freely: handlers change the
    // state and call this, and the control's changed signal does so too. A new widget that shows
    // state belongs in this pass or in one of the helpers it calls.
    const RegistrarCobroSheetState &st = m_control->state();
    // The read-only view takes precedence over whatever page the state asks for. Otherwise the
    // detraction question is shown until the state moves on to the form.
    m_cuerpo->setCurrentWidget(m_vista ? m_vista
                                       : (st.cuerpo() == RegistrarCobroCuerpo::pasoDetraccion ? m_paso : m_form));
    // The field is rewritten only when the text differs and the user is not in it. Without the
    // focus test, a refresh in the middle of typing would move the cursor or replace a
    // half-written amount.
    if (m_monto->edit()->text() != st.montoTexto() && !m_monto->edit()->hasFocus())
        m_monto->edit()->setText(st.montoTexto());
    m_monto->setLabelText(st.etiquetaMonto());
    refrescarCabecera();
    refrescarMetodos();
    refrescarCuenta();
    // Visibility, check mark and enabled state are set together for each type, so a type that the
    // state stops offering disappears in the same pass in which another becomes the chosen one.
    const QStringList visibles = st.tiposCobroVisibles();
    for (auto it = m_tipos.cbegin(); it != m_tipos.cend(); ++it) {
        it.value()->setVisible(visibles.contains(it.key()));
        it.value()->setChecked(it.key() == st.tipoCobro());
        it.value()->setEnabled(!st.soloLectura());
    }
    if (m_seccionInline)
        m_seccionInline->setVisible(st.mostrarDetraccionEstadoInline());
    m_fecha->setText(st.fechaCobroTexto());
    // Disabling the field also closes the way to the picker, because eventFilter() ignores clicks
    // on a disabled date.
    m_fecha->setEnabled(!st.soloLectura() && !st.busy().writing());
    ajustarEtiquetas();
    m_referencia->setReadOnly(st.soloLectura());
    refrescarVoucher();
    if (m_vista)
        refrescarVista();
    refrescarPie();
    // A stored voucher's thumbnail, after the frame that shows its tile.
    if (st.debePrecargarMiniaturaVoucher())
        QTimer::singleShot(0, this, [this] { startDetached(m_control->precargarMiniaturaVoucher(), kTag); });
}

void RegistrarCobroSheet::refrescarCabecera()
{
    // The header is not built for a read-only sheet, and its title label stands for the whole
    // group of widgets.
    if (!m_cabeceraTitulo)
        return;
    const RegistrarCobroSheetState &st = m_control->state();
    if (st.singleServicio()) {
        const ServicioPendiente &s = st.servicioActivo();
        m_cabeceraTitulo->setText(s.clienteLabel());
        m_cabeceraLineas->hide();
        // With a known total the card shows what is pending and the total. Without one it shows
        // what has been collected, or a dash if that does not pass the threshold either, and "Por
        // definir" as the total.
        const bool conTotal = s.montoTotal > kConTotal;
        m_stat1Label->setText(conTotal ? QStringLiteral("Pendiente") : QStringLiteral("Cobrado"));
        m_stat1->setText(conTotal ? monto(s.pendiente, s.moneda)
                                  : (s.cobrado > kConTotal ? monto(s.cobrado, s.moneda) : QStringLiteral("—")));
        m_stat2Label->setText(QStringLiteral("Total"));
        m_stat2->setText(conTotal ? monto(s.montoTotal, s.moneda) : QStringLiteral("Por definir"));
        return;
    }
    // Several services share one voucher: the card lists one line per client and a single figure,
    // the sum still pending, written in the first service's currency. The second figure and the
    // separator have no meaning for a group and are hidden.
    const QList<ServicioPendiente> &dados = st.params().servicios;
    m_cabeceraTitulo->setText(QString::number(dados.size()) + QStringLiteral(" servicios · Un solo voucher"));
    QStringList lineas;
    for (const ServicioPendiente &s : dados)
        lineas << s.clienteLabel() + QStringLiteral(" · ") + monto(s.pendiente, s.moneda) + QStringLiteral(" pendiente");
    m_cabeceraLineas->setText(lineas.join(QLatin1Char('\n')));
    m_cabeceraLineas->show();
    m_stat1Label->setText(QStringLiteral("Total a cobrar"));
    m_stat1->setText(monto(st.pendienteTotal(), dados.first().moneda));
    m_stat2Label->hide();
    m_stat2->hide();
    m_separador->hide();
}

void RegistrarCobroSheet::refrescarMetodos()
{
    const RegistrarCobroSheetState &st = m_control->state();
    // Changes are blocked while a write is running as well as on a read-only sheet, so what is on
    // screen stays what was sent.
    const bool editable = !st.soloLectura() && !st.busy().writing();
    // The base row follows this value, while the platform row further down is compared with
    // metodo() itself. The two can differ, as a digital platform has no segment of its own in the
    // base row.
    const QString resaltado = st.metodoBaseResaltado();
    for (auto it = m_metodos.cbegin(); it != m_metodos.cend(); ++it) {
        it.value()->setChecked(it.key() == resaltado);
        it.value()->setEnabled(editable);
    }
    const bool grilla = st.mostrarGrillaBilleterasDigitales();
    const QStringList fila = st.plataformasFila();
    m_cargandoBilleteras->setVisible(grilla && st.cargandoBilleteras());
    // refrescar() runs after each click, so the row is rebuilt only when the list of platforms has
    // changed. Otherwise the buttons stay, and only their check marks and enabled state are
    // updated below.
    if (fila != m_filaMostrada) {
        m_filaMostrada = fila;
        // Cleared together with the old row, or the loops below would go on using buttons that are
        // about to be deleted.
        m_plataformas.clear();
        if (m_billeterasFila) {
            // This code can run inside the clicked signal of one of these very buttons, through
            // elegirPlataforma() and refrescar(). Deleting the row at once would destroy the
            // sender while its signal is still being delivered, so deletion waits for the event
            // loop.
            m_billeterasFila->deleteLater();
            m_billeterasFila = nullptr;
        }
        if (!fila.isEmpty()) {
            auto *segmentos = new QWidget;
            auto *sl = new QHBoxLayout(segmentos);
            sl->setContentsMargins(0, 0, 0, 0);
            sl->setSpacing(0);
            for (const QString &p : fila) {
                QPushButton *b = segmento(RegistrarCobroSheetState::labelDePlataforma(p), segmentos);
                b->setObjectName(QStringLiteral("cobroPlataforma_") + p);
                sl->addWidget(b, 1);
                m_plataformas.insert(p, b);
                // These buttons have no group, so a click on the checked one would switch it off.
                // The refresh that follows sets the check marks from the state again, whatever the
                // click did to them.
                connect(b, &QPushButton::clicked, this, [this, p] {
                    m_control->state().elegirPlataforma(p);
                    refrescar();
                });
            }
            // Gathered in the order of fila and not from the map, because the first and last on
            // screen are the ones to be rounded.
            QList<QAbstractButton *> botones;
            for (const QString &p : fila)
                botones << m_plataformas.value(p);
            posiciones(botones);
            m_billeterasFila = FinanzasSheetTheme::billeterasFavoritasFila(
                true, [this] { startDetached(mostrarSelectorBilleteras(), kTag); }, segmentos);
            m_billeterasHost->addWidget(m_billeterasFila);
        }
    }
    if (m_billeterasFila)
        m_billeterasFila->setVisible(grilla && !st.cargandoBilleteras());
    for (auto it = m_plataformas.cbegin(); it != m_plataformas.cend(); ++it) {
        // The method is put in lower case before the comparison, so the platform keys have to be
        // lower case as well for a button to appear checked.
        it.value()->setChecked(it.key() == st.metodo().toLower());
        it.value()->setEnabled(editable);
    }
    // An empty list means that no wallet is set up only after loading has ended without an error.
    // While it loads, or after a failure, the row stays hidden so that it does not claim something
    // that is not known.
    m_sinBilleteras->setVisible(grilla && !st.cargandoBilleteras() && st.billeteras().isEmpty()
                                && !st.errorBilleteras());
    const bool digital = st.esMedioDigital();
    m_medioDigital->setVisible(digital && !fila.isEmpty());
    m_medioDigital->setText(QStringLiteral("Medio digital: ") + RegistrarCobroSheetState::labelDePlataforma(st.metodo()));
}

void RegistrarCobroSheet::refrescarCuenta()
{
    // Exactly one of five groups ends up visible: the wallet banner, the wallet box with its
    // linked account, the petty cash banner, the bank account banner, or the account box. The
    // first two belong to digital methods; the others depend on whether any account is allowed and
    // on whether the method is cash.
    const RegistrarCobroSheetState &st = m_control->state();
    const bool editable = !st.soloLectura() && !st.busy().writing();
    const bool digital = st.esMedioDigital();
    const QList<InstrumentoFinanciero> permitidos = st.instrumentosPermitidos();
    m_bannerBilletera->setVisible(digital && !st.billeteraSeleccionada());
    m_bannerBilletera->messageLabel()->setText(QStringLiteral("Para usar ")
                                               + RegistrarCobroSheetState::labelDePlataforma(st.metodo())
                                               + QStringLiteral(" necesitas vincular una billetera."));
    // The block below reads billeteraSeleccionada() without testing it again, so this condition
    // has to keep the check for a value.
    const bool conBilletera = digital && st.billeteraSeleccionada();
    m_billeteraField->setVisible(conBilletera);
    m_cuentaVinculada->setVisible(conBilletera);
    if (conBilletera) {
        m_billeteraField->setLabelText(QStringLiteral("Billetera ")
                                       + RegistrarCobroSheetState::labelDePlataforma(st.metodo()));
        QList<std::pair<QString, qint64>> items;
        for (const BilleteraDigital &b : st.billeterasDelMetodo()) {
            // An alias made of spaces counts as missing, and the entry then begins with the
            // platform name. The bank part may be empty, but the separator stays.
            const QString alias = b.alias.value_or(QString()).trimmed();
            items.append({(alias.isEmpty() ? b.plataforma : alias) + QStringLiteral(" · ") + b.cuentaBanco.value_or(QString()),
                          b.idBilletera});
        }
        fillCombo(m_billeteraBox, items, st.billeteraSeleccionada()->idBilletera);
        m_billeteraBox->setEnabled(editable);
        const qint64 vinculada = st.billeteraSeleccionada()->idCuentaBancaria;
        // Fallback for a linked account that is not among the accounts given to the sheet. A
        // wallet linked to id 7 then reads "Cuenta vinculada: Cuenta instrumento #7"; if id 7 is
        // found, its alias and bank replace that text.
        QString texto = QStringLiteral("Cuenta instrumento #") + QString::number(vinculada);
        for (const InstrumentoFinanciero &i : st.params().cuentas)
            if (i.idInstrumento == vinculada) {
                texto = i.alias + QStringLiteral(" · ") + i.banco.value_or(QStringLiteral("—"));
                break;
            }
        m_cuentaVinculada->setText(QStringLiteral("Cuenta vinculada: ") + texto);
    }
    m_bannerCaja->setVisible(!digital && permitidos.isEmpty() && st.esEfectivo());
    m_bannerCuentas->setVisible(!digital && permitidos.isEmpty() && !st.esEfectivo());
    m_cuentaField->setVisible(!digital && !permitidos.isEmpty());
    if (!digital && !permitidos.isEmpty()) {
        // The same box serves cash and bank methods; the entries come from
        // instrumentosPermitidos() and the caption is changed to match.
        m_cuentaField->setLabelText(st.esEfectivo() ? QStringLiteral("Caja chica") : QStringLiteral("Cuenta bancaria"));
        QList<std::pair<QString, qint64>> items;
        for (const InstrumentoFinanciero &i : permitidos)
            items.append({i.alias + QStringLiteral(" · ") + i.banco.value_or(QStringLiteral("—")) + QStringLiteral(" · ")
                              + formatCurrencySymbolLabel(i.moneda),
                          i.idInstrumento});
        fillCombo(m_cuentaBox, items, st.instrumentoSeleccionado().idInstrumento);
        // The full texts are kept apart because ajustarEtiquetas() overwrites the entries with
        // shortened ones. Shortening what is already shortened would lose text that a wider box
        // has room for.
        m_cuentaTextos.clear();
        for (const auto &item : items)
            m_cuentaTextos << item.first;
        // Has to follow the rebuilt list: the entries are elided only when the number of stored
        // texts equals the number of entries in the box.
        ajustarEtiquetas();
        m_cuentaBox->setEnabled(editable);
    }
}

// --- Voucher ---

void RegistrarCobroSheet::refrescarVoucher()
{
    // The whole configuration is made again on each refresh and handed over at the end, so the
    // field keeps no callback or flag from an earlier state.
    const RegistrarCobroSheetState &st = m_control->state();
    FinanzasAdjuntoFieldConfig config;
    config.label = QStringLiteral("Voucher");
    config.allowImages = true;
    config.busy = st.subiendoVoucher();
    config.editable = !st.soloLectura() && !st.busy().writing();
    // A file id that is missing or blank means that no voucher is attached; the test is repeated
    // in the same way wherever the voucher is read.
    const QString fileId = st.voucherFileId().value_or(QString()).trimmed();
    // At most one voucher: the pick area only while none is attached.
    config.showPicker = fileId.isEmpty() && !st.soloLectura();
    // The field stores these callbacks and may call them later, so they hold a guarded pointer
    // that becomes null if the sheet is destroyed.
    const QPointer<RegistrarCobroSheet> self(this);
    // The caller expects a task even when the sheet is gone, hence the coroutine that ends at
    // once. The normal path returns the task of pickFileVoucher() without wrapping it.
    config.onPick = [self]() -> QCoro::Task<void> {
        if (!self)
            return []() -> QCoro::Task<void> { co_return; }();
        return self->pickFileVoucher();
    };
    if (!fileId.isEmpty()) {
        FinanzasAdjuntoEntry e;
        const QString nombre = st.nombrePdfVoucher().value_or(QString()).trimmed();
        e.nombre = nombre.isEmpty() ? QStringLiteral("Voucher") : nombre;
        e.thumbnailBytes = st.voucherMiniatura();
        e.onOpen = [self] {
            if (self)
                startDetached(self->abrirVoucher(), kTag);
        };
        if (config.editable)
            e.onRemove = [self] {
                // The state is asked again at the moment of the click, because an upload may have
                // started after this configuration was made. Removing the voucher during it would
                // leave the two in conflict.
                if (!self || self->m_control->state().subiendoVoucher())
                    return;
                self->m_control->state().quitarVoucher();
                self->refrescar();
            };
        config.entries.append(e);
    }
    m_voucherField->setConfig(std::move(config));
}

// Takes a voucher from the file dialog to the upload: choose, classify, crop and convert if it is
// a picture, then send. The user can close the sheet during each of these waits, so each is
// followed by a check that the sheet is still there.
QCoro::Task<void> RegistrarCobroSheet::pickFileVoucher()
{
    const AliveGuard alive(this);
    if (m_control->state().subiendoVoucher())
        co_return;
    // Captures the guard in place of the sheet, so an error that arrives after closing is dropped.
    auto onError = [alive](const QString &m) {
        if (alive)
            MirethFeedback::error(m);
    };
    QCoro::Task<std::optional<LocalPickedFile>> picking = pickLocalDocument(true, true, onError, this);
    const std::optional<LocalPickedFile> file = co_await std::move(picking);
    if (!alive || !file)
        co_return;
    // The decision rests on the content and the name together. The name that comes back, and not
    // the one of the picked file, is the one used for the upload.
    const CobroVoucherArchivo a = cobro_voucher::clasificar(file->bytes, file->name, appClock().nowUtc());
    QByteArray pdf = file->bytes;
    // Stays empty for a PDF. For a picture it holds the cropped image, which exists before the
    // conversion and so needs no rendering of the finished page.
    std::optional<QByteArray> miniatura;
    switch (a.clase) {
    case CobroVoucherClase::vacio:
        MirethFeedback::warning(cobro_voucher::kVacio);
        co_return;
    case CobroVoucherClase::noAdmitido:
        MirethFeedback::warning(cobro_voucher::kNoAdmitido);
        co_return;
    case CobroVoucherClase::pdf:
        break;
    case CobroVoucherClase::imagen: {
        QCoro::Task<std::optional<AdjuntoCropResult>> cropping =
            showAdjuntoImageCropOrUpload(this, file->bytes, file->name);
        const std::optional<AdjuntoCropResult> recorte = co_await std::move(cropping);
        // Leaving the crop dialog, or getting no bytes from it, ends the attempt without a
        // message, since the user chose to stop.
        if (!alive || !recorte || recorte->bytes.isEmpty())
            co_return;
        QCoro::Task<QByteArray> conversion = imageToA4Pdf(recorte->bytes);
        try {
            pdf = co_await std::move(conversion);
        } catch (const CancelledException &) {
            // A cancellation is passed on so that it ends the task as such. The handler below
            // would otherwise report it to the user as a picture that could not be converted.
            throw;
        } catch (...) {
            // A picture too large or unreadable: its own text, the sheet stays usable.
            if (alive)
                MirethFeedback::error(textoSinException(std::current_exception()));
            co_return;
        }
        // The conversion was one more wait, so the guard is checked again before the upload
        // touches the control.
        if (!alive)
            co_return;
        miniatura = recorte->bytes;
        break;
    }
    }
    QCoro::Task<RegistrarCobroFin> subida = m_control->subirVoucher(pdf, a.nombre, miniatura);
    const RegistrarCobroFin fin = co_await std::move(subida);
    if (!alive)
        co_return;
    // The outcome is shown first, then the field is redrawn from the state, with the new voucher
    // if the upload was accepted.
    mostrarFin(fin);
    refrescar();
}

QCoro::Task<void> RegistrarCobroSheet::abrirVoucher()
{
    const AliveGuard alive(this);
    const RegistrarCobroSheetState &st = m_control->state();
    const QString fileId = st.voucherFileId().value_or(QString()).trimmed();
    // Ignores the click when there is nothing to open, when a preview is already being opened, or
    // while the thumbnail is loading.
    if (fileId.isEmpty() || m_abriendoVoucher || st.cargandoMiniaturaVoucher())
        co_return;
    const QString nombre = st.nombrePdfVoucher().value_or(QString()).trimmed();
    // The values are copied out of the state now because the loader runs later. It captures these
    // copies and the controller, but not the sheet or a reference to its state.
    const std::optional<QByteArray> guardado = st.voucherPdfBytes();
    // A read-only sheet takes the id from the collection shown, an editable one from the single
    // draft being edited. A new collection has neither, and the download is then asked for without
    // an id.
    const std::optional<Cobro> enEdicion = st.soloLectura() ? st.cobroMostrado() : st.borradorEnEdicionSingle();
    const std::optional<qint64> idCobro = enEdicion ? std::optional<qint64>(enEdicion->idCobro) : std::nullopt;
    CobrosController *controller = m_w.deps.controller;
    const std::optional<QString> nombreOpt = st.nombrePdfVoucher();
    // The bytes already here are shown without a download.
    FinanzasDocumentoLoader loader = [guardado, controller, fileId, idCobro,
                                      nombreOpt]() -> QCoro::Task<std::optional<QByteArray>> {
        // Bytes kept from the upload come first. An empty array counts as absent, so it leads to a
        // download and not to a blank document; without a controller there is nowhere to fetch
        // from.
        if (guardado && !guardado->isEmpty())
            co_return guardado;
        if (!controller)
            co_return std::nullopt;
        co_return co_await controller->downloadVoucherCobro(fileId, idCobro, nombreOpt);
    };
    // Blocks a second opening until the preview call has finished. The refresh matters for the
    // read-only view, where this flag is part of the signature and turns the tile busy; the flag
    // is cleared and the view refreshed again afterwards.
    m_abriendoVoucher = true;
    refrescar();
    QCoro::Task<void> abriendo =
        abrirFinanzasAdjuntoUnico(this, std::move(loader), fileId,
                                  safeFileBaseName(nombre.isEmpty() ? QStringLiteral("voucher.pdf") : nombre),
                                  nombre.isEmpty() ? QStringLiteral("Voucher") : nombre,
                                  QStringLiteral("Guardar voucher"));
    co_await std::move(abriendo);
    if (!alive)
        co_return;
    m_abriendoVoucher = false;
    refrescar();
}

// --- Read-only view of a confirmed collection ---

QWidget *RegistrarCobroSheet::construirVista(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("cobroVistaConfirmada"));
    QVBoxLayout *col = scrollingColumn(page);
    col->setContentsMargins(24, 8, 24, 20);
    col->setSpacing(0);
    QLabel *titulo = etiqueta(m_control->state().tituloCobroConfirmado(), Rol::titulo, page);
    titulo->setObjectName(QStringLiteral("cobroVistaTitulo"));
    col->addWidget(titulo);
    col->addSpacing(16);
    // The body is a separate widget so that refrescarVista() can empty and refill it while the
    // title and footer stay in place.
    m_vistaCuerpo = new QWidget(page);
    auto *cuerpo = new QVBoxLayout(m_vistaCuerpo);
    cuerpo->setContentsMargins(0, 0, 0, 0);
    cuerpo->setSpacing(0);
    col->addWidget(m_vistaCuerpo);
    col->addSpacing(16);
    col->addWidget(construirPie(page));
    col->addStretch(1);
    return page;
}

void RegistrarCobroSheet::refrescarVista()
{
    // The signature joins whatever may change after the page is built, with the thumbnail
    // represented by its size, or -1 if there is none. A value shown below that can change later
    // has to be added to it, or the page will keep showing the old one.
    const RegistrarCobroSheetState &st = m_control->state();
    // Rebuilt only when what it shows changed (the wallets, the thumbnail, the preview opening).
    const QString firma =
        QStringList{st.labelMedioPagoResumen(), st.labelCuentaResumen(), st.voucherFileId().value_or(QString()),
                    QString::number(st.voucherMiniatura() ? st.voucherMiniatura()->size() : -1),
                    QString::number(int(st.cargandoMiniaturaVoucher())), QString::number(int(m_abriendoVoucher)),
                    st.economicoSeleccionado() ? st.economicoSeleccionado()->especifica : QString()}
            .join(QChar(0x1F));
    // Opening the voucher, for example, turns one part from 0 to 1, so the page is built again
    // with a busy tile; when the preview call ends the part returns to 0 and the tile can be
    // opened again.
    if (firma == m_firmaVista)
        return;
    m_firmaVista = firma;
    QLayout *cuerpo = m_vistaCuerpo->layout();
    // takeAt() gives back the layout item alone, and deleting that does not delete the widget it
    // holds, so both are deleted.
    while (QLayoutItem *item = cuerpo->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto *host = new QWidget(m_vistaCuerpo);
    host->setObjectName(QStringLiteral("cobroVistaContenido"));
    cuerpo->addWidget(host);
    auto *l = new QVBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // Makes a section's container and points the caller's variable at its layout. One variable, c,
    // is reused from section to section, so the rows added by fila() go to the container made
    // last.
    const auto columna = [host](QVBoxLayout *&c) {
        auto *w = new QWidget(host);
        c = new QVBoxLayout(w);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(10);
        return w;
    };
    const auto fila = [host](QVBoxLayout *c, const QString &label, const QString &valor, bool enfasis = false,
                             bool lineas = false) {
        c->addWidget(FinanzasSheetTheme::detalleConsultaFila(host, label, valor, enfasis, lineas));
    };

    // Header: the type chip, client and service code, the date.
    auto *cabecera = new QWidget(host);
    cabecera->setObjectName(QStringLiteral("cobroVistaCabecera"));
    auto *cl = new QVBoxLayout(cabecera);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(12);
    // Not tappable, yet read at full strength.
    FinanzasCompactChipOptions chipOpciones;
    chipOpciones.preserveEnabledLook = true;
    FinanzasChoiceChip *chip = FinanzasSheetTheme::compactChoiceChip(
        host, QStringLiteral("payments_rounded"), st.labelTipoCobroResumen(), {}, true, chipOpciones);
    chip->setObjectName(QStringLiteral("cobroVistaTipo"));
    cl->addWidget(chip, 0, Qt::AlignLeft);
    auto *filaCab = new QHBoxLayout;
    auto *izq = new QVBoxLayout;
    izq->setSpacing(2);
    const QString cliente = st.clienteConsulta();
    QLabel *clienteLabel = etiqueta(cliente.isEmpty() ? QStringLiteral("—") : cliente, Rol::cuerpo, cabecera);
    clienteLabel->setObjectName(QStringLiteral("cobroVistaCliente"));
    izq->addWidget(clienteLabel);
    const QString codigo = st.codigoServicioConsulta();
    if (!codigo.isEmpty()) {
        QLabel *c = etiqueta(codigo, Rol::tenue, cabecera);
        c->setObjectName(QStringLiteral("cobroVistaCodigo"));
        izq->addWidget(c);
    }
    filaCab->addLayout(izq, 1);
    QLabel *fecha = etiqueta(formatAppDate(st.fechaCobro().date()), Rol::tenue, cabecera);
    fecha->setObjectName(QStringLiteral("cobroVistaFecha"));
    // etiqueta() turns wrapping on, which would let the date break over two lines next to a long
    // client name.
    fecha->setWordWrap(false);
    filaCab->addWidget(fecha, 0, Qt::AlignTop);
    cl->addLayout(filaCab);
    l->addWidget(cabecera);

    const std::optional<ExcepcionCobro> excepcion = st.excepcionSoloLectura();
    // The exception appears twice: as this banner near the top, and as a section with its amounts
    // at the end of the page.
    if (excepcion) {
        l->addSpacing(16);
        FinanzasDecoratedBox *banner = FinanzasSheetTheme::gastoConfirmadoBanner(
            host, RegistrarCobroSheetState::subtituloBannerExcepcion(*excepcion),
            RegistrarCobroSheetState::tituloExcepcion(*excepcion), KorvanTheme::statusPendingBase(this));
        banner->setObjectName(QStringLiteral("cobroVistaBanner"));
        l->addWidget(banner);
    }

    // The voucher, read-only.
    l->addSpacing(24);
    QWidget *comprobante = nullptr;
    const QString fileId = st.voucherFileId().value_or(QString()).trimmed();
    // Without a voucher the usual field is shown with editing and picking switched off, so the
    // section is not left empty. With one, a single tile takes its place.
    if (fileId.isEmpty()) {
        FinanzasAdjuntoFieldConfig vacio;
        vacio.editable = false;
        vacio.showPicker = false;
        comprobante = new FinanzasAdjuntoField(vacio, host);
    } else {
        FinanzasAdjuntoEntry e;
        const QString nombre = st.nombrePdfVoucher().value_or(QString()).trimmed();
        e.nombre = nombre.isEmpty() ? QStringLiteral("Voucher") : nombre;
        e.thumbnailBytes = st.voucherMiniatura();
        const bool ocupadoTile = st.cargandoMiniaturaVoucher() || m_abriendoVoucher;
        // While the thumbnail loads or the preview opens the tile gets no open callback, which
        // matches the test at the start of abrirVoucher().
        if (!ocupadoTile) {
            const QPointer<RegistrarCobroSheet> self(this);
            e.onOpen = [self] {
                if (self)
                    startDetached(self->abrirVoucher(), kTag);
            };
        }
        comprobante = new FinanzasAdjuntoTile(e, ocupadoTile, host);
    }
    comprobante->setObjectName(QStringLiteral("cobroVistaVoucher"));
    l->addWidget(FinanzasSheetTheme::groupedSection(host, comprobante, QStringLiteral("folder_open"),
                                                    QStringLiteral("Comprobante")));
    l->addSpacing(24);

    const QString moneda = st.monedaConsulta();
    QVBoxLayout *c = nullptr;
    QWidget *documento = columna(c);
    documento->setObjectName(QStringLiteral("cobroVistaDocumento"));
    fila(c, QStringLiteral("Moneda"), moneda);
    fila(c, QStringLiteral("Medio de pago"), st.labelMedioPagoResumen());
    fila(c, st.esMedioDigital() ? QStringLiteral("Billetera") : QStringLiteral("Cuenta"), st.labelCuentaResumen());
    // Optional rows are left out when their text is blank, so no caption stands without a value.
    // The reference is trimmed first, which means that spaces alone do not count.
    if (const QString ref = st.referencia().trimmed(); !ref.isEmpty())
        fila(c, QStringLiteral("Referencia"), ref, false, true);
    if (const QString det = st.labelDetraccionResumen(); !det.isEmpty())
        fila(c, QStringLiteral("Detracción"), det);
    l->addWidget(FinanzasSheetTheme::groupedSection(host, documento, QStringLiteral("description"),
                                                    QStringLiteral("Documento")));
    l->addSpacing(24);

    QWidget *importes = columna(c);
    importes->setObjectName(QStringLiteral("cobroVistaImportes"));
    fila(c, QStringLiteral("Total"), formatAppCurrency(st.totalConsulta(), moneda), true);
    l->addWidget(FinanzasSheetTheme::groupedSection(host, importes, QStringLiteral("payments"),
                                                    QStringLiteral("Importes")));
    l->addSpacing(24);

    QWidget *economico = columna(c);
    economico->setObjectName(QStringLiteral("cobroVistaEconomico"));
    const std::optional<EconomicoItem> &e = st.economicoSeleccionado();
    // These two rows stay even without a classification and then show an empty value, unlike the
    // optional rows above.
    fila(c, QStringLiteral("Genérica"), e ? e->generica.trimmed() : QString());
    fila(c, QStringLiteral("Específica"), e ? e->especifica.trimmed() : QString());
    l->addWidget(FinanzasSheetTheme::groupedSection(host, economico, QStringLiteral("category"),
                                                    QStringLiteral("Clasificación económica")));

    if (excepcion) {
        l->addSpacing(24);
        QWidget *resumen = columna(c);
        resumen->setObjectName(QStringLiteral("cobroVistaExcepcion"));
        const bool exceso = excepcion->tipo == ExcepcionCobroTipo::exceso;
        const QString m = excepcion->moneda;
        fila(c, QStringLiteral("Tipo"), RegistrarCobroSheetState::tituloExcepcion(*excepcion));
        fila(c, QStringLiteral("Total referencia"), formatAppCurrency(excepcion->montoTotalReferencia, m));
        fila(c, QStringLiteral("Monto cobrado"), formatAppCurrency(excepcion->montoCobroPagoTotal, m));
        // The condition tests whether an amount is present, not whether it is above zero, so a
        // recorded zero still gets its row. An excess reads the custody amount and the other type
        // the discount, and the caption follows the same choice.
        if (const std::optional<Decimal> t = exceso ? excepcion->montoCustodia : excepcion->montoDescuento)
            fila(c, exceso ? QStringLiteral("Custodia (trazabilidad)") : QStringLiteral("Descuento (trazabilidad)"),
                 formatAppCurrency(*t, m));
        if (excepcion->cerradoEnUtc)
            fila(c, QStringLiteral("Fecha cierre"), formatAppDate(*excepcion->cerradoEnUtc));
        if (const QString motivo = excepcion->motivo.value_or(QString()).trimmed(); !motivo.isEmpty())
            fila(c, QStringLiteral("Motivo"), motivo, false, true);
        l->addWidget(FinanzasSheetTheme::groupedSection(host, resumen, QStringLiteral("flag"),
                                                        QStringLiteral("Excepción de cobro")));
    }
    // A child created under a parent that is already on screen starts hidden. Showing it here
    // makes the rebuilt content appear in the same pass.
    host->show();
}

void RegistrarCobroSheet::refrescarPie()
{
    const RegistrarCobroSheetState &st = m_control->state();
    // The control decides which actions are allowed, and this method applies the answer to the
    // buttons. It is called alone after edits that change nothing else, such as typing the amount.
    const RegistrarCobroPie p = m_control->pie();
    const bool enDuda = m_control->enDuda();
    // The text for a check in progress has priority over the one that describes the doubt, so the
    // user sees what is happening now.
    const QString aviso = !m_control->comprobando().isEmpty() ? m_control->comprobando() : m_control->textoDuda();
    m_avisoPie->setText(aviso);
    // A text alone does not show the notice: there must also be an outcome in doubt or a write in
    // progress.
    m_avisoPie->setVisible(!aviso.isEmpty() && (enDuda || st.busy().writing()));
    // Offered only while the outcome is in doubt and nothing is running, so that two checks are
    // not started at once.
    m_comprobar->setVisible(enDuda && !st.busy().busy());
    // Both footers are updated, including the hidden one, so whichever is shown next already has
    // the right state. On a read-only sheet both are null, and outside the exception case the
    // second one is.
    for (FinanzasRegistroSheetFooter *footer : {m_pie, m_pieExcepcion}) {
        if (!footer)
            continue;
        // The current state is read, changed and set again, so fields that are not assigned here
        // keep the value the footer already had.
        FinanzasRegistroFooterState estado = footer->state();
        estado.saving = st.guardando();
        estado.confirming = st.confirmando();
        estado.busyExcepcion = st.aplicandoExcepcion();
        estado.editingDraft = st.enEdicionBorrador();
        estado.canSave = p.puedeGuardar;
        estado.canConfirm = p.puedeConfirmar;
        footer->setState(estado);
        if (footer->cancelButton())
            footer->cancelButton()->setEnabled(p.puedeCancelar);
    }
    if (m_pieExcepcion) {
        // The two footers are opposites: the exception footer replaces the normal one and is never
        // shown beside it.
        m_pieExcepcion->setVisible(p.muestraExcepcion);
        m_pie->setVisible(!p.muestraExcepcion);
        m_excepcion->setBusy(st.aplicandoExcepcion());
        m_excepcion->setEnabled(p.puedeExcepcion && !st.aplicandoExcepcion());
    }
    const bool ahora = ocupado();
    // The signal is sent when the value changes and not on each refresh. The opener hands it to
    // openSheet(), which in this way learns when the sheet is busy.
    if (ahora != m_ultimoOcupado) {
        m_ultimoOcupado = ahora;
        emit ocupadoChanged(ahora);
    }
}

bool RegistrarCobroSheet::eventFilter(QObject *watched, QEvent *event)
{
    // The date field is a line edit and has no click signal, so the mouse release opens the
    // picker. A disabled field is tested for here because the filter sees events before the field
    // does.
    if (watched == m_fecha && event->type() == QEvent::MouseButtonRelease && m_fecha->isEnabled())
        startDetached(elegirFecha(), kTag);
    // key() returns an empty string for a button that is not in the map, and also when the cast
    // gives null, so other watched widgets do not match. The events are only observed; the base
    // class decides what happens to them.
    if (event->type() == QEvent::Resize && (watched == m_cuentaBox || m_metodos.key(qobject_cast<QAbstractButton *>(watched)) != QString()))
        ajustarEtiquetas();
    return QWidget::eventFilter(watched, event);
}

void RegistrarCobroSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The sheet's own size can change the space for the labels, in addition to the resizes caught
    // by the filter.
    ajustarEtiquetas();
}

void RegistrarCobroSheet::ajustarEtiquetas()
{
    // A segment too narrow for its label takes the short one, never a cut word.
    for (const Opcion &m : kMetodos) {
        QAbstractButton *b = m_metodos.value(QString::fromLatin1(m.id));
        // Before the first layout a button may have no width, and judging by that would put the
        // short label on every segment.
        if (!b || b->width() <= 0)
            continue;
        const QString largo = QString::fromUtf8(m.label);
        // The segment's own padding is 16 on each side.
        const bool cabe = b->fontMetrics().horizontalAdvance(largo) + 40 <= b->width();
        // The long label is measured on each call, so it comes back when the segment grows. A text
        // of 75 px needs 115 px with the 40 px allowance; at 114 px the short one is used.
        b->setText(cabe ? largo : QString::fromUtf8(m.corto));
    }
    // The account's one line ends in an ellipsis where the box is narrow.
    if (m_cuentaBox->width() > 0 && m_cuentaTextos.size() == m_cuentaBox->count()) {
        // The box paints in the inputs' size; the icon, the paddings and the chevron take about 130 px.
        const QFontMetrics fm(KorvanTheme::of(m_cuentaBox).text.bodyLarge.font(m_cuentaBox));
        // A box of 300 px leaves 170 px for the text. The lower limit covers narrow boxes: 150 px
        // would leave 20, and 40 is used instead.
        const int ancho = std::max(40, m_cuentaBox->width() - 130);
        // Elides from the stored full texts and leaves the ids and the selection of the box as
        // they are.
        for (int i = 0; i < m_cuentaBox->count(); ++i)
            m_cuentaBox->setItemText(i, fm.elidedText(m_cuentaTextos.at(i), Qt::ElideRight, ancho));
    }
}

// --- Actions ---

bool RegistrarCobroSheet::validarCampos()
{
    // Checks the text in the field itself. A valid amount sets an empty error text, which removes
    // the message left by an earlier attempt.
    const std::optional<QString> error = m_control->state().validarMonto(m_monto->edit()->text());
    m_monto->setErrorText(error.value_or(QString()));
    return !error;
}

void RegistrarCobroSheet::mostrarFin(const RegistrarCobroFin &fin)
{
    switch (fin.aviso) {
    case RegistrarCobroFin::Aviso::ninguno:
        break;
    case RegistrarCobroFin::Aviso::advertencia:
        MirethFeedback::warning(fin.texto);
        break;
    case RegistrarCobroFin::Aviso::error:
        MirethFeedback::error(fin.texto);
        break;
    case RegistrarCobroFin::Aviso::exito:
        MirethFeedback::success(fin.texto);
        break;
    }
    // Navigation comes after the message, so the user is told why the screen changes. It does not
    // depend on the kind of message and also happens when there is none.
    if (fin.irABilleteras)
        ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::billeteras);
}

// Common path for the footer's three actions, which differ in the control's method that is passed
// in. avisaGuardado says whether a success may be announced as saved, which is what closes the
// dialog.
QCoro::Task<void> RegistrarCobroSheet::ejecutar(Accion accion, bool avisaGuardado)
{
    const AliveGuard alive(this);
    // The control works from the state, so the field's current text is copied there first. This
    // covers text that did not arrive through textEdited.
    m_control->state().setMontoTexto(m_monto->edit()->text());
    const bool campos = validarCampos();
    // Both validations run before either result is used, so a wrong amount and a missing
    // classification are marked at the same time. The control receives both results and decides
    // what to do with them.
    const bool economico = !m_economico || m_economico->validateForSubmit();
    QCoro::Task<RegistrarCobroFin> ejecutando = ((*m_control).*accion)(campos, economico);
    const RegistrarCobroFin fin = co_await std::move(ejecutando);
    // If the sheet was closed during the wait, neither the signal nor the message is sent.
    if (!alive)
        co_return;
    if (avisaGuardado && fin.cerrarGuardado) {
        // The opener closes the dialog on this signal, yet the callback and the message below
        // still use the sheet. A slot connected to it must therefore not delete the sheet
        // directly.
        emit guardado();
        if (m_control->state().params().onGuardado)
            m_control->state().params().onGuardado();
    }
    mostrarFin(fin);
}

QCoro::Task<void> RegistrarCobroSheet::guardar()
{
    return ejecutar(&RegistrarCobroSheetControl::guardar, true);
}

QCoro::Task<void> RegistrarCobroSheet::confirmar()
{
    return ejecutar(&RegistrarCobroSheetControl::confirmar, true);
}

QCoro::Task<void> RegistrarCobroSheet::aplicarExcepcion()
{
    // Passing false means that the exception never announces the sheet as saved from here; the
    // outcome is shown as a message and the sheet stays open.
    return ejecutar(&RegistrarCobroSheetControl::aplicarExcepcion, false);
}

QCoro::Task<void> RegistrarCobroSheet::comprobarDeNuevo()
{
    // Asks again about an earlier attempt whose outcome was left in doubt. The fields are not read
    // or validated, because the question concerns what was already sent and not what is in the
    // form now.
    const AliveGuard alive(this);
    QCoro::Task<RegistrarCobroFin> mirando = m_control->comprobarDeNuevo();
    const RegistrarCobroFin fin = co_await std::move(mirando);
    if (!alive)
        co_return;
    // If the check finds that the save did go through, the sheet ends exactly as after a normal
    // save: signal, callback, then message.
    if (fin.cerrarGuardado) {
        emit guardado();
        if (m_control->state().params().onGuardado)
            m_control->state().params().onGuardado();
    }
    mostrarFin(fin);
}

QCoro::Task<void> RegistrarCobroSheet::elegirFecha()
{
    const AliveGuard alive(this);
    KorvanDatePickerOptions o;
    o.initial = m_control->state().fechaCobro().date();
    // The picker is limited to the range the state gives. The upper end is worked out from the
    // present time on each opening, so a sheet left open for long does not keep an old limit.
    o.first = RegistrarCobroSheetState::primeraFechaCobro();
    o.last = RegistrarCobroSheetState::ultimaFechaCobro(appClock().nowUtc().toLocalTime());
    QCoro::Task<std::optional<QDate>> eligiendo = pickKorvanDate(this, o);
    const std::optional<QDate> fecha = co_await std::move(eligiendo);
    if (!alive || !fecha)
        co_return;
    // Only the day is replaced and the time of day is kept: choosing the 8th while the state holds
    // the 10th at 14:30 gives the 8th at 14:30. The time is read after the wait, from the state as
    // it is then.
    m_control->state().setFechaCobro(QDateTime(*fecha, m_control->state().fechaCobro().time()));
    refrescar();
}

QCoro::Task<void> RegistrarCobroSheet::mostrarSelectorBilleteras()
{
    const AliveGuard alive(this);
    const QStringList plataformas = m_control->state().plataformasSelector();
    // An empty dialog would give the user nothing to choose, so a message explains why and the
    // method ends.
    if (plataformas.isEmpty()) {
        MirethFeedback::warning(QStringLiteral("No hay billeteras configuradas en Mi Empresa."));
        co_return;
    }
    auto *cuerpo = new QWidget;
    auto *col = new QVBoxLayout(cuerpo);
    col->addWidget(etiqueta(QStringLiteral("Selecciona hasta 4 para mostrar como medio de cobro."), Rol::tenue, cuerpo));
    // The check boxes edit this copy and not the state, so cancelling needs no undo. It is shared
    // because the handlers need it for as long as their boxes exist, while this coroutine reads it
    // after the dialog.
    auto trabajo = std::make_shared<QStringList>(m_control->state().plataformasGrilla());
    for (const QString &p : plataformas) {
        auto *box = new QCheckBox(RegistrarCobroSheetState::labelDePlataforma(p), cuerpo);
        box->setObjectName(QStringLiteral("cobroSelector_") + p);
        box->setChecked(trabajo->contains(p));
        // clicked reports the user's clicks and not calls to setChecked(), so unticking the box
        // below does not run the handler a second time.
        connect(box, &QCheckBox::clicked, box, [box, p, trabajo](bool on) {
            if (!on) {
                trabajo->removeAll(p);
                return;
            }
            // A fifth one stays unticked.
            if (trabajo->size() >= RegistrarCobroSheetState::kMaxPlataformasGrilla) {
                box->setChecked(false);
                return;
            }
            // Appending keeps the order in which platforms were ticked, so one that is unticked
            // and ticked again moves to the end.
            trabajo->append(p);
        });
        col->addWidget(box);
    }
    QList<GlassPanelDialogButton> botones;
    GlassPanelDialogButton cancelar;
    cancelar.label = QStringLiteral("Cancelar");
    GlassPanelDialogButton aplicar;
    aplicar.label = QStringLiteral("Aplicar");
    aplicar.filled = true;
    botones << cancelar << aplicar;
    QCoro::Task<int> dialogo = glassPanelDialog(this, QStringLiteral("cobroSelectorBilleteras"),
                                                QStringLiteral("Billeteras en la grilla"), cuerpo, botones);
    // The answer is a position in botones, where 1 is "Aplicar". Cancelling or a different answer
    // leaves the row as it was; adding or moving buttons means changing this number.
    const int elegido = co_await std::move(dialogo);
    if (!alive || elegido != 1)
        co_return;
    m_control->state().aplicarPlataformasGrilla(*trabajo);
    refrescar();
}

QCoro::Task<std::optional<bool>> abrirRegistrarCobroSheet(QWidget *host, RegistrarCobroEscrituras escrituras,
                                                          RegistrarCobroSheetParams params)
{
    using Sheet = RegistrarCobroSheet;
    // Dragged between half and nearly all of the window; down to half, it closes.
    SheetFlowOptions flow{.sheet = {.heightFactor = 0.85,
                                    .alwaysBottomSheet = true,
                                    .fixedHeight = true,
                                    .dragMinFactor = 0.5,
                                    .dragMaxFactor = 0.95},
                          .frame = SheetFrame::fill,
                          .objectName = QStringLiteral("registrarCobroDialog")};
    // Captures by reference, which works because openSheet() is awaited in this same coroutine and
    // its locals stay alive until then. The parameters are moved into the sheet, so the function
    // can be run only once.
    auto makeForm = [&](ModuleSheet<bool> &dialog) {
        auto *sheet = new Sheet(escrituras, std::move(params));
        // The sheet knows nothing about its dialog: cerrado becomes a rejection and guardado
        // closes with true, which is how the caller can tell a save from a cancel.
        QObject::connect(sheet, &Sheet::cerrado, &dialog, [&dialog] { dialog.reject(); });
        QObject::connect(sheet, &Sheet::guardado, &dialog, [&dialog] { dialog.closeWith(true); });
        return sheet;
    };
    co_return co_await openSheet<bool, &Sheet::ocupadoChanged>(host, std::move(flow), makeForm);
}

RegistrarCobroSheetOpener registrarCobroSheetOpener(ModulesProviders &providers, const PermissionsNotifier *permisos)
{
    // The bundle is collected once and copied into the returned function, which can then be called
    // many times. The pointers inside still refer to the providers and to permisos, so both have
    // to outlive the opener.
    const RegistrarCobroEscrituras w = registrarCobroEscriturasDesde(providers, permisos);
    return [w](QWidget *host, RegistrarCobroSheetParams params) {
        return abrirRegistrarCobroSheet(host, w, std::move(params));
    };
}
