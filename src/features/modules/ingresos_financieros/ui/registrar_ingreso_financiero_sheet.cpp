#include "features/modules/ingresos_financieros/ui/registrar_ingreso_financiero_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/api/tesoreria_api_exception.h"
#include "core/formatting/decimal.h"
#include "core/time/clock.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "features/modules/economicos/ui/selector_economico_widget.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/combo_items.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"
#include "widgets/sheet_flow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTagIngreso = QStringLiteral("[RegistrarIngresoFinanciero]");

QLabel *textoTema(const QString &text, bool titulo, QWidget *parent)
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

QString etiquetaCuenta(const CuentaBancaria &c)
{
    const QString banco = c.banco.trimmed().isEmpty() ? QStringLiteral("Cuenta %1").arg(c.idCuenta) : c.banco.trimmed();
    return banco + QStringLiteral(" · ") + c.moneda;
}

} // namespace

QString RegistrarIngresoFinancieroSheet::naturalezaLabel(const QString &concepto, const QString &subtipo)
{
    if (concepto == QLatin1String("prestamo") && subtipo == QLatin1String("financiamiento"))
        return QStringLiteral("Préstamo obtenido");
    if (concepto == QLatin1String("aporte_capital") && subtipo == QLatin1String("capital"))
        return QStringLiteral("Aporte de capital");
    return QString();
}

