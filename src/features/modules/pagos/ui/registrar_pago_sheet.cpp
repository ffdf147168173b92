/*
 * Builds the payment sheet as three stacked pages (check in progress, read-only summary, editable
 * form) and keeps them in step with m_form, which holds the state. A user's edit goes into m_form
 * first, then refrescar copies the form back into the widgets, with a flag so that signals raised
 * by that copy are not taken for edits. Once built, the sheet starts a coroutine that loads
 * wallets, credit instruments, the balance and voucher thumbnails; after a wait, the coroutines
 * check that the sheet still exists before touching it. abrirRegistrarPagoSheet shows it in a
 * dialog that closes with true once it reports a save.
 */
#include "features/modules/pagos/ui/registrar_pago_sheet.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/errors/exception_text.h"
#include "core/formatting/app_format.h"
#include "core/time/clock.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/cuentas_empresa_source.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/proveedores/repositories/proveedores_repository.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_saldo_cierre_cuenta.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "features/modules/pagos/ui/proveedor_autocomplete_varios.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/combo_items.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"
#include "widgets/sheet_flow.h"
#include "widgets/sheet_layout_parts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[RegistrarPagoSheet]");

enum class Rol { titulo, cuerpo, tenue, aviso, saldo };

// The style is set inside the followKorvanTheme callback, which reads the theme from the label
// itself, so the role is what stays fixed and the colours and fonts are worked out on each run.
// Word wrap is on for every role, since most of these texts are sentences in a narrow column.
QLabel *etiqueta(const QString &text, Rol rol, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    followKorvanTheme(label, [label, rol] {
        const KorvanThemeData t = KorvanTheme::of(label);
        switch (rol) {
        case Rol::titulo:
            t.text.titleMedium.withWeight(600).withColor(t.scheme.onSurface).applyTo(label);
            break;
        case Rol::cuerpo:
            t.text.bodyMedium.withColor(t.scheme.onSurface).applyTo(label);
            break;
        case Rol::tenue:
            t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(label);
            break;
        case Rol::aviso:
            t.text.bodySmall.withWeight(500).withColor(t.scheme.primary).applyTo(label);
            break;
        case Rol::saldo:
            t.text.headlineSmall.withWeight(700).withColor(t.scheme.primary).applyTo(label);
            break;
        }
    });
    return label;
}

// One payment method button. The id is the value handed to the form and compared with
// m_form.medio(), so it must match the form's own ids; label and corto are the wide and narrow
// texts, stored as UTF-8 because some carry accents.
struct MedioPrincipal
{
    const char *id;
    const char *label;
    const char *corto;
    const char *icono;
};

// The order is part of the layout. construirEditable makes one button per entry in this order, and
// colocarMetodos then reads kMedios[i] for the button at position i and splits them as three plus
// two. Adding, removing or moving an entry means changing that arithmetic too.
constexpr MedioPrincipal kMedios[] = {
    {"transferencia", "Transferencia", "Transf.", "account_balance"},
    {"deposito", "Depósito", "Dep.", "savings"},
    {"efectivo", "Efectivo", "Efect.", "payments"},
    {"tarjeta", "T. de crédito", "T. de crédito", "credit_card"},
    {"linea_credito", "L. de crédito", "L. de crédito", "credit_score"},
};

// The split check's card in its look: balanced green, the guide in the
// primary container, anything else neutral with an outline.
void pintarPanelReparto(QFrame *caja, QLabel *icono, QLabel *texto)
{
    const KorvanThemeData t = KorvanTheme::of(caja);
    // The look travels in a dynamic property so that the theme callback and refrescarMontos can
    // both repaint from the frame alone. While the property is unset toInt gives 0, so the first
    // painting uses whichever look has the value 0.
    const auto look = static_cast<RegistrarPagoRepartoLook>(caja->property("look").toInt());
    QColor color = t.scheme.onSurface;
    QColor fondo = t.scheme.surfaceContainer;
    QColor borde = t.scheme.outline;
    int peso = 500;
    QString glifo = QStringLiteral("warning_amber_rounded");
    if (look == RegistrarPagoRepartoLook::cuadrado) {
        color = QColor(0x22, 0xC5, 0x5E);
        // The fourth number is the alpha: 0x1F is 31 of 255, about 12 %, and 0x73 is 115 of 255,
        // about 45 %. The style sheet below must therefore write colours with HexArgb, which gives
        // #1f22c55e for this background; the default name() drops the alpha and would paint a
        // solid green.
        fondo = QColor(0x22, 0xC5, 0x5E, 0x1F);
        borde = QColor(0x22, 0xC5, 0x5E, 0x73);
        peso = 600;
        glifo = QStringLiteral("check_circle");
    } else if (look == RegistrarPagoRepartoLook::guia) {
        color = t.scheme.primary;
        fondo = t.scheme.primaryContainer;
        borde = t.scheme.primaryContainer;
        glifo = QStringLiteral("info_outline");
    }
    // The sheet first: restyling the frame repolishes its labels.
    caja->setStyleSheet(QStringLiteral("QFrame#pagoRepartoPanel { background: %1; border: 1px solid %2; border-radius: "
                                       "10px; } QFrame#pagoRepartoPanel QLabel { color: %3; background: transparent; "
                                       "border: none; }")
                            .arg(fondo.name(QColor::HexArgb), borde.name(QColor::HexArgb), color.name(QColor::HexArgb)));
    t.text.bodySmall.withWeight(peso).withColor(color).applyTo(texto);
    icono->setPixmap(MaterialIcons::icon(glifo, color).pixmap(18, 18));
}

} // namespace

// Gathers addresses only and owns nothing, so the providers' objects must outlive the sheet that
// uses them. The company source comes from the controller instead of the providers, so the sheet
// and the controller read the same one. permisos is stored as given, with no check here.
RegistrarPagoDependencias RegistrarPagoDependencias::desde(ModulesProviders &providers,
                                                           const PermissionsNotifier *permisos)
{
    RegistrarPagoDependencias d;
    d.controller = &providers.get<PagosController>();
    d.pagos = &providers.get<PagosRepository>();
    d.empresa = &d.controller->cuentasEmpresa();
    d.cobros = &providers.get<CobrosRepository>();
    d.cajaBancos = &providers.get<CajaBancosRepository>();
    d.periodo = &providers.get<FinanzasPeriodoStore>();
    d.permisos = permisos;
    d.economicos = &providers.get<EconomicosRepository>();
    d.proveedores = &providers.get<ProveedoresRepository>();
    return d;
}

