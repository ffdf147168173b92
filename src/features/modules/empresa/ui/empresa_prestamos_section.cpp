/*
 * Lists the company's loans and edits one in an inline form, working entirely on an
 * EmpresaFinanzasState. The constructor builds the widgets once and connects them: input goes
 * straight into the state's formPrestamo, and buttons call the state's methods, the asynchronous
 * ones through startDetached. The state's changed signal runs refresh(), which builds the loan
 * rows anew and copies the form values back into the fields. The section keeps only a reference,
 * so the state must outlive it.
 */
#include "features/modules/empresa/ui/empresa_prestamos_section.h"

#include "core/async/async.h"
#include "features/modules/empresa/models/empresa_finanzas_reglas.h"
#include "features/modules/empresa/ui/empresa_finanzas_state.h"
#include "features/modules/empresa/ui/widgets/acceso_ui_parts.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/combo_items.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_fields.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <tuple>

using namespace empresa_finanzas;
using namespace empresa_finanzas_ui;

namespace {

const QString kTagPrestamos = QStringLiteral("[EmpresaPrestamos]");

// The next-instalment chip in the colours of its state.
QLabel *chipProximaCuota(const InstrumentoFinanciero &prestamo, const std::optional<InstrumentoDetalle> &detalle,
                         QWidget *parent)
{
    // Read once and used for both the due date and its state, so the two cannot disagree if
    // midnight passes in between.
    const QDate hoy = EmpresaFinanzasState::hoy();
    const std::optional<QDate> efectivo = prestamoProximoVencimientoEfectivoUi(prestamo, detalle, hoy);
    const ChipCuota estado = estadoChipProximoVencimiento(efectivo, detalle, hoy);
    auto *chip = new QLabel(textoChipProximoVencimiento(efectivo), parent);
    chip->setObjectName(QStringLiteral("empresaPrestamoChip"));
    chip->setProperty("chipEstado", int(estado));
    chip->setWordWrap(true);
    // The state is captured by value and stays fixed for the chip's life, because refresh() makes
    // new chips. Only the colours are worked out again when the theme changes.
    followKorvanTheme(chip, [chip, estado] {
        const KorvanColorScheme &s = KorvanTheme::of(chip).scheme;
        QColor fondo;
        QColor texto;
        QColor borde;
        // The neutral and overdue chips take their colours from the scheme. The other two use
        // fixed hues, with light text on dark themes and dark text on light ones, and a border
        // derived from the text colour.
        switch (estado) {
        case ChipCuota::neutral:
            fondo = s.surfaceContainerHighest;
            fondo.setAlphaF(0.75f);
            texto = s.onSurfaceVariant;
            borde = s.outlineVariant;
            break;
        case ChipCuota::vencida:
            fondo = s.errorContainer;
            texto = s.onErrorContainer;
            borde = acceso_ui::withAlpha(s.error, 0.45);
            break;
        case ChipCuota::proxima:
            fondo = acceso_ui::withAlpha(QColor::fromRgba(0xFFF59E0B), 0.18);
            texto = QColor::fromRgba(s.dark ? 0xFFFCD34D : 0xFF92400E);
            borde = acceso_ui::withAlpha(texto, 0.45);
            break;
        case ChipCuota::posterior:
            fondo = acceso_ui::withAlpha(QColor::fromRgba(0xFF22C55E), 0.18);
            texto = QColor::fromRgba(s.dark ? 0xFF86EFAC : 0xFF166534);
            borde = acceso_ui::withAlpha(texto, 0.45);
            break;
        }
        // The colours are written with their alpha first, which keeps the translucent fills: an
        // alpha of 0.75 is 191 of 255, written as BF.
        chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                           " padding: 2px 4px; font-size: 11px; font-weight: 600; }")
                                .arg(fondo.name(QColor::HexArgb), texto.name(QColor::HexArgb),
                                     borde.name(QColor::HexArgb)));
    });
    // Stops a layout from stretching the chip beyond the width its text asks for.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return chip;
}

} // namespace

