#include "features/modules/fletes/ui/flete_sheet.h"

#include "core/async/async.h"
#include "core/ui/dialog_wait.h"
#include "core/formatting/app_format.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/fletes/api/fletes_api.h"
#include "features/lookups/ubigeo_resolver.h"
#include "features/lookups/ubigeos_api.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/lookups/ui/ubigeo_selector.h"
#include "core/async/alive_guard.h"
#include "features/registers/ui/register_field_table.h"
#include "widgets/sheet_flow.h"
#include "features/general/text_normalizers.h"
#include "features/general/ui/modal_panel_route.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/combo_items.h"
#include "widgets/korvan_panels.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_master_choice_chip.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

NumberFieldRule montoRule()
{
    NumberFieldRule rule;
    rule.required = true;
    rule.range = NumberFieldRule::Range::aboveZero;
    rule.requiredMessage = QStringLiteral("El monto es obligatorio");
    rule.invalidMessage = QStringLiteral("Ingrese un monto válido mayor a cero");
    return rule;
}
// More than this between the old and the new amount makes a new price version.
constexpr Decimal kPriceTolerance = Decimal::fromUnits(1);

struct TarifaOption
{
    const char *code;
    const char *label;
    const char *icon;
};

constexpr TarifaOption kTarifas[] = {
    {"viaje", "Por viaje", "local_shipping_outlined"}, {"tonelada", "Por tonelada", "scale_outlined"},
    {"hora", "Por hora", "schedule_outlined"},         {"bolsa", "Por bolsa", "shopping_bag_outlined"},
    {"otro", "Otro", "more_horiz_rounded"},
};

// Children laid out left to right, wrapping into rows `gap` apart both ways.
class WrapRow : public QWidget
{
public:
    explicit WrapRow(int gap, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_gap(gap)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    void add(QWidget *child)
    {
        child->setParent(this);
        m_children << child;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override
    {
        int width = 0;
        for (QWidget *c : m_children)
            width += c->sizeHint().width() + (width ? m_gap : 0);
        return {width, place(std::max(width, 1), false)};
    }
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(width(), 1))}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    int place(int width, bool apply) const
    {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget *c : m_children) {
            const QSize s = c->sizeHint();
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += rowHeight + m_gap;
                rowHeight = 0;
            }
            if (apply)
                c->setGeometry(x, y, s.width(), s.height());
            x += s.width() + m_gap;
            rowHeight = std::max(rowHeight, s.height());
        }
        return y + rowHeight;
    }

    int m_gap;
    QList<QWidget *> m_children;
};

} // namespace

QString FleteSheet::montoLabel(const QString &tipo)
{
    if (tipo == QLatin1String("tonelada"))
        return QStringLiteral("Precio por tonelada (con IGV) *");
    if (tipo == QLatin1String("hora"))
        return QStringLiteral("Precio por hora (con IGV) *");
    if (tipo == QLatin1String("bolsa"))
        return QStringLiteral("Precio por bolsa (con IGV) *");
    if (tipo == QLatin1String("otro"))
        return QStringLiteral("Precio unitario (con IGV) *");
    return QStringLiteral("Precio por viaje (con IGV) *");
}

QString FleteSheet::montoText(Decimal amount)
{
    QString text = amount.toString(4);
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0")))
        text.chop(1);
    return text;
}