// The form is built from m_args.entrada because args has already been moved from by then. Members
// are initialised in the order of their declaration, so m_args has to be declared before m_form,
// whatever the order written here.
RegistrarPagoSheet::RegistrarPagoSheet(RegistrarPagoDependencias deps, RegistrarPagoSheetArgs args, QWidget *parent)
    : QWidget(parent), m_deps(deps), m_args(std::move(args)), m_form(m_args.entrada)
{
    setObjectName(QStringLiteral("registrarPagoSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_vistas = new QStackedWidget(this);
    column->addWidget(m_vistas, 1);

    m_verificando = new QWidget(m_vistas);
    auto *verif = new QVBoxLayout(m_verificando);
    verif->addStretch(1);
    auto *ring = new CircularProgressIndicator(36, 4.0, m_verificando);
    followKorvanTheme(ring, [ring] { ring->setColor(KorvanTheme::of(ring).scheme.primary); });
    verif->addWidget(ring, 0, Qt::AlignHCenter);
    QLabel *verifTitulo = etiqueta(QStringLiteral("Verificando estado del pago…"), Rol::titulo, m_verificando);
    verifTitulo->setAlignment(Qt::AlignHCenter);
    verif->addWidget(verifTitulo);
    QLabel *verifNota =
        etiqueta(QStringLiteral("Comprobando en el servidor si sigue en borrador."), Rol::tenue, m_verificando);
    verifNota->setAlignment(Qt::AlignHCenter);
    verif->addWidget(verifNota);
    verif->addStretch(1);
    m_vistas->addWidget(m_verificando);

    m_soloLectura = new QWidget(m_vistas);
    construirSoloLectura(m_soloLectura);
    m_vistas->addWidget(m_soloLectura);

    m_editable = new QWidget(m_vistas);
    construirEditable(m_editable);
    m_vistas->addWidget(m_editable);

    // Needs all three pages built: it updates the amounts, methods and account of the editable
    // page even while another page is on show.
    refrescar();
    // Loading waits for the next turn of the event loop, so the constructor has returned and the
    // opener has connected cerrado and guardado before any of it runs. With this as the context
    // object, the call is dropped if the sheet is destroyed first.
    QTimer::singleShot(0, this, [this] { startDetached(arrancar(), kTag); });
}

RegistrarPagoSheet::~RegistrarPagoSheet() = default;

// An unknown expense id gives a null field from the map, and so a null result; callers have to
// check it.
QLineEdit *RegistrarPagoSheet::lineaEdit(qint64 idGasto) const
{
    KorvanMoneyField *f = m_lineas.value(idGasto);
    return f ? f->edit() : nullptr;
}

QAbstractButton *RegistrarPagoSheet::medioButton(const QString &id) const
{
    for (QAbstractButton *b : m_metodos)
        if (b->property("medio").toString() == id)
            return b;
    return nullptr;
}

// Null when the wallet is not in the row now. refrescarMetodos deletes and remakes these buttons
// when the visible wallets change, so the pointer should not be kept across a refresh.
QAbstractButton *RegistrarPagoSheet::billeteraButton(const QString &plataforma) const
{
    return m_billeteraButtons.value(plataforma);
}

// Makes only the frame of the page: title, an empty body and the close button. The contents of the
// body come from refrescarLectura, which refrescar calls when the form's view is the read-only
// one.
void RegistrarPagoSheet::construirSoloLectura(QWidget *page)
{
    QVBoxLayout *col = scrollingColumn(page);
    m_tituloLectura = etiqueta(m_form.tituloPagoConfirmado(), Rol::titulo, page);
    m_tituloLectura->setObjectName(QStringLiteral("pagoLecturaTitulo"));
    col->addWidget(m_tituloLectura);
    // Made again from the form each time it changes: it has no inputs to keep.
    m_lecturaCuerpo = new QWidget(page);
    m_lecturaCuerpo->setObjectName(QStringLiteral("pagoLecturaCuerpo"));
    auto *cuerpo = new QVBoxLayout(m_lecturaCuerpo);
    cuerpo->setContentsMargins(0, 0, 0, 0);
    cuerpo->setSpacing(12);
    col->addWidget(m_lecturaCuerpo);
    col->addStretch(1);
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), page);
    cerrar->setObjectName(QStringLiteral("pagoLecturaCerrar"));
    applySheetFooterPlainTextButtonStyle(cerrar);
    // The button only emits cerrado. abrirRegistrarPagoSheet turns that into a reject of the
    // dialog, so the sheet itself does not need to know what holds it.
    connect(cerrar, &QPushButton::clicked, this, &RegistrarPagoSheet::cerrado);
    col->addWidget(cerrar, 0, Qt::AlignHCenter);
}

