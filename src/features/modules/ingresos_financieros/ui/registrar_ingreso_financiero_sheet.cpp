/*
 * Shows the form that registers a financial income or edits its draft, and opens it as a bottom
 * sheet. The control's state is the single source for what the form shows: the widgets write edits
 * into it, and the sync methods repaint chips, account, voucher and footer from it. Saving,
 * confirming, re-checking and uploading run as coroutines on the control, and their outcome comes
 * back as one result that becomes a message and, when it says so, closes the sheet. The builders
 * must run before the first repaint, because that pass touches widgets from all three sections.
 * Code after an await checks that the sheet is still alive before using it.
 */
#include "features/modules/ingresos_financieros/ui/registrar_ingreso_financiero_sheet.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/time/clock.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ui/finanzas_adjunto_field.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/economicos/ui/selector_economico_widget.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "features/modules/ingresos_financieros/forms/registrar_ingreso_financiero_control.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/combo_items.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"
#include "widgets/sheet_flow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[RegistrarIngresoFinanciero]");
using State = RegistrarIngresoFinancieroState;
using Fin = RegistrarIngresoFin;

// Wrapped label in the title or the secondary text style. The style is applied inside the theme
// callback, which reads the theme from the label again on each run, so no colour is captured when
// the label is built.
QLabel *texto(const QString &text, bool titulo, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    followKorvanTheme(label, [label, titulo] {
        const KorvanThemeData t = KorvanTheme::of(label);
        (titulo ? t.text.titleMedium.withWeight(700).withColor(t.scheme.onSurface)
                : t.text.bodySmall.withColor(t.scheme.onSurfaceVariant))
            .applyTo(label);
    });
    return label;
}

// Plain container with a margin-free vertical layout. Callers cast layout() to QVBoxLayout without
// a check, so the layout type made here must stay the same.
QWidget *bloque(QWidget *parent, int spacing = 20)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return w;
}

// The order matters: mostrarSelectorBilleteras() takes the result 1 as "Aplicar", the second entry
// of this list.
QList<GlassPanelDialogButton> botonesSelector()
{
    return {{QStringLiteral("Cancelar")}, {QStringLiteral("Aplicar"), QStringLiteral("ingresoBilleterasAplicar"), true}};
}

// Task that finishes at once with no bytes. abrirVoucher() returns it when the controller is gone,
// so both arms of its conditional have the same task type.
QCoro::Task<std::optional<QByteArray>> sinBytes()
{
    co_return std::nullopt;
}

GlassPanelPregunta preguntaMontoAlto(const QString &mensaje)
{
    GlassPanelPregunta p;
    p.objectName = QStringLiteral("ingresoMontoAltoCajaChica");
    p.icon = QStringLiteral("warning_amber");
    p.title = QStringLiteral("Monto elevado para caja chica");
    p.text = mensaje;
    p.confirmLabel = QStringLiteral("Confirmar de todas formas");
    return p;
}

} // namespace

