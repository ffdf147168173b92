/*
 * Lets the user pick the executor, vehicles and drivers of a guide, writing each choice straight
 * into a state object shared with the caller. The widgets hold nothing of their own: a pick edits
 * the state and calls changed(), which queues a rebuild and tells the listener at once. The
 * rebuild creates all the controls again from the state and the registers' active items. A change
 * in a register or in the enabled flag rebuilds them too. The free function at the end loads the
 * registers that are still empty.
 */
#include "features/modules/facturacion/ui/guias/guia_logistica_section.h"

#include "core/async/async.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/facturacion/guias/domain/guia_logistica_models.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_style.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_sheet_fields.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The theme and the pixel ratio are read from context, which the callbacks keep as a pointer, so
// it must live at least as long as the header. The callers pass the section itself, an ancestor of
// the header.
QWidget *logisticaHeader(QWidget *context, const QString &icon, const QString &title, const QString &subtitle)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *iconLabel = new QLabel;
    layout->addWidget(iconLabel, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *t = new QLabel(title);
    auto *s = new QLabel(subtitle);
    s->setWordWrap(true);
    texts->addWidget(t);
    texts->addWidget(s);
    layout->addLayout(texts, 1);
    // Each label keeps the palette it was styled with, so each follows the theme itself.
    followKorvanTheme(t, [t, context] { KorvanTheme::of(context).text.titleSmall.withWeight(700).applyTo(t); });
    followKorvanTheme(s, [s, context] {
        const KorvanThemeData theme = KorvanTheme::of(context);
        theme.text.bodySmall.withHeight(1.3).withColor(theme.scheme.onSurfaceVariant).applyTo(s);
    });
    followKorvanTheme(iconLabel, [iconLabel, icon, context] {
        iconLabel->setPixmap(MaterialIcons::pixmap(icon, 20, KorvanTheme::brandIconColor(context),
                                                   context->devicePixelRatioF()));
    });
    return row;
}

// The sheets' standard field look, labelled.
KorvanLabeledField *logisticaCampo(QWidget *editor, const QString &label, const QString &hint = {})
{
    // The look is passed as a function of the widget, not as a finished value, so the label and
    // hint are captured by copy to be there whenever it is called.
    return FinanzasSheetTheme::applyFieldDecoration(editor, [label, hint](const QWidget *context) {
        return FinanzasSheetStyle::standardFieldDecoration(context, label, hint);
    });
}

QToolButton *logisticaAddButton(const QString &text)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setIconSize(QSize(18, 18));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    followKorvanTheme(button, [button] {
        button->setIcon(MaterialIcons::icon(QStringLiteral("add"), KorvanTheme::of(button).scheme.primary));
    });
    return button;
}

QToolButton *logisticaCloseButton(const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    followKorvanTheme(button, [button] {
        button->setIcon(MaterialIcons::icon(QStringLiteral("close"), KorvanTheme::of(button).scheme.onSurfaceVariant));
    });
    return button;
}

// Every held id of a kind except the slot's own value.
QSet<qint64> logisticaHeldElsewhere(const std::optional<qint64> &principal, const QList<qint64> &secundarios,
                                    const std::optional<qint64> &own)
{
    // With principal 5, secondaries 7 and 9, and own 7, the result is {5, 9}, so a slot can still
    // offer its own value. An empty own differs from every id, which makes the result everything
    // held: {5, 7, 9}.
    QSet<qint64> held;
    if (principal && principal != own)
        held.insert(*principal);
    for (qint64 id : secundarios)
        if (id != own)
            held.insert(id);
    return held;
}

// A driver without a name is still recognisable: id 12 with a blank name reads as the document
// number followed by "Conductor 12".
QString logisticaConductorLabel(const Conductor &c)
{
    const QString nombre = c.nombreConductor.trimmed();
    return c.dniConductor.trimmed() + QStringLiteral(" · ")
           + (nombre.isEmpty() ? QStringLiteral("Conductor %1").arg(c.idConductor) : nombre);
}

} // namespace

// The state and the three registers are kept by reference and must outlive the section. The state
// needn't be complete, since empty ids simply give blank boxes.
GuiaLogisticaSection::GuiaLogisticaSection(GuiaLogisticaState &state, EjecutorasController &ejecutoras,
                                           VehiculosController &vehiculos, ConductoresController &conductores,
                                           QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_ejecutoras(ejecutoras)
    , m_vehiculos(vehiculos)
    , m_conductores(conductores)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    // The casts give the three registers one common type, which the braced list needs for the loop
    // to be possible.
    for (RegisterController *c : {static_cast<RegisterController *>(&ejecutoras),
                                  static_cast<RegisterController *>(&vehiculos),
                                  static_cast<RegisterController *>(&conductores)})
        connect(c, &RegisterController::changed, this, &GuiaLogisticaSection::refresh);
    rebuild();
}