// Creates the widgets once and connects them; values, visibility and enabled state are left to
// refrescar. The handlers share one pattern: write to m_form, start a balance load if the form
// asks for it, then refresh. Line edits use textEdited and combos use activated, which Qt emits
// for the user's actions only, while check boxes use toggled, which also fires on setChecked and
// so needs the m_refrescando guard.
void RegistrarPagoSheet::construirEditable(QWidget *page)
{
    QVBoxLayout *col = scrollingColumn(page);
    col->setSpacing(12);
    const QString prefijo = formatCurrencyPrefix(m_form.moneda());

    col->addWidget(construirCabecera(page));
    col->addWidget(construirClasificacion(page));

    // Operation: amount, method, account and balance.
    auto *operacion = new QWidget(page);
    auto *op = new QVBoxLayout(operacion);
    op->setContentsMargins(0, 0, 0, 0);
    op->setSpacing(10);

    auto *montoRow = new QHBoxLayout;
    m_monto = new KorvanMoneyField({.label = QStringLiteral("Monto a pagar"), .prefixText = prefijo}, operacion);
    m_monto->setObjectName(QStringLiteral("pagoMonto"));
    montoRow->addWidget(m_monto, 1);
    auto *switchCol = new QVBoxLayout;
    switchCol->addWidget(etiqueta(QStringLiteral("Comisión"), Rol::tenue, operacion));
    m_comisionSwitch = new QCheckBox(operacion);
    m_comisionSwitch->setObjectName(QStringLiteral("pagoComisionSwitch"));
    switchCol->addWidget(m_comisionSwitch);
    montoRow->addLayout(switchCol);
    op->addLayout(montoRow);
    m_comision = new KorvanMoneyField({.label = QStringLiteral("Comisión bancaria"), .prefixText = prefijo}, operacion);
    m_comision->setObjectName(QStringLiteral("pagoComision"));
    op->addWidget(m_comision);

    m_metodosHost = new QWidget(operacion);
    m_metodosGrid = new QGridLayout(m_metodosHost);
    m_metodosGrid->setContentsMargins(0, 0, 0, 0);
    m_metodosGrid->setHorizontalSpacing(0);
    m_metodosGrid->setVerticalSpacing(6);
    auto *grupoMedios = new QButtonGroup(this);
    for (const MedioPrincipal &m : kMedios) {
        auto *b = new QPushButton(m_metodosHost);
        b->setCheckable(true);
        // The property ties the button to its method. medioButton finds a button by it and
        // refrescarMetodos compares it with the form's method to decide which one is checked.
        b->setProperty("medio", QString::fromLatin1(m.id));
        // The grid's width decides the rows, never the labels' own width.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setKorvanStyleVariant(b, KorvanStyleVariant::segment);
        grupoMedios->addButton(b);
        m_metodos << b;
        const QString id = QString::fromLatin1(m.id);
        connect(b, &QPushButton::clicked, this, [this, id] { elegirMedio(id); });
    }
    op->addWidget(m_metodosHost);
    // colocarMetodos measures this host, not the sheet, so it has to run when the host itself gets
    // a new width. The sheet's own resizeEvent can come before the layouts have passed the new
    // size down.
    m_metodosHost->installEventFilter(this);

    m_billeterasHost = new QWidget(operacion);
    m_billeterasColumn = new QVBoxLayout(m_billeterasHost);
    m_billeterasColumn->setContentsMargins(0, 0, 0, 0);
    // This text must stay the first item of the column: refrescarMetodos clears the column from
    // index 1 on and keeps index 0.
    m_billeterasTexto = etiqueta(QString(), Rol::tenue, m_billeterasHost);
    m_billeterasColumn->addWidget(m_billeterasTexto);
    op->addWidget(m_billeterasHost);

    m_detraccionesAviso = etiqueta(QString(), Rol::aviso, operacion);
    m_detraccionesAviso->setObjectName(QStringLiteral("pagoDetraccionesAviso"));
    op->addWidget(m_detraccionesAviso);
    m_complemento = new QPushButton(QStringLiteral("Pagar excedente con cuenta operativa"), operacion);
    setKorvanStyleVariant(m_complemento, KorvanStyleVariant::textButton);
    op->addWidget(m_complemento, 0, Qt::AlignRight);

    // The combo and the decorated field around it are kept apart on purpose: refrescarCuenta fills
    // and enables the combo but shows or hides the field, so that the label and icon go with it.
    m_cuentaBox = new QComboBox(operacion);
    m_cuentaBoxField = moduleMasterSheetDropdownDecoration(m_cuentaBox, QStringLiteral("Cuenta de pago"),
                                                           QStringLiteral("account_balance"));
    op->addWidget(m_cuentaBoxField);
    m_instrumentoBox = new QComboBox(operacion);
    m_instrumentoField = moduleMasterSheetDropdownDecoration(m_instrumentoBox, QStringLiteral("Tarjeta de crédito"),
                                                             QStringLiteral("credit_card"));
    op->addWidget(m_instrumentoField);
    // Stands in for the combo when there is nothing to choose: a single detractions account, the
    // account linked to a wallet, or a load still under way.
    m_cuentaFija = etiqueta(QString(), Rol::cuerpo, operacion);
    m_cuentaFija->setObjectName(QStringLiteral("pagoCuentaFija"));
    op->addWidget(m_cuentaFija);
    m_cuentaAviso = etiqueta(QString(), Rol::aviso, operacion);
    m_cuentaAviso->setObjectName(QStringLiteral("pagoCuentaAviso"));
    m_cuentaAviso->setCursor(Qt::PointingHandCursor);
    op->addWidget(m_cuentaAviso);
    m_saldoTitulo = etiqueta(QStringLiteral("Saldo disponible en cuenta"), Rol::tenue, operacion);
    m_saldoTitulo->setAlignment(Qt::AlignHCenter);
    op->addWidget(m_saldoTitulo);
    m_saldoView = etiqueta(QString(), Rol::saldo, operacion);
    m_saldoView->setObjectName(QStringLiteral("pagoSaldo"));
    m_saldoView->setAlignment(Qt::AlignHCenter);
    op->addWidget(m_saldoView);
    m_saldoNota = etiqueta(QString(), Rol::tenue, operacion);
    m_saldoNota->setAlignment(Qt::AlignHCenter);
    op->addWidget(m_saldoNota);
    col->addWidget(FinanzasSheetTheme::groupedSection(page, operacion, QStringLiteral("account_balance_wallet"),
                                                      QStringLiteral("Operación")));

    col->addWidget(construirFechaYComprobantes(page));

    // The split across expenses, only for several.
    auto *desglose = new QWidget(page);
    auto *dl = new QVBoxLayout(desglose);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(construirModos(desglose));
    // Each expense's row is one widget, so a voucher plan can take the rows
    // into its cards (amount fields and all) and give them back.
    m_filasPlano = new QWidget(desglose);
    m_filasPlano->setObjectName(QStringLiteral("pagoFilasGasto"));
    auto *plano = new QVBoxLayout(m_filasPlano);
    plano->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(m_filasPlano);
    // Each expense gets a row with its texts, its voucher switch and its amount. The fields go
    // into maps keyed by idGasto, which is how refrescarMontos and lineaEdit find them later, so
    // the ids must be distinct within one payment.
    for (const GastoPendiente &g : m_form.gastos()) {
        auto *fila = new QWidget(m_filasPlano);
        fila->setObjectName(QStringLiteral("filaGasto_%1").arg(g.idGasto));
        auto *row = new QHBoxLayout(fila);
        row->setContentsMargins(0, 0, 0, 0);
        auto *textos = new QVBoxLayout;
        textos->addWidget(etiqueta(g.descripcionCorta(), Rol::cuerpo, fila));
        const QString unidad = g.ejecutoraNombre.value_or(QString()).trimmed();
        textos->addWidget(etiqueta(unidad.isEmpty() ? QStringLiteral("—") : unidad, Rol::tenue, fila));
        textos->addWidget(etiqueta(QStringLiteral("saldo pendiente %1 (reparto manual)")
                                       .arg(formatAppCurrency(m_form.topeMontoAplicableLinea(g), g.moneda)),
                                   Rol::tenue, fila));
        auto *exige = new QCheckBox(QStringLiteral("Exige comprobante fiscal"), fila);
        exige->setObjectName(QStringLiteral("exige_%1").arg(g.idGasto));
        setKorvanStyleVariant(exige, KorvanStyleVariant::switchToggle);
        textos->addWidget(exige);
        m_exige.insert(g.idGasto, exige);
        // One expense has its supplier under the voucher question.
        if (!m_form.unGasto())
            textos->addWidget(construirProveedor(g.idGasto, fila));
        // toggled also fires when code changes the switch, hence the m_refrescando test; without
        // it a refresh would write back into the form and start another refresh. Turning the
        // requirement off then asks for suppliers for this expense alone, after the refresh has
        // shown the new state.
        connect(exige, &QCheckBox::toggled, this, [this, id = g.idGasto](bool on) {
            if (m_refrescando || m_form.interaccionBloqueada())
                return;
            m_form.setRequiereComprobante(id, on);
            refrescar();
            if (!on)
                pedirProveedores({id});
        });
        row->addLayout(textos, 1);
        auto *linea = new KorvanMoneyField({.hintText = QStringLiteral("0.00")}, fila);
        linea->setMaximumWidth(140);
        m_lineas.insert(g.idGasto, linea);
        const qint64 id = g.idGasto;
        // The line's text goes in before the commission is reconsidered, because that step depends
        // on whether the operation is complete, and the refresh comes last so that it shows the
        // result of both.
        connect(linea->edit(), &QLineEdit::textEdited, this, [this, id](const QString &t) {
            m_form.setLineaTexto(id, t);
            m_form.actualizarComisionVisualSegunCompletitud();
            refrescar();
        });
        row->addWidget(linea);
        plano->addWidget(fila);
        m_filasGasto.insert(g.idGasto, fila);
    }
    m_repartoCaja = new QFrame(desglose);
    // The name is also the selector in the style sheet of pintarPanelReparto; if one changes
    // without the other, the card loses its background, border and text colour.
    m_repartoCaja->setObjectName(QStringLiteral("pagoRepartoPanel"));
    auto *repartoFila = new QHBoxLayout(m_repartoCaja);
    repartoFila->setContentsMargins(8, 8, 8, 8);
    repartoFila->setSpacing(8);
    m_repartoIcono = new QLabel(m_repartoCaja);
    m_repartoIcono->setFixedSize(18, 18);
    m_reparto = new QLabel(m_repartoCaja);
    m_reparto->setWordWrap(true);
    repartoFila->addWidget(m_repartoIcono, 0, Qt::AlignTop);
    repartoFila->addWidget(m_reparto, 1);
    // Registered after the icon and text labels exist, because the callback paints all three. It
    // covers theme changes, while a change of look is painted by refrescarMontos.
    followKorvanTheme(m_repartoCaja, [this] { pintarPanelReparto(m_repartoCaja, m_repartoIcono, m_reparto); });
    dl->addWidget(m_repartoCaja);
    m_desglose = FinanzasSheetTheme::groupedSection(page, desglose, QStringLiteral("list"),
                                                    QStringLiteral("Desglose por gasto"));
    col->addWidget(m_desglose);

    m_guardarAviso = etiqueta(QString(), Rol::aviso, page);
    m_guardarAviso->setObjectName(QStringLiteral("pagoGuardarAviso"));
    col->addWidget(m_guardarAviso);
    col->addStretch(1);
    col->addWidget(construirPie(page));

    // The order matters: the new total is stored first, then the split across several expenses is
    // settled from it, then the commission, and only then are the widgets refreshed. Refreshing
    // earlier would show a split that belongs to the previous total.
    connect(m_monto->edit(), &QLineEdit::textEdited, this, [this](const QString &t) {
        m_form.setMontoTexto(t);
        m_form.asegurarRepartoManualMulti();
        m_form.actualizarComisionVisualSegunCompletitud();
        refrescar();
    });
    connect(m_comisionSwitch, &QCheckBox::toggled, this, [this](bool on) {
        if (m_refrescando)
            return;
        m_form.setComisionActiva(on);
        refrescar();
    });
    connect(m_comision->edit(), &QLineEdit::textEdited, this, [this](const QString &t) {
        m_form.setComisionTexto(t);
        refrescar();
    });
    // The account is chosen before cargarSaldo, since loadSaldo reads the form's selected account
    // when it starts. An entry without an id is ignored and leaves the form as it was.
    connect(m_cuentaBox, &QComboBox::activated, this, [this] {
        if (const std::optional<qint64> id = comboId(m_cuentaBox)) {
            m_form.elegirCuenta(*id);
            cargarSaldo();
            refrescar();
        }
    });
    // No balance is loaded here, unlike for an account: saldoDisponible gives no balance for a
    // credit method.
    connect(m_instrumentoBox, &QComboBox::activated, this, [this] {
        if (const std::optional<qint64> id = comboId(m_instrumentoBox)) {
            m_form.elegirInstrumento(*id);
            refrescar();
        }
    });
    // Changes from the detractions account to an operating one for the part its balance does not
    // cover. The balance is fetched again only when the form reports that the change calls for it.
    connect(m_complemento, &QPushButton::clicked, this, [this] {
        if (m_form.interaccionBloqueada())
            return;
        if (m_form.cambiarAComplementoOperativo())
            cargarSaldo();
        refrescar();
    });
    // A QLabel has no clicked signal, so eventFilter catches the mouse release on this notice and
    // opens the place it points to.
    m_cuentaAviso->installEventFilter(this);
}