RegistrarIngresoFinancieroSheet::RegistrarIngresoFinancieroSheet(IngresosFinancierosController &controller,
                                                                 EconomicosRepository &economicos,
                                                                 RegistrarIngresoFinancieroInputs inputs,
                                                                 QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_in(std::move(inputs))
    , m_concepto(m_in.conceptoInicial.value_or(QString()))
    , m_subtipo(m_in.subtipoInicial.value_or(QString()))
    , m_fecha(appClock().nowUtc().toLocalTime().date())
{
    setObjectName(QStringLiteral("registrarIngresoFinancieroSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(textoTema(QStringLiteral("Registrar ingreso"), true, this));

    const QString naturaleza = naturalezaLabel(m_concepto, m_subtipo);
    m_naturaleza = textoTema(naturaleza.isEmpty() ? QStringLiteral("Ingreso administrativo") : naturaleza, true, this);
    m_naturaleza->setObjectName(QStringLiteral("ingresoNaturaleza"));
    column->addWidget(m_naturaleza);
    m_nota = textoTema(QStringLiteral("Definido al registrar el instrumento en Mi Empresa"), false, this);
    m_nota->setVisible(m_in.naturalezaFija);
    column->addWidget(m_nota);

    m_cuenta = new QComboBox(this);
    QList<std::pair<QString, qint64>> cuentas;
    for (const CuentaBancaria &c : m_in.cuentas)
        cuentas.append({etiquetaCuenta(c), c.idCuenta});
    fillCombo(m_cuenta, cuentas, m_in.cuentaInicial.idCuenta);
    // An initial account the list lacks gives way to the first one.
    if (m_cuenta->currentIndex() < 0 && m_cuenta->count() > 0)
        m_cuenta->setCurrentIndex(0);
    column->addWidget(moduleMasterSheetDropdownDecoration(m_cuenta, QStringLiteral("Cuenta que recibe *"),
                                                          QStringLiteral("account_balance")));

    auto *montoRow = new QHBoxLayout;
    montoRow->setSpacing(12);
    NumberFieldRule montoRule;
    montoRule.required = true;
    montoRule.range = NumberFieldRule::Range::aboveZero;
    montoRule.invalidMessage = QStringLiteral("Indica un monto mayor a cero.");
    m_montoField = new KorvanMoneyField(
        {.label = QStringLiteral("Monto *"), .rule = montoRule, .prefixIcon = QStringLiteral("payments")}, this);
    m_monto = m_montoField->edit();
    m_monto->setText(m_in.montoInicial.value_or(QString()));
    montoRow->addWidget(m_montoField, 2);
    m_moneda = textoTema(QString(), true, this);
    m_moneda->setObjectName(QStringLiteral("ingresoMoneda"));
    montoRow->addWidget(m_moneda, 1, Qt::AlignBottom);
    column->addLayout(montoRow);

    m_fechaEdit = new QLineEdit(m_fecha.toString(QStringLiteral("dd/MM/yyyy")), this);
    m_fechaEdit->setReadOnly(true);
    ModuleMasterSheetInputOptions fechaOptions;
    fechaOptions.prefixIcon = QStringLiteral("event");
    column->addWidget(moduleMasterSheetInputDecoration(m_fechaEdit, QStringLiteral("Fecha *"), fechaOptions));

    m_metodo = new QComboBox(this);
    m_metodo->addItem(QStringLiteral("Transferencia"), QStringLiteral("transferencia"));
    m_metodo->addItem(QStringLiteral("Depósito"), QStringLiteral("deposito"));
    column->addWidget(moduleMasterSheetDropdownDecoration(m_metodo, QStringLiteral("Método *"), QStringLiteral("sync_alt")));

    m_referencia = new QLineEdit(this);
    ModuleMasterSheetInputOptions refOptions;
    refOptions.prefixIcon = QStringLiteral("tag");
    refOptions.hintText = QStringLiteral("N.º de operación (opcional)");
    column->addWidget(moduleMasterSheetInputDecoration(m_referencia, QStringLiteral("Referencia"), refOptions));

    SelectorEconomicoInputs eco;
    eco.origen = QStringLiteral("financiero");
    if (!m_subtipo.isEmpty())
        eco.subtipo = m_subtipo;
    eco.required = true;
    eco.label = QStringLiteral("Clasificación económica");
    QPointer<RegistrarIngresoFinancieroSheet> self(this);
    eco.onChanged = [self](const std::optional<EconomicoItem> &item) {
        if (self)
            self->m_economico = item;
    };
    m_economicoField = new SelectorEconomicoWidget(economicos, eco, this);
    column->addWidget(m_economicoField);

    m_error = textoTema(QString(), false, this);
    m_error->setVisible(false);
    column->addWidget(m_error);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(12);
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    setKorvanStyleVariant(m_cancelar, KorvanStyleVariant::outlinedButton);
    m_guardar = new QPushButton(QStringLiteral("Guardar borrador"), this);
    m_guardar->setObjectName(QStringLiteral("ingresoGuardarBorrador"));
    setKorvanStyleVariant(m_guardar, KorvanStyleVariant::filledButton);
    footer->addWidget(m_cancelar, 1);
    footer->addWidget(m_guardar, 2);
    column->addLayout(footer);

    connect(m_cuenta, &QComboBox::currentIndexChanged, this, &RegistrarIngresoFinancieroSheet::syncMoneda);
    connect(m_cancelar, &QPushButton::clicked, this, &RegistrarIngresoFinancieroSheet::cancelado);
    connect(m_guardar, &QPushButton::clicked, this, [this] { startDetached(guardarBorrador(), kTagIngreso); });
    syncMoneda();
}

std::optional<CuentaBancaria> RegistrarIngresoFinancieroSheet::cuentaElegida() const
{
    const std::optional<qint64> id = comboId(m_cuenta);
    for (const CuentaBancaria &c : m_in.cuentas)
        if (c.idCuenta == id)
            return c;
    return std::nullopt;
}

void RegistrarIngresoFinancieroSheet::syncMoneda()
{
    const std::optional<CuentaBancaria> c = cuentaElegida();
    const QString moneda = c ? c->moneda.trimmed() : QString();
    m_moneda->setText(moneda.isEmpty() ? QStringLiteral("PEN") : moneda);
}

QCoro::Task<void> RegistrarIngresoFinancieroSheet::guardarBorrador()
{
    const AliveGuard alive(this);
    if (m_saving)
        co_return;
    const std::optional<CuentaBancaria> cuenta = cuentaElegida();
    if (!cuenta) {
        MirethFeedback::warning(QStringLiteral("Elige la cuenta que recibe el ingreso."));
        co_return;
    }
    const NumberFieldReading monto = m_montoField->reading();
    if (!monto.ok()) {
        MirethFeedback::warning(*monto.error);
        co_return;
    }
    if (!m_economicoField->validateForSubmit())
        co_return;
    IngresoFinancieroNuevo ingreso;
    ingreso.fechaCobro = m_fecha;
    ingreso.monto = *monto.value;
    ingreso.moneda = m_moneda->text();
    ingreso.metodo = m_metodo->currentData().toString();
    ingreso.idInstrumentoLibro =
        m_in.idInstrumentoLibro.value_or(FinanzasCuentaFilters::idInstrumentoLibro(*cuenta).value_or(cuenta->idCuenta));
    const QString referencia = m_referencia->text().trimmed();
    if (!referencia.isEmpty())
        ingreso.referencia = referencia;
    ingreso.conceptoFinanciero = m_concepto;
    ingreso.subtipoFinanciero = m_subtipo;
    if (m_economico)
        ingreso.idEconomico = m_economico->idEconomico;
    OperationOptions options;
    // A saved draft closes the sheet still busy.
    options.busy = [this](bool on) {
        if (on || !m_guardado)
            setSaving(on);
    };
    options.words = [](const std::exception_ptr &error) {
        try {
            std::rethrow_exception(error);
        } catch (const TesoreriaApiException &e) {
            return e.message();
        } catch (...) {
            return mensajeErrorAmigable(error);
        }
    };
    options.showFailure = &MirethFeedback::error;
    std::function<QCoro::Task<void>()> work = [this, ingreso] { return registrar(ingreso); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

QCoro::Task<void> RegistrarIngresoFinancieroSheet::registrar(IngresoFinancieroNuevo ingreso)
{
    const AliveGuard alive(this);
    QCoro::Task<Cobro> saving = m_controller.registrarIngresoFinanciero(std::move(ingreso));
    co_await std::move(saving);
    if (!alive)
        co_return;
    m_guardado = true;
    if (m_in.onGuardado)
        m_in.onGuardado();
    MirethFeedback::success(QStringLiteral("Ingreso guardado como borrador"));
    emit guardado();
}

void RegistrarIngresoFinancieroSheet::setSaving(bool saving)
{
    m_saving = saving;
    m_guardar->setText(saving ? QStringLiteral("Guardando…") : QStringLiteral("Guardar borrador"));
    m_guardar->setEnabled(!saving);
    m_cancelar->setEnabled(!saving);
    emit savingChanged(saving);
}

QCoro::Task<void> abrirRegistrarIngresoFinancieroSheet(QWidget *context, IngresosFinancierosController &controller,
                                                       EconomicosRepository &economicos,
                                                       RegistrarIngresoFinancieroInputs inputs)
{
    using Sheet = RegistrarIngresoFinancieroSheet;
    SheetFlowOptions flow{.sheet = {.alwaysBottomSheet = true},
                          .objectName = QStringLiteral("registrarIngresoFinancieroDialog")};
    auto makeForm = [&](ModuleSheet<bool> &dialog) {
        auto *sheet = new Sheet(controller, economicos, std::move(inputs));
        QObject::connect(sheet, &Sheet::guardado, &dialog, [&dialog] { dialog.closeWith(true); });
        QObject::connect(sheet, &Sheet::cancelado, &dialog, [&dialog] { dialog.reject(); });
        return sheet;
    };
    co_await openSheet<bool, &Sheet::savingChanged>(context, std::move(flow), makeForm);
}