FleteSheet::FleteSheet(FletesController &fletes, ClientesController &clientes, UbigeosApi &ubigeos,
                       std::optional<Flete> flete, ModuleSheet<FleteSheetResult> &sheet, QWidget *parent)
    : RegisterSheetForm(flete ? QStringLiteral("Editar Flete") : QStringLiteral("Nuevo Flete"), sheet, parent)
    , m_fletes(fletes)
    , m_clientes(clientes)
    , m_ubigeos(ubigeos)
    , m_flete(std::move(flete))
    , m_sheet(sheet)
{
    setObjectName(QStringLiteral("FleteSheet"));
    const bool editing = m_flete.has_value();
    if (editing) {
        m_idCliente = m_flete->idCliente;
        m_idOrigen = m_flete->idUbigeoOrigen;
        m_idDestino = m_flete->idUbigeoDestino;
        m_tipo = m_flete->tipoTarifa;
        m_moneda = m_flete->moneda;
        m_montoAnterior = m_flete->montoBase;
    }

    // The error banner: shown only while there is an error text.
    auto *bannerBox = new QWidget(this);
    auto *bannerBoxLayout = new QVBoxLayout(bannerBox);
    bannerBoxLayout->setContentsMargins(0, 12, 0, 0);
    auto *banner = new QFrame(bannerBox);
    banner->setObjectName(QStringLiteral("fleteErrorBanner"));
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(12, 12, 12, 12);
    bannerRow->setSpacing(10);
    auto *bannerIcon = new QLabel(banner);
    bannerIcon->setFixedSize(20, 20);
    m_bannerText = new QLabel(banner);
    m_bannerText->setObjectName(QStringLiteral("fleteErrorText"));
    m_bannerText->setWordWrap(true);
    m_bannerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bannerRow->addWidget(bannerIcon, 0, Qt::AlignTop);
    bannerRow->addWidget(m_bannerText, 1);
    bannerBoxLayout->addWidget(banner);
    followKorvanTheme(banner, [banner, bannerIcon, text = m_bannerText] {
        const KorvanThemeData t = KorvanTheme::of(banner);
        const KorvanColorScheme &s = t.scheme;
        banner->setStyleSheet(QStringLiteral("QFrame#fleteErrorBanner { background-color: %1; border: 1px solid %2;"
                                             " border-radius: 12px; }")
                                  .arg(korvan_color::cssColor(s.errorContainer), korvan_color::cssColor(s.outlineVariant)));
        bannerIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("error_outline"), 20, s.onErrorContainer,
                                                    banner->devicePixelRatioF()));
        t.text.bodyMedium.withColor(s.onErrorContainer).applyTo(text);
    });
    m_banner = bannerBox;
    m_banner->hide();
    addBlock(m_banner);

    // 1. Customer and route.
    m_cliente = new QComboBox;
    m_cliente->setObjectName(QStringLiteral("fleteCliente"));
    m_cliente->setAccessibleName(QStringLiteral("Cliente *"));
    m_cliente->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cliente->setMinimumContentsLength(0);
    m_cliente->setEnabled(!editing);
    m_clienteField = new KorvanLabeledField(m_cliente);
    m_clienteField->setLabelText(QStringLiteral("Cliente *"));
    fillClientes();
    connect(m_cliente, &QComboBox::activated, this, [this](int i) {
        m_idCliente = comboIdAt(m_cliente, i);
        m_clienteField->setErrorText(QString());
    });
    connect(&m_clientes, &ClientesController::changed, this, &FleteSheet::fillClientes);

    m_origenPlace = new QLineEdit(this);
    m_origenPlace->hide();
    m_destinoPlace = new QLineEdit(this);
    m_destinoPlace->hide();
    const QString placeHint = QStringLiteral("Calle, zona, referencia específica...");
    UbigeoSelectorOptions origen;
    origen.label = QStringLiteral("Origen");
    origen.requirePlace = true;
    origen.placeController = m_origenPlace;
    origen.placeLabel = QStringLiteral("Lugar de partida");
    origen.placeHint = placeHint;
    origen.readOnly = editing;
    origen.onChanged = [this](const UbigeoPick &pick) { m_idOrigen = pick.idUbigeo(); };
    UbigeoSelectorOptions destino = origen;
    destino.label = QStringLiteral("Destino");
    destino.placeController = m_destinoPlace;
    destino.placeLabel = QStringLiteral("Lugar de llegada");
    destino.onChanged = [this](const UbigeoPick &pick) { m_idDestino = pick.idUbigeo(); };
    m_origen = new UbigeoSelector(ubigeos, origen);
    m_origen->setObjectName(QStringLiteral("fleteOrigen"));
    m_destino = new UbigeoSelector(ubigeos, destino);
    m_destino->setObjectName(QStringLiteral("fleteDestino"));
    // The selectors write the pick's place (none yet) into their inputs; the rate's own comes after.
    if (editing) {
        m_origenPlace->setText(m_flete->lugarOrigenDetalle.value_or(QString()).trimmed());
        m_destinoPlace->setText(m_flete->lugarDestinoDetalle.value_or(QString()).trimmed());
    }
    addSection(QStringLiteral("route_outlined"), QStringLiteral("1. Cliente y ruta"),
               registerSectionBody({m_clienteField, m_origen, m_destino}));

    // 2. Rate.
    auto *tarifaLabel = new QLabel(QStringLiteral("Tipo de tarifa"));
    followKorvanTheme(tarifaLabel, [tarifaLabel] {
        const KorvanThemeData t = KorvanTheme::of(tarifaLabel);
        t.text.labelLarge.withWeight(600).withColor(t.scheme.onSurfaceVariant).applyTo(tarifaLabel);
    });
    auto *chips = new WrapRow(10);
    for (const TarifaOption &option : kTarifas) {
        const QString code = QString::fromLatin1(option.code);
        ModuleMasterChoiceChipFields fields;
        fields.label = QString::fromUtf8(option.label);
        fields.icon = QString::fromLatin1(option.icon);
        fields.selected = code == m_tipo;
        // Editing: the chips look enabled, a tap changes nothing.
        fields.onTap = [this, code, editing] {
            if (!editing)
                setTipo(code);
        };
        auto *chip = new ModuleMasterChoiceChip(fields);
        chip->setObjectName(QStringLiteral("fleteTarifa_") + code);
        chip->setProperty("tarifa", code);
        m_chips << chip;
        chips->add(chip);
    }
    m_montoField = new KorvanMoneyField({.label = montoLabel(m_tipo),
                                         .rule = montoRule(),
                                         .hintText = QStringLiteral("0.00"),
                                         .prefixText = formatCurrencyPrefix(m_moneda)});
    m_monto = m_montoField->edit();
    m_monto->setObjectName(QStringLiteral("fleteMonto"));
    if (m_montoAnterior)
        m_monto->setText(montoText(*m_montoAnterior));
    followKorvanTheme(m_monto, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_monto);
        const KorvanTextStyle amount = t.text.titleMedium.withWeight(600);
        KorvanTextStyle big = amount;
        big.size = 18;
        m_monto->setFont(big.font(m_monto));
        big.withColor(t.scheme.onSurfaceVariant).applyTo(m_montoField->prefixView());
        m_montoField->fitPrefix();
    });

    auto *tarifa = new QWidget;
    auto *tarifaColumn = new QVBoxLayout(tarifa);
    tarifaColumn->setContentsMargins(0, 0, 0, 0);
    tarifaColumn->setSpacing(0);
    tarifaColumn->addWidget(tarifaLabel);
    tarifaColumn->addSpacing(10);
    tarifaColumn->addWidget(chips);
    tarifaColumn->addSpacing(16);
    tarifaColumn->addWidget(m_montoField);
    addSection(QStringLiteral("payments_outlined"), QStringLiteral("2. Tarifa"), tarifa);

    addStandardFooter();
    if (editing)
        addStandardTrashButton();
}