// The reference title is shortened by the sheet's width: at 379 px it reads "Ref. (opcional)", at
// 380 px the full form. The null test covers a resize that comes when that label does not exist.
void RegistrarPagoSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    colocarMetodos();
    if (m_referenciaTitulo)
        m_referenciaTitulo->setText(width() < 380 ? QStringLiteral("Ref. (opcional)") : QStringLiteral("Referencia (opcional)"));
}

// Lays the method buttons out again for the host's width and sets text, position in the segment
// and grid cell together. It is called on each resize and each refresh, so it leaves early when
// nothing would change.
void RegistrarPagoSheet::colocarMetodos()
{
    if (!m_metodosGrid)
        return;
    // Two rows of short labels below 400 px, one row of five from there.
    const bool estrecho = m_metodosHost->width() < 400;
    const int filas = estrecho ? 2 : 1;
    // The count test matters on the first call: the grid is still empty then, so the buttons are
    // placed whatever m_filasMetodo holds. Later calls with the same number of rows stop here.
    if (filas == m_filasMetodo && m_metodosGrid->count() == m_metodos.size())
        return;
    m_filasMetodo = filas;
    // removeWidget takes the button out of the layout only; the button keeps its parent, its
    // checked state and its connections, and is added again below.
    for (QAbstractButton *b : std::as_const(m_metodos))
        m_metodosGrid->removeWidget(b);
    for (int i = 0; i < m_metodos.size(); ++i) {
        QAbstractButton *b = m_metodos.at(i);
        const MedioPrincipal &m = kMedios[i];
        b->setText(QString::fromUtf8(estrecho ? m.corto : m.label));
        // Narrow mode uses six grid columns so that rows of three and of two fill the same width.
        // Buttons 0 to 2 take two columns each, starting at 0, 2 and 4; buttons 3 and 4 take three
        // each, starting at 0 and 3. For i = 4, enFila is 1 and largo is 2, so the button is the
        // "last" of its row; in wide mode the same button has enFila 4 of 5 and is "last" too.
        const int enFila = estrecho ? (i < 3 ? i : i - 3) : i;
        const int largo = estrecho ? (i < 3 ? 3 : 2) : 5;
        setKorvanSegmentPosition(b, largo == 1 ? "only" : enFila == 0 ? "first" : enFila == largo - 1 ? "last" : "middle");
        // Narrow: three above and two below, each row across the full width.
        if (estrecho)
            m_metodosGrid->addWidget(b, i < 3 ? 0 : 1, i < 3 ? 2 * i : 3 * (i - 3), 1, i < 3 ? 2 : 3);
        else
            m_metodosGrid->addWidget(b, 0, i);
    }
}

// A click has already touched the button's checked state by the time this runs. When the form is
// blocked or the method is the current one, nothing is chosen, but the refresh still puts the
// buttons back in line with the form.
void RegistrarPagoSheet::elegirMedio(const QString &id)
{
    if (m_form.interaccionBloqueada() || id == m_form.medio()) {
        refrescar();
        return;
    }
    // Moves the keyboard focus from the amount fields to the sheet before the method changes, as
    // the fields may become hidden or read-only.
    setFocus();
    if (m_form.elegirMedioPrincipal(id))
        cargarSaldo();
    refrescar();
}

// There is no test for the wallet already chosen, unlike in elegirMedio: the form takes the choice
// and its result says whether the balance has to be loaded again.
void RegistrarPagoSheet::elegirBilletera(const QString &plataforma)
{
    if (m_form.interaccionBloqueada())
        return;
    setFocus();
    if (m_form.elegirBilletera(plataforma))
        cargarSaldo();
    refrescar();
}