EmpresaPrestamosSection::EmpresaPrestamosSection(EmpresaFinanzasState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("empresaPrestamos"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto [content, column] = columna();
    m_error = textoError(content);
    column->addWidget(m_error);
    m_spinner = new CircularProgressIndicator(24, 3, content);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_empty = textoMuted(QStringLiteral("Sin préstamos en el maestro. Registra uno para generar cuotas y vincular el "
                                        "desembolso como ingreso financiero."),
                         content);
    column->addWidget(m_empty);
    std::tie(m_rowsBox, m_rows) = cajaFilas(content, column);
    m_registrar = botonAgregar(QStringLiteral("Registrar préstamo"), content);
    m_registrar->setObjectName(QStringLiteral("empresaPrestamosRegistrar"));
    column->addWidget(m_registrar);
    m_sinCuenta = textoMuted(QStringLiteral("Agrega una cuenta bancaria para indicar a qué cuenta entra el dinero."), content);
    column->addWidget(m_sinCuenta);

    const auto [formContent, form] = columna();
    m_alias = campoTexto(QStringLiteral("Alias *"), QStringLiteral("badge"), QStringLiteral("Ej. Préstamo BCP Mayo 2025"),
                         formContent);
    form->addWidget(m_alias.field);
    m_banco = campoTexto(QStringLiteral("Entidad / banco *"), QStringLiteral("account_balance"), QString(), formContent);
    sugerirBancos(m_banco.edit);
    form->addWidget(m_banco.field);
    auto *montoRow = new FilaAdaptable(formContent);
    m_moneda = campoLista(QStringLiteral("Moneda *"), QStringLiteral("currency_exchange"), formContent);
    m_monto = campoTexto(QStringLiteral("Monto total *"), QStringLiteral("payments"), QString(), formContent);
    // Input hints only steer on-screen keyboards and reject nothing, so the amount is kept in the
    // state as the raw text.
    m_monto.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    montoRow->add(m_moneda.field, 1);
    montoRow->add(m_monto.field, 1);
    form->addWidget(montoRow);
    auto *cuotasRow = new FilaAdaptable(formContent);
    m_cuotas = campoTexto(QStringLiteral("N.º cuotas *"), QStringLiteral("numbers"), QString(), formContent);
    m_cuotas.edit->setInputMethodHints(Qt::ImhDigitsOnly);
    m_frecuencia = campoLista(QStringLiteral("Frecuencia de cuotas *"), QStringLiteral("event_repeat"), formContent);
    auto *frecuenciaBox = new QWidget(formContent);
    auto *fl = new QHBoxLayout(frecuenciaBox);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(m_frecuencia.field, 1);
    auto *info = new QLabel(frecuenciaBox);
    info->setToolTip(QStringLiteral("Cada cuánto vence una cuota (p. ej. mensual, quincenal)"));
    // The icon is a pixmap with its colour drawn in, so it has to be rendered again on each theme
    // change.
    followKorvanTheme(info, [info] {
        info->setPixmap(MaterialIcons::pixmap(QStringLiteral("info_outline"), 20,
                                              KorvanTheme::of(info).scheme.onSurfaceVariant, info->devicePixelRatioF()));
    });
    fl->addWidget(info, 0, Qt::AlignBottom);
    cuotasRow->add(m_cuotas.field, 1);
    cuotasRow->add(frecuenciaBox, 2);
    form->addWidget(cuotasRow);
    m_fecha = campoTexto(QStringLiteral("Fecha primer vencimiento *"), QStringLiteral("event"),
                         QStringLiteral("Toca el campo para elegir en el calendario"), formContent);
    // Read-only, so the date comes only from the picker that eventFilter() opens. The text shown
    // is written by refresh() from primerVencimiento.
    m_fecha.edit->setReadOnly(true);
    m_fecha.edit->setCursor(Qt::PointingHandCursor);
    m_fecha.edit->installEventFilter(this);
    form->addWidget(m_fecha.field);
    m_cuenta = campoLista(QStringLiteral("¿A qué cuenta entra el dinero? *"), QStringLiteral("account_balance_wallet"),
                          formContent);
    form->addWidget(m_cuenta.field);
    m_botones = botonesForm(QStringLiteral("Guardar préstamo"), formContent);
    form->addWidget(m_botones.row);
    m_form = KorvanPanels::empresaInlineFormShell(content, formContent);
    m_form->setObjectName(QStringLiteral("empresaPrestamosForm"));
    column->addWidget(m_form);

    outer->addWidget(panelSeccion(QStringLiteral("request_quote"), QStringLiteral("Préstamos"), content,
                                  QStringLiteral("empresaPrestamosPanel")));

    // Capturing this local reference by reference binds the lambdas to the state object itself, so
    // they remain valid after the constructor returns.
    EmpresaFinanzasState &s = m_state;
    connect(m_alias.edit, &QLineEdit::textEdited, this, [&s](const QString &t) { s.formPrestamo.alias = t; });
    // Uses textChanged where the other fields use textEdited, because it also fires for text set
    // by code, as when a suggestion is filled in. When refresh() writes the field, the same value
    // simply comes back.
    connect(m_banco.edit, &QLineEdit::textChanged, this, [&s](const QString &t) { s.formPrestamo.banco = t; });
    connect(m_monto.edit, &QLineEdit::textEdited, this, [&s](const QString &t) { s.formPrestamo.montoTexto = t; });
    connect(m_cuotas.edit, &QLineEdit::textEdited, this, [&s](const QString &t) { s.formPrestamo.cuotasTexto = t; });
    // activated fires only when the user picks an entry, so filling the box in refresh() does not
    // write to the state.
    connect(m_moneda.box, &QComboBox::activated, this, [this](int i) {
        const QString m = m_moneda.box->itemData(i).toString().toUpper();
        // An entry without data falls back to PEN; otherwise the code is stored in upper case, so
        // "usd" becomes "USD".
        m_state.formPrestamo.moneda = m.isEmpty() ? QStringLiteral("PEN") : m;
    });
    connect(m_frecuencia.box, &QComboBox::activated, this, [this](int i) {
        const QString f = m_frecuencia.box->itemData(i).toString();
        // The stored value is the entry's code, not its label; an entry without a code counts as
        // "mensual".
        m_state.formPrestamo.frecuencia = f.isEmpty() ? QStringLiteral("mensual") : f;
    });
    connect(m_cuenta.box, &QComboBox::activated, this,
            [this](int i) { m_state.formPrestamo.cuentaDestino = comboIdAt(m_cuenta.box, i); });
    // Called without a loan it opens the form for a new one; the edit button of a row passes its
    // loan instead.
    connect(m_registrar, &QPushButton::clicked, this, [this] { m_state.abrirFormPrestamoMaestro(); });
    connect(m_botones.guardar, &QPushButton::clicked, this,
            [this] { startDetached(m_state.guardarPrestamoMaestro(), kTagPrestamos); });
    connect(m_botones.cancelar, &QPushButton::clicked, this, [this] {
        // The flag alone changes nothing on screen: the form disappears when refresh() next reads
        // it. The values typed so far are not reset here.
        m_state.mostrarFormPrestamo = false;
        m_state.notificar();
    });
    connect(&m_state, &EmpresaFinanzasState::changed, this, &EmpresaPrestamosSection::refresh);
    // Fills the widgets for the first time, so it must come after all of them exist.
    refresh();
}

QList<QWidget *> EmpresaPrestamosSection::rows() const
{
    return widgetsDe(m_rows);
}

bool EmpresaPrestamosSection::eventFilter(QObject *watched, QEvent *event)
{
    // The saving flag is tested here because an event filter sees the click before a disabled
    // field can discard it.
    if (watched == m_fecha.edit && event->type() == QEvent::MouseButtonRelease && !m_state.guardandoPrestamo) {
        startDetached(m_state.elegirFechaPrimerVencPrestamo(), kTagPrestamos);
        // The release is consumed, so the line edit does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Brings every widget in line with the state and may run at any time, including while the user is
// typing. Nothing typed is lost, because each edit has already been stored in formPrestamo before
// its value is copied back.
void EmpresaPrestamosSection::refresh()
{
    const EmpresaFinanzasState &s = m_state;
    const bool busy = s.cargandoInstrumentos;
    const QList<InstrumentoFinanciero> prestamos = s.prestamos();
    m_error->setVisible(s.errorInstrumentos.has_value());
    m_error->setText(s.errorInstrumentos.value_or(QString()));
    // The spinner appears only while there is nothing to show yet; a reload with loans present
    // keeps the rows and disables their buttons. With no loans, loading shows the spinner and idle
    // shows the empty text, never both.
    m_spinner->setVisible(busy && prestamos.isEmpty());
    m_empty->setVisible(!busy && prestamos.isEmpty());
    m_rowsBox->setVisible(!prestamos.isEmpty());
    // A loan has to name the account that receives the money, so registering needs an active one;
    // the hint below the button explains why it is disabled.
    m_registrar->setEnabled(!busy && s.hayCuentaActiva());
    m_sinCuenta->setVisible(!s.hayCuentaActiva());
    // The rows are built from scratch each time, so widgets obtained from rows() should not be
    // kept across a refresh.
    vaciar(m_rows);
    const bool narrow = window() && window()->width() < 600;
    for (const InstrumentoFinanciero &p : prestamos) {
        auto *trailing = new QWidget;
        // In a window under 600 px the two actions are stacked to save width; otherwise they sit
        // side by side.
        QBoxLayout *actions = narrow ? static_cast<QBoxLayout *>(new QVBoxLayout(trailing))
                                     : static_cast<QBoxLayout *>(new QHBoxLayout(trailing));
        actions->setContentsMargins(0, 0, 0, 0);
        actions->setSpacing(narrow ? 0 : 4);
        QToolButton *editar = accionIcono(QStringLiteral("edit"), QStringLiteral("Editar"), false, trailing);
        QToolButton *desactivar = accionIcono(QStringLiteral("delete_outline"), QStringLiteral("Desactivar"), true, trailing);
        editar->setObjectName(QStringLiteral("empresaPrestamoEditar"));
        desactivar->setObjectName(QStringLiteral("empresaPrestamoDesactivar"));
        editar->setEnabled(!busy);
        desactivar->setEnabled(!busy);
        // Deactivating is on top when stacked but last when side by side, so the order is not the
        // same in both layouts.
        if (narrow) {
            actions->addWidget(desactivar);
            actions->addWidget(editar);
        } else {
            actions->addWidget(editar);
            actions->addWidget(desactivar);
        }
        // The loan is copied into the lambda because the list it comes from is local and ends with
        // this call.
        connect(editar, &QToolButton::clicked, this, [this, p] { m_state.abrirFormPrestamoMaestro(p); });
        connect(desactivar, &QToolButton::clicked, this, [this, p] {
            startDetached(m_state.eliminarInstrumentoPrestamoAporte(p, QStringLiteral("préstamo")), kTagPrestamos);
        });
        // The details may not be there for a loan, and the chip accepts that. It is created
        // without a parent and handed to the row below.
        QLabel *chip = chipProximaCuota(p, s.detallePrestamo(p.idInstrumento), nullptr);
        QWidget *row = filaTarjeta(QStringLiteral("account_balance_wallet"), p.alias, {lineaPlanCuotasPrestamo(p.metaJson)},
                                   chip, trailing, m_rowsBox);
        // The name carries the loan's id, so a single row can be found: id 7 gives
        // "empresaPrestamoFila7".
        row->setObjectName(QStringLiteral("empresaPrestamoFila%1").arg(p.idInstrumento));
        m_rows->addWidget(row);
    }

    m_form->setVisible(s.mostrarFormPrestamo);
    const PrestamoFormulario &f = s.formPrestamo;
    sincronizar(m_alias.edit, f.alias);
    sincronizar(m_banco.edit, f.banco);
    sincronizar(m_monto.edit, f.montoTexto);
    sincronizar(m_cuotas.edit, f.cuotasTexto);
    sincronizar(m_fecha.edit, fmtFechaCuotaPrestamo(f.primerVencimiento));
    fillCombo(m_moneda.box, {{QStringLiteral("PEN"), QStringLiteral("PEN")}, {QStringLiteral("USD"), QStringLiteral("USD")}},
              f.moneda);
    // Each entry pairs the label shown with the code stored as its data, which is what the
    // activated handler reads back.
    QList<QPair<QString, QVariant>> frecuencias;
    for (const FrecuenciaCuota &fc : frecuenciasCuota())
        frecuencias.append({fc.etiqueta, fc.codigo});
    fillCombo(m_frecuencia.box, frecuencias, f.frecuencia);
    // With no account chosen an invalid QVariant is passed, so absence is not confused with a real
    // id.
    fillCombo(m_cuenta.box, opcionesCuentaDestino(s.cuentasEmpresa),
              f.cuentaDestino ? QVariant(*f.cuentaDestino) : QVariant());
    // Saving is tracked apart from loading: loading disables the row actions and the register
    // button, while saving disables the form controls below.
    const bool saving = s.guardandoPrestamo;
    m_frecuencia.box->setEnabled(!saving);
    m_cuenta.box->setEnabled(!saving);
    m_fecha.edit->setEnabled(!saving);
    guardando(m_botones, saving, QStringLiteral("Guardar préstamo"));
}