void FleteSheet::fillClientes()
{
    // Rebuilt only when the customers were loaded anew.
    const quint64 generation = m_clientes.store().generation();
    if (m_clientesFilled && generation == m_clientesGeneration)
        return;
    m_clientesFilled = true;
    m_clientesGeneration = generation;
    // Every active customer, whatever the customers screen's search holds.
    QList<std::pair<QString, qint64>> items;
    for (const Cliente &c : m_clientes.activeItems())
        items.append({c.rucCliente + QStringLiteral(" - ") + c.displayShortName(), c.idCliente});
    fillCombo(m_cliente, items, m_idCliente,
              {.icon = MaterialIcons::icon(QStringLiteral("business_outlined"), QPalette::WindowText)});
}

void FleteSheet::setTipo(const QString &code)
{
    m_tipo = code;
    for (ModuleMasterChoiceChip *chip : m_chips)
        chip->setSelected(chip->property("tarifa").toString() == code);
    m_montoField->setLabelText(montoLabel(code));
}

void FleteSheet::applyCurrency()
{
    m_montoField->setCurrencyPrefix(formatCurrencyPrefix(m_moneda));
}

void FleteSheet::setError(const std::optional<QString> &text)
{
    m_error = text;
    m_bannerText->setText(text.value_or(QString()));
    m_banner->setVisible(text.has_value());
}

QString FleteSheet::clienteMessage() const
{
    return m_clienteField->errorText();
}