// Lets the user pick which wallets appear in the methods row. The ticks work on a copy of the
// list, so the form changes only on "Aplicar", and "Cancelar" simply drops the copy. With no
// candidates there is a warning and no dialog.
void RegistrarPagoSheet::mostrarSelectorBilleteras()
{
    const QStringList candidatas = m_form.plataformasBilleteras();
    if (candidatas.isEmpty()) {
        MirethFeedback::warning(QStringLiteral("No hay billeteras configuradas en Mi Empresa."));
        return;
    }
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("selectorBilleteras"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    const KorvanThemeData t = KorvanTheme::of(this);
    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *cabecera = new QHBoxLayout;
    auto *iconoCabecera = new QLabel(contenido);
    iconoCabecera->setPixmap(
        MaterialIcons::icon(QStringLiteral("account_balance_wallet"), t.scheme.primary).pixmap(22, 22));
    cabecera->addWidget(iconoCabecera);
    cabecera->addWidget(etiqueta(QStringLiteral("Billeteras en la grilla"), Rol::titulo, contenido), 1);
    col->addLayout(cabecera);
    col->addWidget(etiqueta(QStringLiteral("Selecciona hasta 4 billeteras para mostrar como medio de pago."), Rol::tenue,
                            contenido));
    // Shared ownership is needed because this method returns as soon as the dialog is open. The
    // check boxes and the accepted handler all hold the same list, which lives until the last of
    // them is gone.
    auto copia = std::make_shared<QStringList>(m_form.billeterasVisibles());
    // The rows scroll past half the window's height.
    auto *lista = new QWidget;
    auto *filas = new QVBoxLayout(lista);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(2);
    for (const QString &p : candidatas) {
        auto *c = new QCheckBox(RegistrarPagoForm::labelDePlataforma(p), lista);
        c->setObjectName(QStringLiteral("billetera_") + p);
        c->setIcon(MaterialIcons::icon(QStringLiteral("account_balance_wallet"), t.scheme.onSurfaceVariant));
        c->setChecked(copia->contains(p));
        // Uses clicked, not toggled, so the setChecked(false) below does not call this handler
        // again. The button is already ticked when the handler runs, so a tick past the limit must
        // be undone by hand: with kMaxBilleterasVisibles wallets in the copy, one more is unticked
        // at once and not added. Unticking is not limited, and a wallet ticked again goes to the
        // end of the copy.
        connect(c, &QCheckBox::clicked, dialog, [c, p, copia](bool on) {
            if (on && copia->size() >= RegistrarPagoForm::kMaxBilleterasVisibles) {
                c->setChecked(false);
                return;
            }
            if (on)
                copia->append(p);
            else
                copia->removeAll(p);
        });
        filas->addWidget(c);
    }
    auto *scroll = new QScrollArea(contenido);
    scroll->setWidget(lista);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    lista->setAutoFillBackground(false);
    // With a window 800 px high the limit is 400. A list needing 150 px gets a minimum of 150 and
    // shows whole; one needing 600 gets a minimum and a maximum of 400 and scrolls. Without the
    // minimum, the scroll area could shrink below a short list.
    const int mitad = KorvanTheme::windowSize(this).height() / 2;
    scroll->setMaximumHeight(mitad);
    scroll->setMinimumHeight(std::min(mitad, lista->sizeHint().height()));
    col->addWidget(scroll);
    auto *pie = new QHBoxLayout;
    pie->addStretch(1);
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), contenido);
    setKorvanStyleVariant(cancelar, KorvanStyleVariant::textButton);
    auto *aplicar = new QPushButton(QStringLiteral("Aplicar"), contenido);
    aplicar->setObjectName(QStringLiteral("billeterasAplicar"));
    setKorvanStyleVariant(aplicar, KorvanStyleVariant::filledButton);
    pie->addWidget(cancelar);
    pie->addWidget(aplicar);
    col->addLayout(pie);
    connect(cancelar, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(aplicar, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *marco = new QVBoxLayout(dialog);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(KorvanPanels::serviciosGlassPanelShell(dialog, contenido, QMargins(20, 20, 20, 16), t.scheme.primary));
    // Keeps 16 px free on each side, within 280 to 360 px: a window of 375 gives 343, one of 1000
    // gives 360, and one of 300 gives 280, since 268 is under the minimum.
    dialog->setFixedWidth(std::min(360, std::max(280, KorvanTheme::windowSize(this).width() - 32)));
    QPointer<RegistrarPagoSheet> self(this);
    connect(dialog, &QDialog::accepted, this, [self, copia] {
        if (!self)
            return;
        if (self->m_form.aplicarBilleterasVisibles(*copia))
            self->cargarSaldo();
        self->refrescar();
    });
    // open() shows the dialog as a modal and returns at once, so nothing after this call may count
    // on a choice; the result arrives through accepted.
    dialog->open();
}

// Starts a load without waiting for it. Several may run at the same time, and loadSaldo numbers
// them to tell them apart.
void RegistrarPagoSheet::cargarSaldo()
{
    startDetached(loadSaldo(), kTag);
}

// The one step that brings the widgets in line with the form, to be called after each change to
// m_form. While it runs, m_refrescando is true and the check box handlers ignore their signals.
// The flag is a plain bool, not a counter: a refresh method that called refrescar again would
// clear it before the outer run had ended.
void RegistrarPagoSheet::refrescar()
{
    m_refrescando = true;
    switch (m_form.vista()) {
    case RegistrarPagoVista::verificando:
        m_vistas->setCurrentWidget(m_verificando);
        break;
    case RegistrarPagoVista::soloLectura:
        m_vistas->setCurrentWidget(m_soloLectura);
        refrescarLectura();
        break;
    case RegistrarPagoVista::editable:
        m_vistas->setCurrentWidget(m_editable);
        break;
    }
    refrescarMontos();
    refrescarMetodos();
    refrescarCuenta();
    refrescarComprobantes();
    refrescarPie();
    m_refrescando = false;
}

void RegistrarPagoSheet::refrescarMontos()
{
    const bool habilitados = m_form.camposOperacionHabilitados();
    // The text is set only when it differs, because setText moves the cursor to the end. While the
    // user types, form and field already agree, so the cursor stays where it is. The commission
    // and the expense lines below follow the same rule.
    if (m_monto->edit()->text() != m_form.montoTexto())
        m_monto->edit()->setText(m_form.montoTexto());
    m_monto->edit()->setReadOnly(!habilitados);
    // Only a single expense gets its error under the total, as the total is then that expense's
    // amount. With several, the split card gives the message instead. An absent message becomes an
    // empty text, which clears an earlier error.
    if (m_form.unGasto())
        m_monto->setErrorText(m_form.mensajeValidacionMonto(m_form.gastos().first(), m_form.montoTexto()).value_or(QString()));
    const bool cargo = m_form.aplicaCargoBancario();
    m_comisionSwitch->parentWidget()->setVisible(true);
    m_comisionSwitch->setVisible(cargo);
    // The commission can be switched only once the rest of the operation is complete, so this
    // depends on the other fields and has to be worked out again after each edit.
    m_comisionSwitch->setEnabled(habilitados && m_form.operacionPagoCompletaEnSheet());
    m_comisionSwitch->setChecked(m_form.comisionActiva());
    m_comision->setVisible(cargo && m_form.comisionActiva());
    if (m_comision->edit()->text() != m_form.comisionTexto())
        m_comision->edit()->setText(m_form.comisionTexto());
    m_comision->edit()->setReadOnly(!m_form.comisionEditableEnSheet());
    m_comision->setErrorText(m_form.mensajeValidacionComision().value_or(QString()));

    m_desglose->setVisible(!m_form.unGasto());
    for (auto it = m_lineas.cbegin(); it != m_lineas.cend(); ++it) {
        if (it.value()->edit()->text() != m_form.lineaTexto(it.key()))
            it.value()->edit()->setText(m_form.lineaTexto(it.key()));
        it.value()->edit()->setReadOnly(!habilitados);
    }
    // The form returns a look and a text together, or nothing when there is no split to report, in
    // which case the card is hidden.
    const auto panel = m_form.panelReparto();
    m_repartoCaja->setVisible(panel.has_value());
    if (panel) {
        m_reparto->setText(panel->second);
        // The card is repainted only when its look changes, as that sets a new style sheet. The
        // isValid test is for the first time: an unset property reads as 0, so a first look with
        // the value 0 would seem unchanged and would be left without its property.
        if (m_repartoCaja->property("look").toInt() != int(panel->first) || !m_repartoCaja->property("look").isValid()) {
            m_repartoCaja->setProperty("look", int(panel->first));
            pintarPanelReparto(m_repartoCaja, m_repartoIcono, m_reparto);
        }
    }
}

void RegistrarPagoSheet::refrescarMetodos()
{
    colocarMetodos();
    const bool bloqueado = m_form.interaccionBloqueada();
    for (QAbstractButton *b : std::as_const(m_metodos)) {
        b->setChecked(b->property("medio").toString() == m_form.medio());
        b->setEnabled(!bloqueado);
    }
    // The wallets row, for a transfer or a wallet method only.
    const QString medio = m_form.medio();
    const bool conBilleteras = medio == QLatin1String("transferencia") || m_form.esMedioDigital();
    m_billeterasHost->setVisible(conBilleteras);
    const QStringList visibles = m_form.billeterasVisibles();
    // The wallet buttons are remade only when the visible list differs from the one laid out last,
    // order included. An ordinary refresh, such as one per keystroke, just updates their checked
    // and enabled state further down.
    if (visibles != m_billeterasPuestas) {
        qDeleteAll(m_billeteraButtons);
        m_billeteraButtons.clear();
        while (m_billeterasColumn->count() > 1)
            delete m_billeterasColumn->takeAt(1);
        if (!visibles.isEmpty()) {
            auto *fila = new QWidget(m_billeterasHost);
            auto *row = new QHBoxLayout(fila);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            for (int i = 0; i < visibles.size(); ++i) {
                const QString p = visibles.at(i);
                auto *b = new QPushButton(RegistrarPagoForm::labelDePlataforma(p), fila);
                b->setCheckable(true);
                setKorvanStyleVariant(b, KorvanStyleVariant::segment);
                setKorvanSegmentPosition(b, visibles.size() == 1 ? "only"
                                            : i == 0              ? "first"
                                            : i == visibles.size() - 1 ? "last"
                                                                       : "middle");
                m_billeteraButtons.insert(p, b);
                connect(b, &QPushButton::clicked, this, [this, p] { elegirBilletera(p); });
                row->addWidget(b);
            }
            auto *elegir = new QPushButton(QStringLiteral("Elegir"), fila);
            elegir->setObjectName(QStringLiteral("elegirBilleteras"));
            setKorvanStyleVariant(elegir, KorvanStyleVariant::textButton);
            connect(elegir, &QPushButton::clicked, this, [this] {
                if (!m_form.interaccionBloqueada())
                    mostrarSelectorBilleteras();
            });
            row->addWidget(elegir);
            m_billeterasColumn->addWidget(fila);
        }
        m_billeterasPuestas = visibles;
    }
    for (auto it = m_billeteraButtons.cbegin(); it != m_billeteraButtons.cend(); ++it) {
        it.value()->setChecked(it.key() == medio);
        it.value()->setEnabled(!bloqueado);
    }
    // Loading is tested first, so the row does not claim there are no wallets before the answer is
    // in. After that, two empty cases are told apart: none configured in the company, or some
    // configured but none picked for the row.
    if (m_form.cargandoBilleteras())
        m_billeterasTexto->setText(QStringLiteral("Cargando billeteras…"));
    else if (visibles.isEmpty())
        m_billeterasTexto->setText(m_form.billeteras().isEmpty()
                                       ? QStringLiteral("Sin billeteras configuradas en Mi Empresa.")
                                       : QStringLiteral("Ninguna billetera seleccionada para mostrar."));
    m_billeterasTexto->setVisible(m_form.cargandoBilleteras() || visibles.isEmpty());

    // Detractions notices: none for wallets and credit.
    QString aviso;
    // Hidden first and shown only in the branch with an excess, so leaving that case by any route
    // takes the button away.
    m_complemento->setVisible(false);
    if (!m_form.esMedioDigital() && !m_form.esMedioCredito()) {
        // The complement mode is tested before the detractions account, so a payment already moved
        // to an operating account shows its own notice and no longer offers the button.
        if (m_form.modoComplementoOperativo() && m_form.pagoPermiteOpcionDetracciones()) {
            aviso = QStringLiteral("Pago complementario desde cuenta operativa (excedente no cubierto por la cuenta "
                                   "sistema detracciones). Mismo rubro tributario.");
        } else if (m_form.enModoCuentaDetracciones()) {
            aviso = QStringLiteral("Cuenta sistema detracciones (subtipo exclusivo). No es una cuenta operativa aunque "
                                   "sea del Banco de la Nación.");
            if (const std::optional<Decimal> exceso = m_form.excedenteDetracciones()) {
                // A missing or negative balance counts as zero in the message: with -50 in the
                // account, it says that up to 0 can be paid from it, not a negative amount.
                const Decimal saldo = std::max(m_form.saldo().value_or(Decimal()), Decimal());
                aviso += QStringLiteral("\n\nSaldo detracciones insuficiente. Registra hasta %1 desde esta cuenta y el "
                                        "excedente (%2) con una cuenta operativa.")
                             .arg(formatAppCurrency(saldo, m_form.moneda()), formatAppCurrency(*exceso, m_form.moneda()));
                m_complemento->setVisible(true);
                m_complemento->setEnabled(!bloqueado);
            }
        }
    }
    m_detraccionesAviso->setText(aviso);
    m_detraccionesAviso->setVisible(!aviso.isEmpty());
}

// Shows how the payment is funded. The three branches (credit, wallet, bank account or cash) each
// end in exactly one of four results: a notice, a fixed text, the account combo or the instrument
// combo. The locals start empty or false, so setting one of them is enough for the block after the
// branches to hide the other three.
void RegistrarPagoSheet::refrescarCuenta()
{
    const bool bloqueado = m_form.interaccionBloqueada();
    QString aviso;
    QString fija;
    bool combo = false;
    bool instrumento = false;
    const QString medio = m_form.medio();
    if (m_form.esMedioCredito()) {
        const QString tipo = medio == QLatin1String("tarjeta") ? QStringLiteral("tarjeta de crédito")
                                                              : QStringLiteral("línea de crédito");
        const QList<InstrumentoFinanciero> lista = m_form.instrumentosCreditoFiltrados();
        // The loading state comes before the empty one; otherwise the sheet would say that no card
        // is configured while the list is still on its way.
        if (m_form.cargandoInstrumentos()) {
            fija = QStringLiteral("Cargando…");
        } else if (lista.isEmpty()) {
            aviso = QStringLiteral("No hay %1 configurada. Agrégala en Mi Empresa → Instrumentos.").arg(tipo);
            // destino holds the company page anchor that eventFilter opens when the notice is
            // clicked. The label is shared by all the notices, so a branch that sets a notice must
            // set destino too, with -1 for no destination, or the click would follow the one
            // before.
            m_cuentaAviso->setProperty("destino", int(EmpresaFinanzasAnchor::cuentasBancarias));
        } else {
            instrumento = true;
            QList<std::pair<QString, qint64>> items;
            // An instrument whose alias is blank is still listed, by its number: id 12 reads
            // "Instrumento 12".
            for (const InstrumentoFinanciero &i : lista)
                items.append({i.alias.trimmed().isEmpty() ? QStringLiteral("Instrumento %1").arg(i.idInstrumento) : i.alias,
                              i.idInstrumento});
            const std::optional<InstrumentoFinanciero> &elegido = m_form.instrumentoSeleccionado();
            fillCombo(m_instrumentoBox, items, elegido ? std::optional<qint64>(elegido->idInstrumento) : std::nullopt);
            if (auto *f = qobject_cast<KorvanLabeledField *>(m_instrumentoField))
                f->setLabelText(medio == QLatin1String("tarjeta") ? QStringLiteral("Tarjeta de crédito")
                                                                  : QStringLiteral("Línea de crédito"));
        }
    } else if (m_form.esMedioDigital()) {
        const QString nombre = RegistrarPagoForm::labelDePlataforma(medio);
        if (m_form.cargandoBilleteras()) {
            fija = QStringLiteral("Cargando…");
        } else if (m_form.errorBilleteras()) {
            aviso = QStringLiteral("Error al cargar billeteras: ") + *m_form.errorBilleteras();
            m_cuentaAviso->setProperty("destino", -1);
        } else if (!m_form.billeteraSeleccionada()) {
            aviso = QStringLiteral("Sin billetera %1 vinculada. Configúrala en Mi Empresa → Billeteras para continuar.")
                        .arg(nombre);
            m_cuentaAviso->setProperty("destino", int(EmpresaFinanzasAnchor::billeteras));
        } else {
            const qint64 idCuenta = m_form.billeteraSeleccionada()->idCuentaBancaria;
            // The wallet knows only the id of its linked account. The text starts as that id and
            // is replaced by the usual account label if the id is among the accounts given to the
            // sheet, so an account missing from that list still shows something.
            QString cuenta = QStringLiteral("Cuenta id %1").arg(idCuenta);
            for (const CuentaBancaria &c : m_args.entrada.cuentas)
                if (c.idCuenta == idCuenta)
                    cuenta = FinanzasCuentaFilters::etiquetaCuentaListado(c);
            fija = QStringLiteral("Cuenta de pago (vinculada a %1): %2").arg(nombre, cuenta);
        }
    } else {
        const QList<CuentaBancaria> permitidas = m_form.cuentasPermitidas();
        if (permitidas.isEmpty()) {
            // The detractions case is tested before plain cash, because both are true there and
            // its message is the one that tells the user what to choose instead.
            if (m_form.enModoCuentaDetracciones() && m_form.esEfectivo())
                aviso = QStringLiteral("La cuenta detracciones (BN) no admite efectivo. Usa transferencia o depósito.");
            else if (m_form.esEfectivo())
                aviso = QStringLiteral("No hay caja chica configurada. Agrégala en Mi Empresa.");
            else
                aviso = QStringLiteral("No hay cuentas bancarias configuradas.");
            m_cuentaAviso->setProperty("destino", -1);
        } else if (m_form.enModoCuentaDetracciones() && permitidas.size() == 1) {
            fija = QStringLiteral("Cuenta detracciones (BN): ") +
                   FinanzasCuentaFilters::etiquetaCuentaListado(permitidas.first());
        } else {
            combo = true;
            QList<std::pair<QString, qint64>> items;
            for (const CuentaBancaria &c : permitidas)
                items.append({FinanzasCuentaFilters::etiquetaCuentaListado(c), c.idCuenta});
            // A stored account that matches none shows no choice until one is picked.
            const std::optional<qint64> elegida = m_form.cuentaGuardadaSinResolver()
                                                      ? std::nullopt
                                                      : std::optional<qint64>(m_form.cuentaSeleccionada().idCuenta);
            fillCombo(m_cuentaBox, items, elegida);
            if (auto *f = qobject_cast<KorvanLabeledField *>(m_cuentaBoxField))
                f->setLabelText(m_form.esEfectivo() ? QStringLiteral("Caja chica") : QStringLiteral("Cuenta de pago"));
        }
    }
    m_cuentaBoxField->setVisible(combo);
    m_cuentaBox->setEnabled(!bloqueado);
    m_instrumentoField->setVisible(instrumento);
    m_instrumentoBox->setEnabled(!bloqueado);
    m_cuentaFija->setText(fija);
    m_cuentaFija->setVisible(!fija.isEmpty());
    m_cuentaAviso->setText(aviso);
    m_cuentaAviso->setVisible(!aviso.isEmpty());

    // Balance: none for credit.
    QString nota;
    // The note and the balance exclude each other. The note is empty only when no load is running
    // and the form has a balance, which is what allows m_form.saldo()-> further down: the
    // conditional reads it only when tarjeta is true.
    if (m_form.cargandoSaldo())
        nota = QStringLiteral("Cargando saldo…");
    else if (!m_form.saldo())
        nota = QStringLiteral("No se pudo calcular el saldo de la cuenta. Revisa la conexión e inténtalo de nuevo.");
    const bool tarjeta = m_form.muestraSaldo() && nota.isEmpty();
    m_saldoView->setText(tarjeta ? QStringLiteral("%1 %2").arg(
                                       formatCurrencyAccountCuentaLabel(m_form.cuentaSeleccionada().moneda),
                                       m_form.saldo()->roundedToCents().toString(2))
                                 : QString());
    m_saldoTitulo->setVisible(tarjeta);
    m_saldoView->setVisible(tarjeta);
    m_saldoNota->setText(nota);
    m_saldoNota->setVisible(m_form.muestraSaldo() && !nota.isEmpty());

    // Two independent reasons can hold back a save, the account and the detractions balance; both
    // are shown, one per line, in the notice above the footer.
    QStringList avisos;
    if (const std::optional<QString> a = m_form.avisoCuentaParaGuardar())
        avisos << *a;
    if (const std::optional<QString> a = m_form.avisoSaldoDetracciones())
        avisos << *a;
    m_guardarAviso->setText(avisos.join(QLatin1Char('\n')));
    m_guardarAviso->setVisible(!avisos.isEmpty());
}

// Watches two objects: the methods host, to lay the buttons out at its real width, and the notice
// label, to act as a link. The events are not consumed; both go on to the base class.
bool RegistrarPagoSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_metodosHost && event->type() == QEvent::Resize)
        colocarMetodos();
    if (watched == m_cuentaAviso && event->type() == QEvent::MouseButtonRelease) {
        // A property that was not set reads as 0, which passes the >= 0 test and could stand for a
        // real anchor, so isValid is needed as well. A destino of -1 means that the notice leads
        // nowhere.
        const int destino = m_cuentaAviso->property("destino").toInt();
        if (destino >= 0 && m_cuentaAviso->property("destino").isValid())
            ModuleNavigationBus::goToEmpresa(static_cast<EmpresaFinanzasAnchor>(destino));
    }
    return QWidget::eventFilter(watched, event);
}