void GuiaLogisticaSection::setSectionEnabled(bool enabled)
{
    // Setting the same value again returns early, because a rebuild would replace every control,
    // including one the user has open or focused.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    rebuild();
}

void GuiaLogisticaSection::refresh()
{
    rebuild();
}

void GuiaLogisticaSection::changed()
{
    // Laid out anew after the pick's own event, never inside it.
    QTimer::singleShot(0, this, [this] { rebuild(); });
    // Called before the queued rebuild runs: the listener finds the state already updated while
    // the boxes on screen are still the old ones.
    if (m_onChanged)
        m_onChanged();
}

// Everything is made anew, so the slots needn't be updated one by one when a choice in one of them
// changes what the others may offer. The box lists are cleared first because they point into the
// old content.
void GuiaLogisticaSection::rebuild()
{
    if (m_content)
        m_content->deleteLater();
    m_vehiculoBoxes.clear();
    m_conductorBoxes.clear();
    auto *content = new QWidget(this);
    m_content = content;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(logisticaHeader(this, QStringLiteral("business"), QStringLiteral("Ejecutora"),
                                      QStringLiteral("Opcional — precarga vehículo y conductor responsable")));
    m_ejecutora = new QComboBox;
    m_ejecutora->addItem(QString(), QVariant());
    for (const Ejecutora &e : m_ejecutoras.activeItems())
        m_ejecutora->addItem(e.displayName(), e.idEjecutora);
    // findData() gives -1 for an executor that isn't among the active ones, and the floor of 0
    // turns that into the blank entry. Only the display falls back; the state keeps its id.
    m_ejecutora->setCurrentIndex(m_state.idEjecutora ? std::max(0, m_ejecutora->findData(*m_state.idEjecutora)) : 0);
    m_ejecutora->setEnabled(m_enabled);
    // activated comes from a user's pick, not from setCurrentIndex(), so filling the box above
    // doesn't write to the state.
    connect(m_ejecutora, &QComboBox::activated, this, [this](int i) {
        if (!m_enabled)
            return;
        const QVariant id = m_ejecutora->itemData(i);
        // Looked up again by id at the moment of the pick, so nothing has to hold on to the items
        // the box was filled from.
        for (const Ejecutora &e : m_ejecutoras.activeItems())
            if (id.isValid() && e.idEjecutora == id.toLongLong())
                m_state.applyEjecutora(e);
        changed();
    });
    column->addWidget(logisticaCampo(m_ejecutora, QStringLiteral("Ejecutora")));

    column->addSpacing(12);
    column->addWidget(logisticaHeader(this, QStringLiteral("local_shipping"), QStringLiteral("Vehículos"),
                                      QStringLiteral("1 principal + hasta 2 secundarios")));
    // The index -1 marks the main slot; from 0 up it is a position in the secondary list.
    column->addWidget(vehiculoSlot(QStringLiteral("Vehículo principal"), m_state.idVehiculo, -1));
    QList<qint64> vehiculos;
    for (const Vehiculo &v : m_vehiculos.activeItems())
        vehiculos << v.idVehiculo;
    // The state's own list is passed, so the row buttons edit it directly. The result is null once
    // two secondaries are held.
    m_addVehiculo = secundarios(
        column, m_state.idVehiculo, m_state.idsVehiculosSecundarios, vehiculos,
        [this](int i) {
            return vehiculoSlot(QStringLiteral("Vehículo secundario %1").arg(i + 1), m_state.idsVehiculosSecundarios.at(i), i);
        },
        QStringLiteral("Quitar vehículo secundario"), QStringLiteral("Agregar vehículo secundario"));

    column->addSpacing(12);
    column->addWidget(logisticaHeader(this, QStringLiteral("badge"), QStringLiteral("Conductores"),
                                      QStringLiteral("1 principal + hasta 2 secundarios")));
    column->addWidget(conductorSlot(QStringLiteral("Conductor principal"), QStringLiteral("Principal"), m_state.idConductor, -1));
    QList<qint64> conductores;
    for (const Conductor &c : m_conductores.activeItems())
        conductores << c.idConductor;
    m_addConductor = secundarios(
        column, m_state.idConductor, m_state.idsConductoresSecundarios, conductores,
        [this](int i) {
            return conductorSlot(QStringLiteral("Conductor secundario %1").arg(i + 1), QStringLiteral("Secundario"),
                                 m_state.idsConductoresSecundarios.at(i), i);
        },
        QStringLiteral("Quitar conductor secundario"), QStringLiteral("Agregar conductor secundario"));
    m_column->addWidget(content);
}