QString FleteSheet::montoMessage() const
{
    return m_montoField->errorText();
}

void FleteSheet::showEvent(QShowEvent *event)
{
    RegisterSheetForm::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { startDetached(start(), QStringLiteral("[FleteSheet]")); });
}

QCoro::Task<std::optional<UbigeoPick>> FleteSheet::loadPick(qint64 idUbigeo, QString lugar)
{
    std::optional<UbigeoPick> pick;
    try {
        QCoro::Task<UbigeoRecord> loading = UbigeoResolver(m_ubigeos, m_requestTimeout).byId(idUbigeo);
        const UbigeoRecord found = co_await std::move(loading);
        pick = UbigeoPick(found.departamento, found.provincia, found.distrito, lugar.trimmed(), found.idUbigeo);
    } catch (...) {
        // Left empty: the read-only selector then refuses the save with its own message.
        pick.reset();
    }
    co_return pick;
}

QCoro::Task<void> FleteSheet::start()
{
    const AliveGuard alive(this);
    if (isClosed())
        co_return;
    if (!m_flete) {
        // The user's currency when the settings are loaded; PEN until then.
        if (AjustesLocalizacionNotifier *settings = AjustesLocalizacionNotifier::instance()) {
            if (settings->current()) {
                const QString code = settings->current()->currencyCode().trimmed().toUpper();
                if (!code.isEmpty()) {
                    m_moneda = code;
                    applyCurrency();
                }
            }
        }
    }
    if (!m_clientes.loading() && m_clientes.items().isEmpty())
        startDetached(m_clientes.refresh(true), QStringLiteral("[FleteSheet]"));
    if (!m_flete)
        co_return;

    // The two ends of the stored rate, one after the other.
    if (m_flete->idUbigeoOrigen) {
        QCoro::Task<std::optional<UbigeoPick>> loading =
            loadPick(*m_flete->idUbigeoOrigen, m_flete->lugarOrigenDetalle.value_or(QString()));
        const std::optional<UbigeoPick> pick = co_await std::move(loading);
        if (!alive || isClosed())
            co_return;
        if (pick) {
            m_origen->setValue(pick);
            m_idOrigen = pick->idUbigeo();
        }
    }
    if (m_flete->idUbigeoDestino) {
        QCoro::Task<std::optional<UbigeoPick>> loading =
            loadPick(*m_flete->idUbigeoDestino, m_flete->lugarDestinoDetalle.value_or(QString()));
        const std::optional<UbigeoPick> pick = co_await std::move(loading);
        if (!alive || isClosed())
            co_return;
        if (pick) {
            m_destino->setValue(pick);
            m_idDestino = pick->idUbigeo();
        }
    }
}

bool FleteSheet::checkBeforeSave()
{
    // The ids of the picks shown now.
    if (m_origen->value())
        m_idOrigen = m_origen->value()->idUbigeo();
    if (m_destino->value())
        m_idDestino = m_destino->value()->idUbigeo();
    // The fields' own checks, each message under its field.
    bool valid = true;
    if (!m_idCliente) {
        m_clienteField->setErrorText(QStringLiteral("Debe seleccionar un cliente"));
        valid = false;
    } else {
        m_clienteField->setErrorText(QString());
    }
    if (m_origen->validate())
        valid = false;
    if (m_destino->validate())
        valid = false;
    if (!m_montoField->check().ok())
        valid = false;
    if (!valid)
        return false;

    // Then the rate as a whole.
    if (!m_idCliente) {
        setError(QStringLiteral("Debe seleccionar un cliente"));
        return false;
    }
    if (!m_idOrigen || *m_idOrigen < 1) {
        setError(QStringLiteral("Debe seleccionar el ubigeo de origen"));
        return false;
    }
    if (!m_idDestino || *m_idDestino < 1) {
        setError(QStringLiteral("Debe seleccionar el ubigeo de destino"));
        return false;
    }
    const QString placeFrom = TextNormalizers::normTextUpper(m_origenPlace->text()).value_or(QString());
    const QString placeTo = TextNormalizers::normTextUpper(m_destinoPlace->text()).value_or(QString());
    if (*m_idOrigen == *m_idDestino && placeFrom == placeTo) {
        setError(QStringLiteral("El origen y destino no pueden ser iguales"));
        return false;
    }
    return true;
}