// Runs once after the sheet is built and takes one of three routes set by the form: a new payment,
// an existing one to be read only, or a draft whose state must first be confirmed with the server.
// The thumbnails come at the end of each route, so their downloads do not hold up accounts and
// balance.
QCoro::Task<void> RegistrarPagoSheet::arrancar()
{
    const AliveGuard vivo(this);
    switch (m_form.arranque()) {
    case RegistrarPagoArranque::nuevo: {
        const AliveGuard alive(this);
        co_await bootstrapBilleterasYSaldo();
        if (!alive)
            co_return;
        co_await precargarMiniaturas();
        break;
    }
    case RegistrarPagoArranque::cargarSoloLectura:
        co_await cargarPagoExistenteSoloLectura();
        break;
    case RegistrarPagoArranque::verificarBorrador:
        co_await verificarYBootstrapBorrador();
        break;
    }
    // Reached also when a route has caught a failed read, so m_arrancado means that the start has
    // ended, not that everything was loaded.
    if (vivo)
        m_arrancado = true;
}

void RegistrarPagoSheet::recargarListado()
{
    startDetached(m_deps.controller->recargarDatos(false), kTag);
}

// A draft in the list may have been confirmed elsewhere in the meantime, so the payment is read
// again before editing is allowed. If it is still a draft, its details fill the form and the loads
// follow; if not, the list is reloaded and the start ends there. It does nothing without a stored
// payment or outside the checking view.
QCoro::Task<void> RegistrarPagoSheet::verificarYBootstrapBorrador()
{
    const AliveGuard alive(this);
    if (!m_args.entrada.grupo || m_form.vista() != RegistrarPagoVista::verificando)
        co_return;
    try {
        // The task is kept in a local, so it lives in the coroutine's frame until the wait is
        // over.
        QCoro::Task<PagoConItemsDetalle> lectura =
            m_deps.controller->obtenerPagoConItems(m_args.entrada.grupo->pago.idPago);
        const PagoConItemsDetalle detalle = co_await std::move(lectura);
        if (!alive)
            co_return;
        // Spaces and letter case are ignored, so " Borrador " counts as a draft; any other state,
        // an empty one included, does not.
        const bool borrador = detalle.pago.estado.trimmed().toLower() == QLatin1String("borrador");
        m_form.verificacionResuelta(borrador);
        refrescar();
        if (!borrador) {
            recargarListado();
            co_return;
        }
        m_form.aplicarBorradorInicial(detalle);
        refrescar();
        co_await bootstrapBilleterasYSaldo();
        if (!alive)
            co_return;
        // Comes after bootstrapBilleterasYSaldo, when the wallets and instruments are loaded and
        // the account has been aligned with the permitted ones, so the choice stored in the
        // payment is applied to complete lists.
        m_form.syncSeleccionDesdePago();
        refrescar();
        co_await precargarMiniaturas();
    } catch (...) {
        // The sheet may have gone while the request was failing, so this is tested before the form
        // or a widget is touched. A failed check is reported to the form as such, with a warning
        // and a reload of the list, instead of assuming either state.
        if (!alive)
            co_return;
        m_form.verificacionFallida();
        refrescar();
        MirethFeedback::warning(
            QStringLiteral("No se pudo verificar el estado del pago. Actualiza el listado e inténtalo de nuevo."));
        recargarListado();
    }
}