// The click handlers keep principal and ids by reference, so both must be members of the state and
// never locals of the caller. The active ids are copied instead, because the caller's list ends
// with its rebuild. slotAt is used only during this call.
QToolButton *GuiaLogisticaSection::secundarios(QVBoxLayout *column, const std::optional<qint64> &principal,
                                              QList<qint64> &ids, const QList<qint64> &activos,
                                              const std::function<QWidget *(int)> &slotAt, const QString &quitar,
                                              const QString &agregar)
{
    for (int i = 0; i < ids.size(); ++i) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(slotAt(i), 1);
        QToolButton *close = logisticaCloseButton(quitar);
        close->setEnabled(m_enabled);
        // The index is the row's place at build time. With secondaries 7 and 9, closing row 0
        // leaves 9 alone, and the rebuild queued by changed() makes it the new row 0.
        connect(close, &QToolButton::clicked, this, [this, &ids, i] {
            if (!m_enabled)
                return;
            ids.removeAt(i);
            changed();
        });
        h->addWidget(close, 0, Qt::AlignTop);
        column->addWidget(row);
    }
    // Two is the limit stated in the header's subtitle. With both places taken there is no add
    // button at all, and the caller stores null.
    if (ids.size() >= 2)
        return nullptr;
    QToolButton *add = logisticaAddButton(agregar);
    // A secondary can't be added before there is a main one.
    add->setEnabled(m_enabled && principal.has_value());
    // The first active one not held yet; the state outlives the section.
    connect(add, &QToolButton::clicked, this, [this, &principal, &ids, activos] {
        // Read at the click, with no slot's value exempted. With main 5, secondary 7 and active 5,
        // 7, 8, the id added is 8. When every active id is already held nothing is added and
        // changed() isn't called.
        const QSet<qint64> held = logisticaHeldElsewhere(principal, ids, std::nullopt);
        for (qint64 id : activos) {
            if (!held.contains(id)) {
                ids.append(id);
                changed();
                return;
            }
        }
    });
    column->addWidget(add, 0, Qt::AlignLeft);
    return add;
}

// Builds the box for one vehicle and, when that vehicle is found among the active ones, the
// certificate row beneath it. The current value comes in as a copy, while a pick goes back to the
// state through secondaryIndex.
QWidget *GuiaLogisticaSection::vehiculoSlot(const QString &label, std::optional<qint64> current, int secondaryIndex)
{
    auto *slot = new QWidget;
    auto *column = new QVBoxLayout(slot);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *box = new QComboBox;
    // Vehicles held by the other slots are left out, so the same one isn't offered twice; this
    // slot's own stays in the list to remain selected.
    const QSet<qint64> held = logisticaHeldElsewhere(m_state.idVehiculo, m_state.idsVehiculosSecundarios, current);
    // Stays empty when there is no current id or it is no longer active. The box then shows the
    // blank entry and the certificate row is left out, but the id in the state isn't touched.
    std::optional<Vehiculo> chosen;
    box->addItem(QString(), QVariant());
    for (const Vehiculo &v : m_vehiculos.activeItems()) {
        if (held.contains(v.idVehiculo))
            continue;
        box->addItem(v.listLabel(), v.idVehiculo);
        if (current && v.idVehiculo == *current)
            chosen = v;
    }
    box->setCurrentIndex(chosen ? box->findData(*current) : 0);
    box->setEnabled(m_enabled);
    connect(box, &QComboBox::activated, this, [this, box, secondaryIndex](int i) {
        const QVariant id = box->itemData(i);
        // The blank entry carries no id, so picking it leaves the state as it was.
        if (!m_enabled || !id.isValid())
            return;
        if (secondaryIndex < 0) {
            m_state.idVehiculo = id.toLongLong();
            // Keeps a vehicle from being main and secondary at once, whatever the list was built
            // from: making 7 the main one with secondaries 7 and 9 leaves only 9.
            m_state.idsVehiculosSecundarios.removeAll(id.toLongLong());
        } else {
            // The position must still exist in the list. It does because changes to the list's
            // length go through changed(), which has the slots built again.
            m_state.idsVehiculosSecundarios[secondaryIndex] = id.toLongLong();
        }
        changed();
    });
    column->addWidget(logisticaCampo(box, label));
    m_vehiculoBoxes << box;
    if (chosen) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *emisor = new QComboBox;
        for (const GuiaCatalogoOpcion &o : emisoresConstancia())
            emisor->addItem(o.codigo + QStringLiteral(" · ") + o.nombre, o.codigo);
        // The issuer code is a single value in the state, shared by every vehicle slot. Each one
        // shows it, and after a pick in one of them the rebuild brings the others to the same
        // code.
        emisor->setCurrentIndex(emisor->findData(m_state.codEmisor));
        emisor->setEnabled(m_enabled);
        connect(emisor, &QComboBox::activated, this, [this, emisor](int i) {
            if (!m_enabled)
                return;
            m_state.codEmisor = emisor->itemData(i).toString();
            changed();
        });
        KorvanLabeledField *emisorField =
            logisticaCampo(emisor, QStringLiteral("Emisor constancia (D-37)"));
        emisorField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(emisorField, 1, Qt::AlignTop);
        // Shown but not editable here, as the number comes from the vehicle's own record. A
        // missing value and one made only of spaces are treated alike: both end up empty and bring
        // the hint and the error text below.
        auto *tuce = new QLineEdit(chosen->constancia.value_or(QString()).trimmed());
        tuce->setReadOnly(true);
        tuce->setEnabled(false);
        ModuleMasterSheetInputOptions options;
        if (tuce->text().isEmpty()) {
            options.hintText = QStringLiteral("Sin constancia en Datos");
            options.errorText = QStringLiteral("Completá la constancia MTC en Datos");
        }
        KorvanLabeledField *tuceField = moduleMasterSheetInputDecoration(tuce, QStringLiteral("Nº constancia / TUCE"), options);
        // Both fields ignore their width hints and share the same stretch, so a long issuer name
        // doesn't squeeze the certificate number.
        tuceField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(tuceField, 1, Qt::AlignTop);
        column->addLayout(row);
    }
    return slot;
}