QCoro::Task<void> FleteSheet::writeRecord()
{
    const AliveGuard alive(this);
    setError(std::nullopt);
    const std::optional<Decimal> amount = m_montoField->value();
    std::optional<qint64> duplicateOf;
    // Other failures go to the save, which words them through saveFailureText().
    try {
        if (!m_flete) {
            FleteNuevo nuevo;
            nuevo.idCliente = m_idCliente;
            nuevo.idUbigeoOrigen = m_idOrigen;
            nuevo.idUbigeoDestino = m_idDestino;
            nuevo.lugarOrigenDetalle = m_origenPlace->text().trimmed();
            nuevo.lugarDestinoDetalle = m_destinoPlace->text().trimmed();
            nuevo.tipoTarifa = m_tipo;
            nuevo.montoBase = amount.value_or(Decimal());
            nuevo.moneda = m_moneda;
            QCoro::Task<void> write = writeNew(std::move(nuevo));
            co_await std::move(write);
        } else {
            QCoro::Task<void> write = writeEdit(amount.value_or(Decimal()));
            co_await std::move(write);
        }
    } catch (const FleteDuplicadoException &e) {
        duplicateOf = e.idFleteExistente();
    }
    if (!alive || isClosed() || !duplicateOf)
        co_return;
    QCoro::Task<std::optional<bool>> asking = showFleteDuplicadoDialog(this, *duplicateOf);
    const std::optional<bool> open = co_await std::move(asking);
    if (!alive || isClosed())
        co_return;
    if (open && *open) {
        FleteSheetResult result;
        result.action = FleteSheetAction::duplicateAbrirEdicion;
        result.idFleteExistente = duplicateOf;
        m_sheet.closeWith(result);
    }
}

QCoro::Task<void> FleteSheet::writeNew(FleteNuevo nuevo)
{
    const AliveGuard alive(this);
    QCoro::Task<void> create = m_fletes.createFlete(std::move(nuevo));
    co_await std::move(create);
    if (!alive || isClosed())
        co_return;
    FleteSheetResult result;
    result.action = FleteSheetAction::created;
    m_sheet.closeWith(result);
}

QCoro::Task<void> FleteSheet::writeEdit(Decimal amount)
{
    const AliveGuard alive(this);
    const Flete given = *m_flete;
    const Decimal previous = m_montoAnterior.value_or(Decimal());
    const bool priceChange = (amount - previous).abs() > kPriceTolerance;
    qint64 id = given.idFlete;
    if (priceChange) {
        // A new price version; the currency stays as it is, so nothing else is sent.
        QCoro::Task<QJsonObject> reprice = m_fletes.updatePrecioFlete(id, amount);
        const QJsonObject reply = co_await std::move(reprice);
        const std::optional<qint64> versionId = FletesApi::integerId(reply.value(QStringLiteral("id_flete")));
        if (!versionId)
            throw AppException(QStringLiteral("Respuesta inválida actualizando precio (sin id_flete)."));
        id = *versionId;
    } else {
        QCoro::Task<void> update = m_fletes.updateFlete(id, given.moneda, amount);
        co_await std::move(update);
    }
    if (!alive || isClosed())
        co_return;
    QCoro::Task<void> reload = m_fletes.refresh(true);
    co_await std::move(reload);
    if (!alive || isClosed())
        co_return;
    FleteSheetResult result;
    result.action = priceChange ? FleteSheetAction::precioUpdated : FleteSheetAction::updated;
    result.flete = m_fletes.findById(id).value_or(given);
    if (priceChange) {
        result.montoAnterior = previous;
        result.montoNuevo = amount;
    }
    m_sheet.closeWith(result);
}

void FleteSheet::showSaveError(const QString &message)
{
    setError(message);
}

QString FleteSheet::saveFailureText(const std::exception_ptr &error) const
{
    // The rate's failures show as they come, without "Error al guardar: ".
    return describeException(error);
}

QCoro::Task<void> FleteSheet::deactivateRecord()
{
    setError(std::nullopt);
    QCoro::Task<void> binning = m_fletes.deactivateFlete(m_flete->idFlete);
    co_await std::move(binning);
}