// The control is created in the initializer list because the builders below read its state. The
// inputs are moved into it, so from here on they are read through state().inputs(). It also
// receives today's date in local time, taken from the app clock.
RegistrarIngresoFinancieroSheet::RegistrarIngresoFinancieroSheet(RegistrarIngresoFinancieroDependencias deps,
                                                                 RegistrarIngresoFinancieroInputs inputs,
                                                                 QWidget *parent)
    : QWidget(parent)
    , m_control(new RegistrarIngresoFinancieroControl(deps.controller, deps.empresa, std::move(inputs),
                                                      appClock().nowUtc().toLocalTime().date(), this))
{
    setObjectName(QStringLiteral("registrarIngresoFinancieroSheet"));
    m_control->setPermisos(deps.permisos);
    // Of the sync methods here, only syncFooter() asks for the right to confirm, so a permission
    // change repaints just that. Without a notifier there is nothing to follow.
    if (deps.permisos)
        connect(deps.permisos, &PermissionsNotifier::changed, this, &RegistrarIngresoFinancieroSheet::syncFooter);
    // The control keeps the question callback, so it captures a QPointer: if the sheet is gone,
    // the call passes null instead of a dangling pointer.
    QPointer<RegistrarIngresoFinancieroSheet> self(this);
    m_control->setPreguntaMontoAlto([self](QString mensaje) { return glassPanelPreguntar(self, preguntaMontoAlto(mensaje)); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Read once: sync() does not repaint the title.
    m_titulo = texto(m_control->state().titulo(), true, this);
    m_titulo->setObjectName(QStringLiteral("ingresoTitulo"));
    column->addWidget(m_titulo);
    column->addWidget(FinanzasSheetTheme::groupedSection(this, buildOperacion(), QStringLiteral("account_balance_wallet"),
                                                         QStringLiteral("Operación")));
    column->addWidget(FinanzasSheetTheme::groupedSection(this, buildConcepto(deps.economicos), QStringLiteral("category"),
                                                         QStringLiteral("Concepto económico")));
    column->addWidget(FinanzasSheetTheme::groupedSection(this, buildFechaYComprobantes(),
                                                         QStringLiteral("receipt_long"),
                                                         QStringLiteral("Fecha y comprobantes")));

    m_aviso = texto(QString(), false, this);
    m_aviso->setObjectName(QStringLiteral("ingresoAviso"));
    column->addWidget(m_aviso);
    // Shown by syncFooter() only while the outcome of a write is in doubt; the look-up it starts
    // settles whether writing can open again.
    m_comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"), this);
    m_comprobar->setObjectName(QStringLiteral("ingresoComprobarDeNuevo"));
    connect(m_comprobar, &QPushButton::clicked, this, [this] { startDetached(comprobarDeNuevo(), kTag); });
    column->addWidget(m_comprobar);

    // The footer's cancel button only emits cancelado; closing is left to whoever opened the
    // sheet. The two write callbacks differ just in the flag that persistir() receives.
    const State &st = m_control->state();
    m_footer = FinanzasSheetTheme::registroSheetActionFooter(
        this, false, false, st.etapa() == State::Etapa::borrador, [this] { emit cancelado(); },
        [this] { startDetached(confirmarIngreso(), kTag); }, [this] { startDetached(guardarBorrador(), kTag); },
        st.soloLectura());
    m_footer->setObjectName(QStringLiteral("ingresoPie"));
    column->addWidget(m_footer);

    // Connected before the queued wallet load below, so its progress reaches the form. The direct
    // sync() gives the first paint, since the chips are built unselected and the wallet box and
    // voucher field empty. The queued call runs from the event loop after the constructor returns,
    // and Qt drops it if the sheet is destroyed first.
    connect(m_control, &RegistrarIngresoFinancieroControl::changed, this, &RegistrarIngresoFinancieroSheet::sync);
    sync();
    // Wallets after the first frame.
    QMetaObject::invokeMethod(
        this, [this] { startDetached(m_control->cargarBilleteras(), kTag); }, Qt::QueuedConnection);
}

// Builds the amount, nature, method and account blocks once. What depends on the state, such as
// the ticked chip, the wallets and the visible account field, is left to the sync methods.
QWidget *RegistrarIngresoFinancieroSheet::buildOperacion()
{
    const State &st = m_control->state();
    QWidget *box = bloque(this);
    auto *col = static_cast<QVBoxLayout *>(box->layout());

    auto *montoRow = new QHBoxLayout;
    montoRow->setSpacing(12);
    m_montoField = new KorvanMoneyField({.label = QStringLiteral("Monto a ingresar"),
                                         .rule = State::reglaMonto(),
                                         .prefixText = formatCurrencyPrefix(st.moneda())},
                                        box);
    m_montoField->setObjectName(QStringLiteral("ingresoMonto"));
    // Set only here. Later repaints change the currency prefix but not the text, so they do not
    // disturb what the user is typing.
    m_montoField->edit()->setText(st.montoTexto());
    m_montoField->edit()->setAlignment(Qt::AlignCenter);
    m_montoField->edit()->setReadOnly(st.soloLectura());
    // textEdited fires for typing but not for setText(), so filling the field from code does not
    // write back into the state.
    connect(m_montoField->edit(), &QLineEdit::textEdited, this,
            [this](const QString &t) { m_control->state().setMontoTexto(t); });
    montoRow->addWidget(m_montoField, 3);
    m_moneda = texto(st.moneda(), true, box);
    m_moneda->setObjectName(QStringLiteral("ingresoMoneda"));
    montoRow->addWidget(m_moneda, 1, Qt::AlignBottom);
    col->addLayout(montoRow);

    // Nature: the locked line, or the grid of the four options.
    QWidget *naturaleza = bloque(box, 6);
    auto *natCol = static_cast<QVBoxLayout *>(naturaleza->layout());
    m_naturaleza = texto(st.naturalezaFijaTitulo(), true, naturaleza);
    m_naturaleza->setObjectName(QStringLiteral("ingresoNaturaleza"));
    m_nota = texto(QStringLiteral("Definido al registrar el instrumento en Mi Empresa"), false, naturaleza);
    natCol->addWidget(m_naturaleza);
    natCol->addWidget(m_nota);
    m_naturalezaGrid = bloque(naturaleza, 6);
    QHBoxLayout *fila = nullptr;
    const QList<OpcionTipoIngresoAdministrativo> &opciones = ConceptoFinancieroAdministrativo::opciones();
    // Two chips to a row: indexes 0 and 1 share the first row, 2 and 3 the second. The chips are
    // appended in the order of opciones(), and syncNaturaleza() pairs both lists by index, so no
    // option may be skipped here.
    for (int i = 0; i < opciones.size(); ++i) {
        if (i % 2 == 0) {
            fila = new QHBoxLayout;
            fila->setSpacing(6);
            static_cast<QVBoxLayout *>(m_naturalezaGrid->layout())->addLayout(fila);
        }
        // Copied because the click callback outlives the loop.
        const QString id = opciones.at(i).id;
        FinanzasChoiceChip *chip = FinanzasSheetTheme::compactChoiceChip(
            m_naturalezaGrid, opciones.at(i).icono, opciones.at(i).etiqueta(),
            [this, id] {
                // Takes the focus off the field being edited before the nature changes.
                setFocus();
                m_control->state().elegirNaturaleza(id);
                sync();
            },
            false, {.expand = true, .stacked = true});
        chip->setObjectName(QStringLiteral("ingresoNaturaleza_") + id);
        fila->addWidget(chip, 1);
        m_naturalezas << chip;
    }
    natCol->addWidget(m_naturalezaGrid);
    // The locked line and the grid are both built and one of them is hidden. The choice comes from
    // the inputs, and sync() does not revisit it.
    m_naturaleza->setVisible(st.inputs().naturalezaFija);
    m_nota->setVisible(st.inputs().naturalezaFija);
    m_naturalezaGrid->setVisible(!st.inputs().naturalezaFija);
    col->addWidget(naturaleza);

    // Method: the base methods, then the wallets.
    QWidget *metodo = bloque(box, 8);
    auto *metCol = static_cast<QVBoxLayout *>(metodo->layout());
    auto *baseRow = new QHBoxLayout;
    baseRow->setSpacing(6);
    // As with the natures, the chip order must match metodosBase(), because syncMetodo() compares
    // the two by index.
    for (const MetodoIngresoOpcion &m : State::metodosBase()) {
        const QString id = m.id;
        FinanzasChoiceChip *chip = FinanzasSheetTheme::compactChoiceChip(
            metodo, m.icono, m.etiqueta,
            [this, id] {
                m_control->state().elegirMetodo(id);
                sync();
            },
            false, {.expand = true, .stacked = true});
        chip->setObjectName(QStringLiteral("ingresoMetodo_") + id);
        baseRow->addWidget(chip, 1);
        m_metodos << chip;
    }
    metCol->addLayout(baseRow);
    // Starts empty; syncMetodo() fills it with a loading note, the favourite wallets or a text
    // that there are none.
    m_billeterasBox = bloque(metodo, 6);
    m_billeterasLayout = static_cast<QVBoxLayout *>(m_billeterasBox->layout());
    metCol->addWidget(m_billeterasBox);
    col->addWidget(metodo);

    // Receiving account.
    QWidget *cuenta = bloque(box, 6);
    auto *cuentaCol = static_cast<QVBoxLayout *>(cuenta->layout());
    m_cuenta = new QComboBox(cuenta);
    m_cuenta->setObjectName(QStringLiteral("ingresoCuenta"));
    m_cuentaField = moduleMasterSheetDropdownDecoration(m_cuenta, QStringLiteral("Cuenta destino"),
                                                        QStringLiteral("account_balance"));
    // The first label inside the decoration, kept so that syncCuenta() can reword the caption. It
    // can be null, and syncCuenta() checks for that.
    m_cuentaLabel = m_cuentaField->findChild<QLabel *>();
    cuentaCol->addWidget(m_cuentaField);
    // Stands in for the combo when the method is a digital one: the account is then shown but
    // cannot be chosen.
    m_cuentaBloqueada = new QLineEdit(cuenta);
    m_cuentaBloqueada->setObjectName(QStringLiteral("ingresoCuentaBloqueada"));
    m_cuentaBloqueada->setReadOnly(true);
    ModuleMasterSheetInputOptions lock;
    lock.prefixIcon = QStringLiteral("lock");
    m_cuentaBloqueadaField = moduleMasterSheetInputDecoration(m_cuentaBloqueada, QString(), lock);
    cuentaCol->addWidget(m_cuentaBloqueadaField);
    m_cuentaAviso = texto(QString(), false, cuenta);
    m_cuentaAviso->setObjectName(QStringLiteral("ingresoCuentaAviso"));
    // texto() styles the label as secondary text; this second binding gives it the error colour.
    followKorvanTheme(m_cuentaAviso, [l = m_cuentaAviso] {
        const KorvanThemeData t = KorvanTheme::of(l);
        t.text.bodySmall.withColor(t.scheme.error).applyTo(l);
    });
    cuentaCol->addWidget(m_cuentaAviso);
    // activated fires only when the user picks a row, so the refill in syncCuenta() cannot come
    // back through here. If the row has no id, the state keeps its account and sync() shows that
    // one again.
    connect(m_cuenta, &QComboBox::activated, this, [this] {
        if (const std::optional<qint64> id = comboId(m_cuenta))
            m_control->state().elegirCuenta(*id);
        sync();
    });
    col->addWidget(cuenta);
    return box;
}

// Creates the classification selector with the state's subtype and current item. In read-only mode
// the item is also passed as the fixed value to show. These inputs are partly repeated in
// syncNaturaleza(), so a change to the origin, label or required flag belongs in both places.
QWidget *RegistrarIngresoFinancieroSheet::buildConcepto(EconomicosRepository &economicos)
{
    const State &st = m_control->state();
    SelectorEconomicoInputs eco;
    eco.origen = QStringLiteral("financiero");
    eco.subtipo = st.subtipoParaSelector();
    eco.initialValue = st.economico();
    eco.readOnly = st.soloLectura();
    if (eco.readOnly)
        eco.readOnlyValue = st.economico();
    eco.required = true;
    eco.label = QStringLiteral("Clasificación económica");
    QPointer<RegistrarIngresoFinancieroSheet> self(this);
    // The selector holds this callback, so it goes through a QPointer and does nothing once the
    // sheet is destroyed.
    eco.onChanged = [self](const std::optional<EconomicoItem> &item) {
        if (self)
            self->m_control->state().setEconomico(item);
    };
    m_economicoField = new SelectorEconomicoWidget(economicos, eco, this);
    return m_economicoField;
}

QWidget *RegistrarIngresoFinancieroSheet::buildFechaYComprobantes()
{
    const State &st = m_control->state();
    QWidget *box = bloque(this, 12);
    auto *col = static_cast<QVBoxLayout *>(box->layout());
    // Display text only; the date itself lives in the state as a QDate. For example, 5 March 2024
    // is shown as 05/03/2024.
    m_fechaEdit = new QLineEdit(st.fecha().toString(QStringLiteral("dd/MM/yyyy")), box);
    m_fechaEdit->setObjectName(QStringLiteral("ingresoFecha"));
    m_fechaEdit->setReadOnly(true);
    ModuleMasterSheetInputOptions fecha;
    fecha.prefixIcon = QStringLiteral("event");
    col->addWidget(moduleMasterSheetInputDecoration(m_fechaEdit, QStringLiteral("Fecha del ingreso"), fecha));
    // The field is read-only for typing, and this filter is what opens the picker on a click. With
    // no filter on a read-only income, its date cannot be changed.
    if (!st.soloLectura())
        m_fechaEdit->installEventFilter(this);

    m_referencia = new QLineEdit(st.referencia(), box);
    m_referencia->setObjectName(QStringLiteral("ingresoReferencia"));
    // Qt also cuts text that is already in the field to this length. persistir() copies the field
    // back into the state, so a longer loaded reference would be saved cut to 200 characters.
    m_referencia->setMaxLength(200);
    m_referencia->setReadOnly(st.soloLectura());
    ModuleMasterSheetInputOptions ref;
    ref.prefixIcon = QStringLiteral("tag");
    ref.hintText = QStringLiteral("Nº operación, contrato, banco, etc.");
    col->addWidget(moduleMasterSheetInputDecoration(m_referencia, QStringLiteral("Referencia (opcional)"), ref));
    connect(m_referencia, &QLineEdit::textEdited, this,
            [this](const QString &t) { m_control->state().setReferencia(t); });

    col->addSpacing(4);
    // Created with an empty configuration; syncVoucher() supplies the real one during the first
    // sync().
    m_voucher = new FinanzasAdjuntoField({}, box);
    m_voucher->setObjectName(QStringLiteral("ingresoVoucher"));
    col->addWidget(m_voucher);
    return box;
}

// Opens the date picker when the mouse is released over the date field and consumes that event.
// Other events, and those of other widgets, go on to the base class.
bool RegistrarIngresoFinancieroSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_fechaEdit && event->type() == QEvent::MouseButtonRelease) {
        startDetached(elegirFecha(), kTag);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QLineEdit *RegistrarIngresoFinancieroSheet::montoEdit() const
{
    return m_montoField->edit();
}

// The footer has separate save buttons for a new income and for a draft, so the stage decides
// which one is meant. The casts give both arms of the conditional one common type.
QPushButton *RegistrarIngresoFinancieroSheet::guardarButton() const
{
    return m_control->state().etapa() == State::Etapa::borrador ? static_cast<QPushButton *>(m_footer->draftSaveButton())
                                                                : static_cast<QPushButton *>(m_footer->newSaveButton());
}

QPushButton *RegistrarIngresoFinancieroSheet::confirmarButton() const
{
    return m_footer->confirmButton();
}

QPushButton *RegistrarIngresoFinancieroSheet::confirmadoButton() const
{
    return m_footer->confirmedButton();
}

QPushButton *RegistrarIngresoFinancieroSheet::cancelarButton() const
{
    return m_footer->cancelButton();
}

// Reads the same flag that syncFooter() announces through savingChanged, so polling and listening
// agree after each footer sync.
bool RegistrarIngresoFinancieroSheet::saving() const
{
    return m_control->state().busy().writing();
}

// Repaints the whole form from the state. It may run at any time after the constructor has built
// the sections, and repeated calls are cheap because the wallet row and the selector are not
// rebuilt on every pass.
void RegistrarIngresoFinancieroSheet::sync()
{
    syncNaturaleza();
    syncMetodo();
    syncCuenta();
    syncVoucher();
    syncFooter();
}

void RegistrarIngresoFinancieroSheet::syncNaturaleza()
{
    const State &st = m_control->state();
    const QList<OpcionTipoIngresoAdministrativo> &opciones = ConceptoFinancieroAdministrativo::opciones();
    // Relies on chips and options having the same order, as buildOperacion() created them.
    for (int i = 0; i < m_naturalezas.size(); ++i) {
        m_naturalezas.at(i)->setSelected(opciones.at(i).id == st.naturaleza());
        m_naturalezas.at(i)->setEnabled(!st.soloLectura());
    }
    // A change of subtype reloads the selector's options and clears its choice.
    if (m_economicoField && !st.soloLectura()) {
        SelectorEconomicoInputs eco;
        const std::optional<QString> subtipo = st.subtipoParaSelector();
        if (property("subtipoSelector").toString() != subtipo.value_or(QString())) {
            // While the property is unset, the subtype is only noted and the selector stays as
            // buildConcepto() made it. This lets the classification loaded from a draft survive
            // the constructor's sync().
            const bool primera = !property("subtipoSelector").isValid();
            setProperty("subtipoSelector", subtipo.value_or(QString()));
            if (!primera) {
                eco.origen = QStringLiteral("financiero");
                eco.subtipo = subtipo;
                eco.required = true;
                eco.label = QStringLiteral("Clasificación económica");
                QPointer<RegistrarIngresoFinancieroSheet> self(this);
                eco.onChanged = [self](const std::optional<EconomicoItem> &item) {
                    if (self)
                        self->m_control->state().setEconomico(item);
                };
                // The state is cleared together with the selector: the new inputs carry no initial
                // value, so neither side keeps an item chosen under the former subtype. The
                // subtype was noted above, so a sync() arriving during these calls would not
                // repeat the reset.
                m_control->state().setEconomico(std::nullopt);
                m_economicoField->setInputs(eco);
            }
        }
    }
}

// Paints the base methods and keeps the wallet row up to date. Selection and enabled state are set
// on every pass, while the wallet widgets are rebuilt only when their key changes.
void RegistrarIngresoFinancieroSheet::syncMetodo()
{
    const State &st = m_control->state();
    const QList<MetodoIngresoOpcion> base = State::metodosBase();
    for (int i = 0; i < m_metodos.size(); ++i) {
        m_metodos.at(i)->setSelected(base.at(i).id == st.metodo());
        m_metodos.at(i)->setEnabled(!st.soloLectura());
    }
    m_billeterasBox->setVisible(st.ofreceBilleteras());
    // The wallet row is rebuilt only when what it shows changed.
    const QString clave = QString::number(st.cargandoBilleteras()) + QLatin1Char('|') + st.favoritasOrdenadas().join(',')
                          + QLatin1Char('|') + QString::number(st.billeteras().size());
    // The key joins the loading flag, the ordered favourites and the number of wallets: with
    // loading finished, favourites a and b and three wallets it reads "0|a,b|3". The chosen method
    // is not part of it, so picking a wallet repaints the chips without replacing them. Anything
    // new that the row displays must be added to the key, or it will not refresh.
    if (clave != m_billeterasClave) {
        m_billeterasClave = clave;
        // takeAt() hands over the layout item but not its widget, so each is released on its own.
        // The widget goes through deleteLater() because sync() can be running inside the click
        // callback of one of these chips.
        while (QLayoutItem *item = m_billeterasLayout->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        // The old chips are already due for deletion, and the loop at the end of this method would
        // otherwise still use them.
        m_billeterasChips.clear();
        m_billeterasNota = nullptr;
        if (st.cargandoBilleteras()) {
            m_billeterasNota = texto(QStringLiteral("Cargando billeteras…"), false, m_billeterasBox);
            m_billeterasLayout->addWidget(m_billeterasNota);
        } else if (!st.favoritas().isEmpty()) {
            auto *fila = new QWidget;
            auto *l = new QHBoxLayout(fila);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(6);
            for (const QString &p : st.favoritasOrdenadas()) {
                // The favourites are platforms, while the state stores a method. The chip
                // therefore carries the id of the method derived from the platform, which
                // elegirMetodo() accepts like a base one.
                const MetodoIngresoOpcion m = State::metodoDePlataforma(p);
                const QString id = m.id;
                FinanzasChoiceChip *chip = FinanzasSheetTheme::compactChoiceChip(
                    fila, m.icono, m.etiqueta,
                    [this, id] {
                        m_control->state().elegirMetodo(id);
                        sync();
                    },
                    false, {.expand = true, .stacked = true});
                chip->setObjectName(QStringLiteral("ingresoBilletera_") + id);
                l->addWidget(chip, 1);
                m_billeterasChips << chip;
            }
            m_billeterasLayout->addWidget(FinanzasSheetTheme::billeterasFavoritasFila(
                true, [this] { startDetached(mostrarSelectorBilleteras(), kTag); }, fila));
        } else {
            m_billeterasNota = texto(st.textoSinBilleteras(), false, m_billeterasBox);
            m_billeterasLayout->addWidget(m_billeterasNota);
        }
    }
    // The object name doubles as the key: a chip is selected when its name is the prefix plus the
    // current method id. Changing the prefix where the chips are created, but not here, would
    // leave them all unselected.
    for (FinanzasChoiceChip *chip : std::as_const(m_billeterasChips)) {
        chip->setSelected(chip->objectName() == QStringLiteral("ingresoBilletera_") + st.metodo());
        chip->setEnabled(!st.soloLectura());
    }
}

// Shows exactly one of three views: the locked account for a digital method, the warning when the
// state reports that no account fits, or the combo. The digital case comes first, so a warning is
// not shown with it.
void RegistrarIngresoFinancieroSheet::syncCuenta()
{
    const State &st = m_control->state();
    const bool digital = st.esMedioDigital();
    const std::optional<QString> aviso = st.avisoSinCuentas();
    m_cuentaBloqueadaField->setVisible(digital);
    m_cuentaField->setVisible(!digital && !aviso);
    m_cuentaAviso->setVisible(!digital && aviso);
    if (digital) {
        if (auto *label = m_cuentaBloqueadaField->findChild<QLabel *>())
            label->setText(st.cuentaBloqueadaEtiqueta());
        m_cuentaBloqueada->setText(st.cuentaBloqueadaTexto());
    } else if (aviso) {
        m_cuentaAviso->setText(*aviso);
    } else {
        if (m_cuentaLabel)
            m_cuentaLabel->setText(st.cuentaSelectorEtiqueta());
        QList<std::pair<QString, qint64>> items;
        for (const CuentaBancaria &c : st.cuentasPermitidas())
            items.append({State::etiquetaCuenta(c), c.idCuenta});
        // Keeps the refill silent. The blocker lives until the end of this branch, so it also
        // covers the fallback to the first row.
        const QSignalBlocker block(m_cuenta);
        fillCombo(m_cuenta, items, st.cuentaSeleccionada().idCuenta);
        if (m_cuenta->currentIndex() < 0 && m_cuenta->count() > 0)
            m_cuenta->setCurrentIndex(0);
        m_cuenta->setEnabled(!st.soloLectura());
    }
    // Outside the branches because the currency can change in any of the three views; the label
    // and the amount's prefix have to move together.
    m_moneda->setText(st.moneda());
    m_montoField->setCurrencyPrefix(formatCurrencyPrefix(st.moneda()));
}

// Builds the voucher field's configuration afresh from the state on each pass, so no old entry or
// callback stays behind. The field offers PDF only and holds at most one file.
void RegistrarIngresoFinancieroSheet::syncVoucher()
{
    const State &st = m_control->state();
    FinanzasAdjuntoFieldConfig config;
    config.label = QStringLiteral("Voucher");
    config.allowImages = false;
    config.pickerLabel = QStringLiteral("PDF");
    config.editable = !st.soloLectura();
    config.busy = st.subiendoVoucher();
    const QString nombre = st.nombrePdfVoucher().value_or(QString()).trimmed();
    // The name decides whether there is an entry, and the file id whether it can be opened. With
    // the name "a.pdf" and a blank id, the entry is listed without an open action.
    if (!nombre.isEmpty()) {
        FinanzasAdjuntoEntry entry;
        entry.nombre = nombre;
        if (!st.voucherFileId().value_or(QString()).trimmed().isEmpty())
            entry.onOpen = [this] { startDetached(abrirVoucher(), kTag); };
        if (!st.soloLectura())
            entry.onRemove = [this] {
                m_control->state().quitarVoucher();
                sync();
            };
        config.entries << entry;
    }
    // The picker is hidden once a file is named, so the user has to remove the current voucher
    // before choosing another.
    config.showPicker = nombre.isEmpty() && !st.soloLectura();
    config.onPick = [this]() -> QCoro::Task<void> { return pickAndUploadVoucherPdf(); };
    m_voucher->setConfig(config);
}

// Derives the footer, the notice and the re-check button from the control, then reports a change
// in the writing state. It also runs by itself when permissions change.
void RegistrarIngresoFinancieroSheet::syncFooter()
{
    const State &st = m_control->state();
    FinanzasRegistroFooterState f;
    f.saving = st.busy().saving();
    f.confirming = st.busy().working();
    f.editingDraft = st.etapa() == State::Etapa::borrador;
    f.confirmed = st.soloLectura();
    // An outcome nobody knows keeps the writes closed until a look-up tells.
    f.canSave = !m_control->enDuda();
    f.canConfirm = !m_control->enDuda() && m_control->derechoConfirmar();
    m_footer->setState(f);
    // Text about a check in progress takes precedence over the text about the doubt that led to
    // it.
    const QString aviso = !m_control->comprobando().isEmpty() ? m_control->comprobando() : m_control->textoDuda();
    m_aviso->setText(aviso);
    m_aviso->setVisible(!aviso.isEmpty());
    m_comprobar->setVisible(m_control->enDuda());
    m_comprobar->setEnabled(!st.busy().busy());
    const bool writing = st.busy().writing();
    // Emits only on a real change, although sync() runs often. The stored value is updated first,
    // so a handler that leads back here does not emit the same change twice.
    if (writing != m_savingSignal) {
        m_savingSignal = writing;
        emit savingChanged(writing);
    }
}

QCoro::Task<void> RegistrarIngresoFinancieroSheet::guardarBorrador()
{
    return persistir(false);
}

QCoro::Task<void> RegistrarIngresoFinancieroSheet::confirmarIngreso()
{
    return persistir(true);
}

// Common path for saving and confirming. It passes the validation results to the control even when
// they are false, and shows whatever outcome comes back. The guard is created before the first
// suspension, since the sheet can be destroyed while the write is running.
QCoro::Task<void> RegistrarIngresoFinancieroSheet::persistir(bool confirmar)
{
    const AliveGuard alive(this);
    // Takes what is on screen at the moment of the click, including text that reached the fields
    // without a textEdited signal.
    m_control->state().setMontoTexto(m_montoField->edit()->text());
    m_control->state().setReferencia(m_referencia->text());
    const bool formularioValido = m_montoField->check().ok();
    // The selector is validated only when the amount is valid, so with a wrong amount its own
    // check does not run at all.
    const bool economicoValido = formularioValido && m_economicoField->validateForSubmit();
    QCoro::Task<Fin> corriendo = m_control->persistir(confirmar, formularioValido, economicoValido);
    const Fin fin = co_await std::move(corriendo);
    if (!alive)
        co_return;
    mostrar(fin);
}

QCoro::Task<void> RegistrarIngresoFinancieroSheet::comprobarDeNuevo()
{
    const AliveGuard alive(this);
    QCoro::Task<Fin> mirando = m_control->comprobarDeNuevo();
    const Fin fin = co_await std::move(mirando);
    if (!alive)
        co_return;
    mostrar(fin);
}

// Single exit for saving, re-checking and uploading: shows the message, then either finishes the
// sheet or repaints it. The message does not depend on closing, so a result can warn and leave the
// form open.
void RegistrarIngresoFinancieroSheet::mostrar(const Fin &fin)
{
    switch (fin.aviso) {
    case Fin::Aviso::ninguno:
        break;
    case Fin::Aviso::exito:
        MirethFeedback::success(fin.texto);
        break;
    case Fin::Aviso::advertencia:
        MirethFeedback::warning(fin.texto);
        break;
    case Fin::Aviso::error:
        MirethFeedback::error(fin.texto);
        break;
    }
    if (fin.cerrar) {
        // The footer is synced first, so a pending savingChanged goes out before guardado asks the
        // dialog to close. The onGuardado callback is optional and runs before the signal.
        m_guardado = true;
        syncFooter();
        if (m_control->state().inputs().onGuardado)
            m_control->state().inputs().onGuardado();
        emit guardado();
    } else {
        sync();
    }
}

// Picks a document and uploads it through the control. If the user picks nothing, the method ends
// and the state stays as it was. The sheet is checked after both awaits, because either can
// outlast it.
QCoro::Task<void> RegistrarIngresoFinancieroSheet::pickAndUploadVoucherPdf()
{
    const AliveGuard alive(this);
    QPointer<RegistrarIngresoFinancieroSheet> self(this);
    QCoro::Task<std::optional<LocalPickedFile>> picking = pickLocalDocument(
        false, true,
        [self](const QString &m) {
            if (self)
                MirethFeedback::warning(m);
        },
        this);
    const std::optional<LocalPickedFile> file = co_await std::move(picking);
    if (!alive || !file)
        co_return;
    QCoro::Task<Fin> subiendo = m_control->subirVoucher(file->bytes, file->name);
    const Fin fin = co_await std::move(subiendo);
    if (!alive)
        co_return;
    mostrar(fin);
}

// Opens the stored voucher in the documents viewer, or does nothing if the file id is blank. No
// alive check follows the await because the sheet is not used after it.
QCoro::Task<void> RegistrarIngresoFinancieroSheet::abrirVoucher()
{
    const State &st = m_control->state();
    const QString fileId = st.voucherFileId().value_or(QString()).trimmed();
    if (fileId.isEmpty())
        co_return;
    // Only a sheet opened on an existing draft has an income id; for a new one the download is
    // requested without it.
    const std::optional<qint64> idCobro =
        st.inputs().cobroBorrador ? std::optional<qint64>(st.inputs().cobroBorrador->idCobro) : std::nullopt;
    const std::optional<QString> nombre = st.nombrePdfVoucher();
    QPointer<IngresosFinancierosController> c(&m_control->controller());
    // The loader captures copies and a QPointer to the controller, not the state, so it stays
    // valid even if it is called after the sheet has gone.
    FinanzasDocumentoLoader loader = [c, fileId, idCobro, nombre] {
        return c ? c->downloadVoucher(fileId, idCobro, nombre) : sinBytes();
    };
    const QString archivo = nombre.value_or(QString()).trimmed().isEmpty() ? QStringLiteral("voucher.pdf")
                                                                           : nombre->trimmed();
    QCoro::Task<void> abriendo = abrirFinanzasAdjuntoUnico(this, loader, st.idDocumentoVoucher(), archivo,
                                                           QStringLiteral("Documentos del ingreso"),
                                                           QStringLiteral("Guardar voucher"),
                                                           QStringLiteral("Voucher de tesorería"));
    co_await std::move(abriendo);
}

QCoro::Task<void> RegistrarIngresoFinancieroSheet::elegirFecha()
{
    const AliveGuard alive(this);
    KorvanDatePickerOptions options;
    options.initial = m_control->state().fecha();
    options.first = QDate(2020, 1, 1);
    // 1095 days is three times 365: from 1 January 2025 the last selectable day is 1 January 2028.
    // The local date is derived from the app clock as in the constructor, so both agree on what
    // today is.
    options.last = appClock().nowUtc().toLocalTime().date().addDays(1095);
    QCoro::Task<std::optional<QDate>> picking = pickKorvanDate(this, options);
    const std::optional<QDate> elegida = co_await std::move(picking);
    if (!alive || !elegida)
        co_return;
    // The state and the field are both updated here because sync() does not repaint the date.
    m_control->state().setFecha(*elegida);
    m_fechaEdit->setText(elegida->toString(QStringLiteral("dd/MM/yyyy")));
}

// Lets the user choose which wallets appear as methods. The ticks change a working copy, and the
// state receives it only when "Aplicar" is pressed.
QCoro::Task<void> RegistrarIngresoFinancieroSheet::mostrarSelectorBilleteras()
{
    const AliveGuard alive(this);
    const QStringList plataformas = m_control->state().plataformas();
    if (plataformas.isEmpty()) {
        MirethFeedback::warning(QStringLiteral("No hay billeteras configuradas en Mi Empresa."));
        co_return;
    }
    // Shared between the checkbox handlers and this coroutine, which still reads it after the
    // dialog has finished.
    auto copia = std::make_shared<QStringList>(m_control->state().favoritas());
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(texto(QStringLiteral("Selecciona hasta 4 para mostrar como medio de ingreso."), false, body));
    for (const QString &p : plataformas) {
        auto *check = new QCheckBox(State::metodoDePlataforma(p).etiqueta, body);
        check->setObjectName(QStringLiteral("ingresoFavorita_") + p);
        check->setChecked(copia->contains(p));
        // The state's marcarFavorita() decides the new list. If a box was ticked but its platform
        // is not in that list, the tick is taken back, so the boxes match what would be applied.
        // The signals are blocked meanwhile, or unticking would run this handler again.
        connect(check, &QCheckBox::toggled, check, [check, copia, p](bool on) {
            *copia = State::marcarFavorita(*copia, p, on);
            if (on && !copia->contains(p)) {
                const QSignalBlocker block(check);
                check->setChecked(false);
            }
        });
        col->addWidget(check);
    }
    const QList<GlassPanelDialogButton> botones = botonesSelector();
    QCoro::Task<int> dialog = glassPanelDialog(this, QStringLiteral("ingresoBilleterasGrilla"),
                                               QStringLiteral("Billeteras en la grilla"), body, botones);
    const int pressed = co_await std::move(dialog);
    // 1 is the index of "Aplicar" in botonesSelector(); any other result discards the copy.
    if (!alive || pressed != 1)
        co_return;
    m_control->state().aplicarFavoritas(*copia);
    sync();
}

// Opens the form and finishes when the sheet closes. Dependencies and inputs are taken by value,
// so they live in the coroutine's frame while the sheet is open. The result of the dialog is not
// passed on; a caller that needs to know of a save uses the onGuardado input.
QCoro::Task<void> abrirRegistrarIngresoFinancieroSheet(QWidget *context, RegistrarIngresoFinancieroDependencias deps,
                                                       RegistrarIngresoFinancieroInputs inputs)
{
    using Sheet = RegistrarIngresoFinancieroSheet;
    SheetFlowOptions flow{.sheet = {.alwaysBottomSheet = true},
                          .objectName = QStringLiteral("registrarIngresoFinancieroDialog")};
    // Captures by reference, which holds because the coroutine's frame outlives the await below.
    // It moves the inputs out, so it can build only one form.
    auto makeForm = [&](ModuleSheet<bool> &dialog) {
        auto *sheet = new Sheet(deps, std::move(inputs));
        // The form knows nothing of its dialog: saving closes it with true and cancelling rejects
        // it. With the dialog as context, both connections end when it is destroyed.
        QObject::connect(sheet, &Sheet::guardado, &dialog, [&dialog] { dialog.closeWith(true); });
        QObject::connect(sheet, &Sheet::cancelado, &dialog, [&dialog] { dialog.reject(); });
        return sheet;
    };
    // savingChanged is passed as the signal through which the dialog flow learns that a write is
    // running.
    co_await openSheet<bool, &Sheet::savingChanged>(context, std::move(flow), makeForm);
}