// Here a failed read is not the end: the sheet goes on with the data it was opened with and warns
// the user. cargado keeps track of that, so wallets and balance are loaded in both cases, but the
// selection and the thumbnails only when the full detail came in.
QCoro::Task<void> RegistrarPagoSheet::cargarPagoExistenteSoloLectura()
{
    const AliveGuard alive(this);
    if (!m_args.entrada.grupo)
        co_return;
    bool cargado = false;
    try {
        QCoro::Task<PagoConItemsDetalle> lectura =
            m_deps.controller->obtenerPagoConItems(m_args.entrada.grupo->pago.idPago);
        const PagoConItemsDetalle detalle = co_await std::move(lectura);
        if (!alive)
            co_return;
        m_form.aplicarBorradorInicial(detalle);
        refrescar();
        cargado = true;
    } catch (...) {
        if (!alive)
            co_return;
        MirethFeedback::warning(QStringLiteral("No se pudo cargar el detalle completo del pago. Mostrando datos del listado."));
    }
    co_await bootstrapBilleterasYSaldo();
    if (!alive || !cargado)
        co_return;
    m_form.syncSeleccionDesdePago();
    refrescar();
    co_await precargarMiniaturas();
}

// Wallets and credit instruments are requested together and both must be finished before the
// account is aligned, since which accounts are permitted may depend on the method and what is
// linked to it.
QCoro::Task<void> RegistrarPagoSheet::bootstrapBilleterasYSaldo()
{
    const AliveGuard alive(this);
    std::vector<QCoro::Task<void>> cargas;
    cargas.push_back(loadBilleteras());
    cargas.push_back(loadInstrumentosCredito());
    co_await whenAll(std::move(cargas));
    if (!alive)
        co_return;
    m_form.alinearCuentaConPermitidas();
    refrescar();
    // Only accounts need the balance here. For a wallet, loadBilleteras starts the load itself
    // when setBilleteras asks for it, and credit has no balance.
    if (!m_form.esMedioDigital() && !m_form.esMedioCredito())
        co_await loadSaldo();
}