void FleteSheet::closeAsDeleted()
{
    FleteSheetResult result;
    result.action = FleteSheetAction::deleted;
    m_sheet.closeWith(result);
}

QString FleteSheet::trashConfirmMessage() const
{
    return QStringLiteral("¿Enviar a la papelera? El flete se ocultará de la lista. Podrás reactivarlo cuando quieras.");
}

void FleteSheet::showTrashFailure(const std::exception_ptr &error)
{
    setError(describeException(error));
}

ModuleSheet<FleteSheetResult> *openFleteSheet(QWidget *context, FletesController &fletes, ClientesController &clientes,
                                              UbigeosApi &ubigeos, std::optional<Flete> flete,
                                              std::function<void(std::optional<FleteSheetResult>)> done)
{
    auto makeForm = [&](ModuleSheet<FleteSheetResult> &sheet) {
        return new FleteSheet(fletes, clientes, ubigeos, std::move(flete), sheet);
    };
    return openSheet<FleteSheetResult, &RegisterSheetFrame::savingChanged>(context, {}, makeForm, std::move(done));
}

namespace {

constexpr int kDialogMaxWidth = 400;
constexpr int kDialogMargin = 24;
// What the duplicate dialog's buttons answer.
constexpr int kAnswerCancel = 2;

// Built in a plain function: the widgets exist before the coroutine first suspends.
ModalPanelRoute *openDuplicadoRoute(QWidget *context, qint64 idFleteExistente)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *icon = new QLabel(body);
    icon->setFixedSize(28, 28);
    auto *title = new QLabel(QStringLiteral("Flete duplicado"), body);
    title->setAlignment(Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("Ya existe una tarifa activa para esta ruta y tipo. Abre el flete #%1"
                                           " para editar el precio.")
                                .arg(idFleteExistente),
                            body);
    text->setObjectName(QStringLiteral("fleteDuplicadoText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(title);
    layout->addSpacing(10);
    layout->addWidget(text);
    layout->addSpacing(24);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), body);
    cancel->setObjectName(QStringLiteral("fleteDuplicadoCancel"));
    setKorvanStyleVariant(cancel, KorvanStyleVariant::textButton);
    auto *open = new QPushButton(QStringLiteral("Abrir flete"), body);
    open->setObjectName(QStringLiteral("fleteDuplicadoOpen"));
    setKorvanStyleVariant(open, KorvanStyleVariant::filledButton);
    actions->addWidget(cancel);
    actions->addWidget(open);
    layout->addLayout(actions);
    followKorvanTheme(body, [=] {
        const KorvanThemeData t = KorvanTheme::of(body);
        icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("route_rounded"), 28, t.scheme.primary, body->devicePixelRatioF()));
        t.text.titleLarge.withWeight(600).withColor(t.scheme.onSurface).applyTo(title);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(text);
    });

    QWidget *panel = KorvanPanels::serviciosGlassPanelShell(nullptr, body, QMargins(24, 24, 24, 16),
                                                            KorvanTheme::of(context).scheme.primary);
    auto *route = new ModalPanelRoute(context, panel, [panel](const QSize &windowSize) {
        const int width = std::max(0, std::min(kDialogMaxWidth, windowSize.width() - 2 * kDialogMargin));
        const int height = panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
        return QRect((windowSize.width() - width) / 2, (windowSize.height() - height) / 2, width, height);
    });
    route->setObjectName(QStringLiteral("fleteDuplicadoRoute"));
    route->setAttribute(Qt::WA_DeleteOnClose);
    route->setAccessibleDescription(QStringLiteral("Flete duplicado"));
    QObject::connect(cancel, &QPushButton::clicked, route, [route] { route->done(kAnswerCancel); });
    QObject::connect(open, &QPushButton::clicked, route, &QDialog::accept);
    open->setDefault(true);
    return route;
}

} // namespace

QCoro::Task<std::optional<bool>> showFleteDuplicadoDialog(QWidget *context, qint64 idFleteExistente)
{
    ModalPanelRoute *route = openDuplicadoRoute(context, idFleteExistente);
    // A button's answer, or none when dismissed or gone with its window.
    const int code = co_await askDialog(route, QDialog::Rejected);
    if (code == QDialog::Accepted)
        co_return true;
    if (code == kAnswerCancel)
        co_return false;
    co_return std::nullopt;
}