// Follows the same scheme as vehiculoSlot(), with a panel of the driver's data in place of the
// certificate row. The role is only a text for that panel; what decides where a pick is stored is
// secondaryIndex.
QWidget *GuiaLogisticaSection::conductorSlot(const QString &label, const QString &rol, std::optional<qint64> current,
                                             int secondaryIndex)
{
    auto *slot = new QWidget;
    auto *column = new QVBoxLayout(slot);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *box = new QComboBox;
    // Drivers are compared with drivers only, so an id that happens to equal a vehicle's doesn't
    // hide anyone.
    const QSet<qint64> held = logisticaHeldElsewhere(m_state.idConductor, m_state.idsConductoresSecundarios, current);
    std::optional<Conductor> chosen;
    box->addItem(QString(), QVariant());
    for (const Conductor &c : m_conductores.activeItems()) {
        if (held.contains(c.idConductor))
            continue;
        box->addItem(logisticaConductorLabel(c), c.idConductor);
        if (current && c.idConductor == *current)
            chosen = c;
    }
    box->setCurrentIndex(chosen ? box->findData(*current) : 0);
    box->setEnabled(m_enabled);
    connect(box, &QComboBox::activated, this, [this, box, secondaryIndex](int i) {
        const QVariant id = box->itemData(i);
        if (!m_enabled || !id.isValid())
            return;
        if (secondaryIndex < 0) {
            m_state.idConductor = id.toLongLong();
            // As with vehicles, a driver who becomes the main one leaves the secondary list, so
            // nobody is held twice.
            m_state.idsConductoresSecundarios.removeAll(id.toLongLong());
        } else {
            m_state.idsConductoresSecundarios[secondaryIndex] = id.toLongLong();
        }
        changed();
    });
    column->addWidget(logisticaCampo(box, label));
    m_conductorBoxes << box;
    // An inactive or unknown driver gets no panel, since there is no record to read the data from.
    if (chosen) {
        auto *panel = new QFrame;
        panel->setObjectName(QStringLiteral("guiaConductorSunat"));
        auto *grid = new QGridLayout(panel);
        grid->setContentsMargins(20, 20, 20, 20);
        grid->setHorizontalSpacing(0);
        grid->setVerticalSpacing(8);
        auto *title = new QLabel(QStringLiteral("Datos SUNAT del conductor"));
        grid->addWidget(title, 0, 0, 1, 2);
        const NombreConductorPartes partes = splitNombreConductor(chosen->nombreConductor);
        const QString licencia = chosen->licenciaConductor.trimmed();
        // Emphasis selects weight 700 over 500, and warning the error colour over the normal one.
        // Only the licence can warn, and it does so exactly when its text is the "sin licencia"
        // one.
        struct Dato { QString label; QString value; bool emphasis; bool warning; };
        const QList<Dato> datos = {
            {QStringLiteral("tipo"), rol, true, false},
            {QStringLiteral("tipo_doc"), QStringLiteral("1 · DNI"), false, false},
            {QStringLiteral("num_doc"), chosen->dniConductor.trimmed(), true, false},
            {QStringLiteral("nombres"), partes.nombres.isEmpty() ? QStringLiteral("—") : partes.nombres, false, false},
            {QStringLiteral("apellidos"), partes.apellidos.isEmpty() ? QStringLiteral("—") : partes.apellidos, false, false},
            {QStringLiteral("licencia"), licencia.isEmpty() ? QStringLiteral("— (sin licencia)") : licencia, false, licencia.isEmpty()},
        };
        // Filled in the order of datos, so the same index gives a row's labels and its data in the
        // styling loop further down.
        QList<std::pair<QLabel *, QLabel *>> filas;
        for (int r = 0; r < datos.size(); ++r) {
            auto *l = new QLabel(datos[r].label);
            l->setFixedWidth(132);
            auto *v = new QLabel(datos[r].value);
            v->setWordWrap(true);
            // Row 0 belongs to the title, which spans both columns, so datum r goes to row r + 1.
            // The fixed label width lines the values up, and the stretch set on column 1 gives
            // them the remaining space.
            grid->addWidget(l, r + 1, 0, Qt::AlignTop);
            grid->addWidget(v, r + 1, 1);
            filas.append(std::pair<QLabel *, QLabel *>(l, v));
        }
        // Each text keeps the palette it was styled with, so each follows the theme itself.
        followKorvanTheme(panel, [this, panel] {
            const KorvanThemeData theme = KorvanTheme::of(this);
            // The rule names the panel, so its border and background don't spread to the labels
            // inside, as a bare declaration would.
            panel->setStyleSheet(QStringLiteral("#guiaConductorSunat { background: %1; border: 1px solid %2; border-radius: 18px; }")
                                     .arg(theme.scheme.surfaceContainerLowest.name(QColor::HexArgb),
                                          theme.scheme.outlineVariant.name(QColor::HexArgb)));
        });
        followKorvanTheme(title, [this, title] {
            const KorvanThemeData theme = KorvanTheme::of(this);
            theme.text.bodyMedium.withWeight(700).withColor(theme.scheme.primary).applyTo(title);
        });
        for (int r = 0; r < filas.size(); ++r) {
            QLabel *l = filas[r].first;
            QLabel *v = filas[r].second;
            // Copied because the theme callback may run long after this function's local list is
            // gone.
            const Dato dato = datos[r];
            followKorvanTheme(l, [this, l] {
                const KorvanThemeData theme = KorvanTheme::of(this);
                theme.text.bodySmall.withWeight(600).withColor(theme.scheme.onSurfaceVariant).applyTo(l);
            });
            followKorvanTheme(v, [this, v, dato] {
                const KorvanThemeData theme = KorvanTheme::of(this);
                theme.text.bodyMedium.withWeight(dato.emphasis ? 700 : 500)
                    .withColor(dato.warning ? theme.scheme.error : theme.scheme.onSurface)
                    .applyTo(v);
            });
        }
        grid->setColumnStretch(1, 1);
        column->addWidget(panel);
    }
    return slot;
}

// Asks only for the registers that hold nothing and aren't loading already, so filled ones aren't
// fetched again. A load already under way is left alone and isn't waited for, so that register may
// still be empty when this task ends. The controllers are references and must live until then.
QCoro::Task<void> refreshGuiaLogisticaCatalogos(EjecutorasController &ejecutoras, VehiculosController &vehiculos,
                                               ConductoresController &conductores)
{
    // The loads are gathered first and awaited together, so none has to finish before the next is
    // asked for. With every register filled or loading the list stays empty.
    std::vector<QCoro::Task<void>> loads;
    if (!ejecutoras.hasAnyEjecutora() && !ejecutoras.loading())
        loads.push_back(ejecutoras.refresh(true));
    if (!vehiculos.hasAnyVehiculo() && !vehiculos.loading())
        loads.push_back(vehiculos.refresh(true));
    if (!conductores.hasAnyConductor() && !conductores.loading())
        loads.push_back(conductores.refresh(true));
    co_await whenAll(std::move(loads));
}