// Marks the form as loading, asks for the wallets and stores either the list or the error text,
// which refrescarCuenta shows. Errors end here, so a failure does not stop the instruments being
// loaded alongside.
QCoro::Task<void> RegistrarPagoSheet::loadBilleteras()
{
    const AliveGuard alive(this);
    m_form.setCargandoBilleteras();
    refrescar();
    try {
        QCoro::Task<QList<BilleteraDigital>> lectura = m_deps.empresa->listBilleterasInstrumentos();
        const QList<BilleteraDigital> todas = co_await std::move(lectura);
        if (!alive)
            co_return;
        const bool saldo = m_form.setBilleteras(todas);
        refrescar();
        if (saldo)
            cargarSaldo();
    } catch (...) {
        if (!alive)
            co_return;
        m_form.setErrorBilleteras(textoSinException(std::current_exception()));
        refrescar();
    }
}

QCoro::Task<void> RegistrarPagoSheet::loadInstrumentosCredito()
{
    const AliveGuard alive(this);
    m_form.setCargandoInstrumentos(true);
    refrescar();
    try {
        QCoro::Task<QList<InstrumentoFinanciero>> lectura = m_deps.empresa->getInstrumentosPorTipo(
            {QStringLiteral("tarjeta_credito"), QStringLiteral("linea_credito")});
        const QList<InstrumentoFinanciero> lista = co_await std::move(lectura);
        if (!alive)
            co_return;
        // This route has no setCargandoInstrumentos(false) of its own: ending the loading state is
        // left to setInstrumentosCredito, and the refresh after the try block shows it.
        m_form.setInstrumentosCredito(lista);
    } catch (...) {
        if (!alive)
            co_return;
        // Unknown instruments read as none: the method shows its missing-instrument notice.
        m_form.setCargandoInstrumentos(false);
    }
    refrescar();
}

// pedirSaldo gives each request a number, and recibirSaldo gets it back with the answer. If the
// user picks account A and then B, the answer for A may arrive last; the number lets the form tell
// it from the current one, and the sheet refreshes only when the form has taken the balance.
QCoro::Task<void> RegistrarPagoSheet::loadSaldo()
{
    const AliveGuard alive(this);
    const quint64 numero = m_form.pedirSaldo();
    refrescar();
    QCoro::Task<std::optional<Decimal>> lectura = saldoDisponible(m_form.cuentaSeleccionada());
    const std::optional<Decimal> saldo = co_await std::move(lectura);
    if (!alive)
        co_return;
    if (m_form.recibirSaldo(numero, saldo))
        refrescar();
}

// Tries two sources in turn: the closing balance worked out as in the cash and banks module, then
// the ledger balance of the instrument. It returns nothing for credit, for an account with no
// ledger instrument, or when both sources fail. The account comes in by value, so the coroutine
// keeps its own copy if the selection changes during a wait.
QCoro::Task<std::optional<Decimal>> RegistrarPagoSheet::saldoDisponible(CuentaBancaria dada)
{
    const AliveGuard alive(this);
    if (m_form.esMedioCredito())
        co_return std::nullopt;
    // The account given is replaced by the record with the same id from the sheet's input. The
    // detractions account is looked at last and so wins if it is in both places; if neither
    // matches, the one given is used as it is.
    CuentaBancaria cuenta = dada;
    for (const CuentaBancaria &c : m_args.entrada.cuentas)
        if (c.idCuenta == dada.idCuenta)
            cuenta = c;
    if (m_args.entrada.cuentaDetracciones && m_args.entrada.cuentaDetracciones->idCuenta == dada.idCuenta)
        cuenta = *m_args.entrada.cuentaDetracciones;
    const std::optional<qint64> libro = FinanzasCuentaFilters::idInstrumentoLibro(cuenta);
    if (!libro)
        co_return std::nullopt;
    // The closing balance follows the month selected for the cash and banks module. A blank month
    // is turned into no month, so the request does not receive an empty text as a period.
    std::optional<QString> mes = m_deps.periodo->mesYyyyMmPara(PagosController::kModuloCajaBancos);
    if (mes && mes->trimmed().isEmpty())
        mes.reset();
    try {
        QCoro::Task<Decimal> cierre =
            fetchSaldoCierreComoCajaBancos(*m_deps.cajaBancos, *m_deps.cobros, cuenta, mes, *m_deps.pagos);
        const Decimal saldo = co_await std::move(cierre);
        co_return saldo;
    } catch (const CancelledException &) {
        // A cancellation is passed on instead of being treated as a failed source; otherwise it
        // would start the second request for a result nobody is waiting for.
        throw;
    } catch (...) {
    }
    // The first request may have failed after the sheet was closed, and the next step reads
    // m_deps, which belongs to the sheet.
    if (!alive)
        co_return std::nullopt;
    try {
        QCoro::Task<Decimal> actual = m_deps.pagos->getSaldoInstrumentoLibro(*libro);
        const Decimal saldo = co_await std::move(actual);
        co_return saldo;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Goes one by one through the vouchers that have no thumbnail: download, then render the first
// page as PNG. A voucher that fails or comes back empty is skipped and the rest go on. The widgets
// are refreshed once at the end, and only if at least one thumbnail was made.
QCoro::Task<void> RegistrarPagoSheet::precargarMiniaturas()
{
    const AliveGuard alive(this);
    bool alguna = false;
    // A copy, because the user can add or remove vouchers during the waits and that would upset a
    // loop over the form's own list. For the same reason the result is stored by fileId and not by
    // position.
    const QList<RegistrarPagoVoucherLocal> vouchers = m_form.vouchers();
    for (const RegistrarPagoVoucherLocal &v : vouchers) {
        if (!v.miniaturaPng.isEmpty())
            continue;
        try {
            QCoro::Task<std::optional<QByteArray>> descarga = m_deps.pagos->downloadVoucher(v.fileId, v.nombre, std::nullopt);
            const std::optional<QByteArray> bytes = co_await std::move(descarga);
            if (!alive)
                co_return;
            if (!bytes || bytes->isEmpty())
                continue;
            QCoro::Task<std::optional<QByteArray>> render = finanzasPdfBytesToFirstPageThumbPng(*bytes);
            const std::optional<QByteArray> png = co_await std::move(render);
            if (!alive)
                co_return;
            if (png && !png->isEmpty()) {
                m_form.setMiniatura(v.fileId, *png);
                alguna = true;
            }
        } catch (...) {
            if (!alive)
                co_return;
        }
    }
    if (alguna)
        refrescar();
}

// Opens the sheet and waits for it to finish: a save closes the dialog with true, and closing it
// rejects the dialog without a value. deps and args are taken by value so that they live in the
// coroutine's frame for as long as the dialog is open.
QCoro::Task<std::optional<bool>> abrirRegistrarPagoSheet(QWidget *context, RegistrarPagoDependencias deps,
                                                         RegistrarPagoSheetArgs args, double heightFactor)
{
    using Sheet = RegistrarPagoSheet;
    // Dragged between half and nearly all of the window; down to half, it closes.
    SheetFlowOptions flow{.sheet = {.heightFactor = heightFactor,
                                    .alwaysBottomSheet = true,
                                    .fixedHeight = true,
                                    .dragMinFactor = 0.5,
                                    .dragMaxFactor = 0.95},
                          .frame = SheetFrame::fill,
                          .objectName = QStringLiteral("registrarPagoDialog")};
    // Captures by reference, which holds because this coroutine's frame stays alive while
    // openSheet is awaited. It moves args into the sheet, so it can build only one; a second call
    // would get arguments that were already moved from.
    auto makeForm = [&](ModuleSheet<bool> &dialog) {
        auto *sheet = new Sheet(deps, std::move(args));
        QObject::connect(sheet, &Sheet::cerrado, &dialog, [&dialog] { dialog.reject(); });
        QObject::connect(sheet, &Sheet::guardado, &dialog, [&dialog] { dialog.closeWith(true); });
        return sheet;
    };
    co_return co_await openSheet<bool, &Sheet::ocupadoChanged>(context, std::move(flow), makeForm);
}
