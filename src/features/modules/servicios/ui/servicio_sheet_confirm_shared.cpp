/*
 * Holds what the two guide forms share: rules that turn ids and extracted text into defaults and
 * states, small card widgets, and the base form with its combos and cells. The chosen ids live in
 * InlineConfirmPanel, not in the widgets. A combo handler writes an id there and asks for a
 * rebuild; the refresh methods then draw the widgets from those ids and compare text keys, so that
 * unchanged cells are kept. Rate loading and date picking are coroutines that hold QPointers and
 * check them again after waiting, before they store a result and rebuild.
 */
#include "features/modules/servicios/ui/servicio_sheet_confirm_shared.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/servicios/models/servicio_inputs.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_autofill.h"
#include "features/modules/servicios/ui/servicio_sheet_general.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "widgets/combo_items.h"
#include "widgets/module_sheet_fields.h"
#include "features/general/text_normalizers.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/elided_text_label.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_panels.h"
#include "widgets/sheet_layout_parts.h"
#include "widgets/themed_icon_view.h"

#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace inline_confirm {

QString fmtDateLong(const QDate &date)
{
    return servicioFechaPayload(date);
}

// Day and month are padded to two digits and the year is not: 5 March 2024 gives 05/03/2024.
QString fmtDateShort(const QDate &date)
{
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

// Stretch factors for the three identification cells, with the widest range tested first. At 450
// px the two 6 px gaps leave 438, which 6:5:4 splits into about 175, 146 and 117. Narrower rows
// take share from the first cell before the others.
std::array<int, 3> identificacionProporciones(int width)
{
    if (width >= 440)
        return {6, 5, 4};
    if (width >= 360)
        return {5, 5, 4};
    return {5, 4, 3};
}

// The limit is inclusive: 520 gives the long date and 519 the short one.
bool identificacionFechaLarga(int width)
{
    return width >= 520;
}

// Tells an empty rate list that is still loading from one that is known to be empty.
// idClienteFletes names the client whose load has finished: for client 7 with no rates, a value of
// 7 gives sinRutas, while an empty or different value gives cargando. With three rates and none
// chosen the result is eligeRuta. A single rate needs no prompt, since fleteAjustado() takes it.
RutaEstado rutaEstado(std::optional<qint64> idCliente, int fletesDelCliente, std::optional<qint64> idFlete,
                      std::optional<qint64> idClienteFletes, bool fleteEditable)
{
    if (!idCliente)
        return RutaEstado::ninguno;
    // idCliente is known to be set here, so an empty idClienteFletes cannot compare equal to it.
    // When the rate is not editable, loading is not reported at all.
    if (fletesDelCliente == 0)
        return idClienteFletes == idCliente ? RutaEstado::sinRutas
                                            : (fleteEditable ? RutaEstado::cargando : RutaEstado::ninguno);
    if (fleteEditable && fletesDelCliente >= 2 && !idFlete)
        return RutaEstado::eligeRuta;
    return RutaEstado::ninguno;
}

namespace {

// Numbers are accepted as well as strings, so a JSON 123 becomes "123". Null, a missing key, and
// values with no text form such as arrays all end up as an empty string, which callers treat as
// absent.
QString icsValueText(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return {};
    const QString text = v.isString() ? v.toString() : v.toVariant().toString();
    return text.trimmed();
}

// Returns the first usable text in the order of the keys, so the order of a key list is its
// priority. With nullIsEmpty, the word "null" in upper or lower case is passed over too, and the
// search goes on to the next key.
QString icsFirst(const QJsonObject &extra, const QStringList &keys, bool nullIsEmpty = false)
{
    for (const QString &k : keys) {
        const QString t = icsValueText(extra.value(k));
        if (t.isEmpty() || (nullIsEmpty && t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0))
            continue;
        return t;
    }
    return {};
}

} // namespace

// The specific spellings come before the bare "numero", which is taken only when the others give
// nothing.
QStringList numeroKeysRemitente()
{
    return {QStringLiteral("numero_guia_remision"), QStringLiteral("numeroGuiaRemision"), QStringLiteral("numeroGuia"),
            QStringLiteral("numero")};
}

// The carrier's own keys come first. If they are blank, the general guide keys still supply a
// number.
QStringList numeroKeysTransportista()
{
    return {QStringLiteral("numero_guia_transportista"), QStringLiteral("numeroGuiaTransportista"),
            QStringLiteral("numero_guia_remision"), QStringLiteral("numeroGuiaRemision"), QStringLiteral("numeroGuia"),
            QStringLiteral("numero")};
}

// Joins series and number unless the number already carries the series: EG07 and 123 give
// EG07-123, while eg07-123 is returned as it stands. If one of the two is missing the other is
// returned alone, and with neither the result is an empty string, not an absent value.
QString guiaTextoExtraido(const QJsonObject &extra, const QStringList &numeroKeys)
{
    const QString numero = icsFirst(extra, numeroKeys);
    const QString serie = icsFirst(extra, {QStringLiteral("serie_eg"), QStringLiteral("serieEg")});
    if (numero.isEmpty())
        return serie;
    if (serie.isEmpty())
        return numero;
    // Upper case serves the comparison only; the returned text keeps its original letters.
    const QString n = numero.toUpper();
    const QString s = serie.toUpper();
    // Away from the start, the series counts only when a dash or a space follows it, as in "GUIA
    // EG07 123". This keeps a chance run of the same characters inside a longer number from
    // passing for the series.
    if (n.startsWith(s) || n.contains(s + QLatin1Char('-')) || n.contains(s + QLatin1Char(' ')))
        return numero;
    return serie + QLatin1Char('-') + numero;
}

// The first element is the material and the second the cargo description; refreshFleteCard()
// unpacks them in this order. Both skip the literal text "null", so it does not reach the card.
std::pair<QString, QString> materialDesdeExtra(const QJsonObject &extra)
{
    return {icsFirst(extra,
                     {QStringLiteral("material_descripcion"), QStringLiteral("materialDescripcion"),
                      QStringLiteral("descripcion")},
                     true),
            icsFirst(extra, {QStringLiteral("descripcion_carga"), QStringLiteral("descripcionCarga")}, true)};
}

// Compares both sides through normDigits, so the same normalization applies to the guide and to
// the client list. A RUC shared by different clients gives no result, because choosing the first
// would be a guess.
std::optional<qint64> clientePorRuc(const QList<Cliente> &clientes, const std::optional<QString> &ruc)
{
    const QString digits = TextNormalizers::normDigits(ruc).value_or(QString());
    // Without this return, an empty RUC would match the clients that have none, since both sides
    // fall back to an empty string.
    if (digits.isEmpty())
        return std::nullopt;
    std::optional<qint64> found;
    for (const Cliente &c : clientes) {
        if (TextNormalizers::normDigits(c.rucCliente).value_or(QString()) != digits)
            continue;
        // The same client listed twice is no conflict; only a second id makes the match ambiguous.
        if (found && *found != c.idCliente)
            return std::nullopt;
        found = c.idCliente;
    }
    return found;
}

// Keeps the chosen rate consistent with the client's list. With rate 9 chosen and a list of only
// 4, 9 is dropped and 4 is taken; with 4 and 5 in the list, 9 is dropped and the choice stays
// open. An empty list changes nothing, as it may only mean that the rates have not arrived.
std::optional<qint64> fleteAjustado(std::optional<qint64> idFlete, const QList<Flete> &delCliente)
{
    if (delCliente.isEmpty())
        return idFlete;
    if (idFlete && !servicio_general::findFleteById(delCliente, idFlete))
        idFlete.reset();
    if (!idFlete && delCliente.size() == 1)
        idFlete = delCliente.first().idFlete;
    return idFlete;
}

// Puts the suggested units first, in the order given, and then the remaining active ones by name.
// A unit in both lists appears once, in the suggested part.
QList<Ejecutora> ejecutorasParaDropdown(const QList<Ejecutora> &sugeridas, const QList<Ejecutora> &activas)
{
    QList<Ejecutora> out = sugeridas;
    QList<Ejecutora> resto;
    for (const Ejecutora &e : activas) {
        const bool sugerida = std::any_of(sugeridas.begin(), sugeridas.end(),
                                          [&](const Ejecutora &s) { return s.idEjecutora == e.idEjecutora; });
        if (!sugerida)
            resto.append(e);
    }
    // Lower-casing keeps "beta" ahead of "Gamma", which a plain comparison would reverse. Stable
    // sorting leaves units with equal names in the order of the active list.
    std::stable_sort(resto.begin(), resto.end(), [](const Ejecutora &a, const Ejecutora &b) {
        return a.displayName().toLower() < b.displayName().toLower();
    });
    out.append(resto);
    return out;
}

// Gives the notice for a route state, or nothing when there is nothing to tell. Only eligeRuta
// uses the count, so with three rates its message names 3.
std::optional<RutaCallout> rutaCallout(RutaEstado estado, int fletesDelCliente)
{
    switch (estado) {
    case RutaEstado::cargando:
        return RutaCallout{QStringLiteral("hourglass_empty"), QStringLiteral("Cargando rutas"),
                           QStringLiteral("Obteniendo las rutas del cliente…")};
    case RutaEstado::sinRutas:
        return RutaCallout{QStringLiteral("route"), QStringLiteral("Sin rutas"),
                           QStringLiteral("Este cliente no tiene rutas registradas. Registra una ruta o cambia de "
                                          "cliente.")};
    case RutaEstado::eligeRuta:
        return RutaCallout{QStringLiteral("info_outline"), QStringLiteral("Elige una ruta"),
                           QStringLiteral("Este cliente tiene ") + QString::number(fletesDelCliente)
                               + QStringLiteral(" rutas. Selecciona la correcta para calcular el costo.")};
    case RutaEstado::ninguno:
        break;
    }
    return std::nullopt;
}

// Brings a date into the range the two date pickers below offer, so that their starting day can be
// selected: 31 December 2019 becomes 1 January 2020. An invalid date starts at the lower limit.
// The limits are repeated in both pickers and have to change together.
QDate clampFechaPicker(const QDate &date)
{
    const QDate first(2020, 1, 1);
    const QDate last(2100, 12, 31);
    if (!date.isValid())
        return first;
    return std::clamp(date, first, last);
}

} // namespace inline_confirm

// ---- views ----

namespace {

// A field that runs its action on a click anywhere inside.
class IcsTapFrame : public QFrame
{
public:
    IcsTapFrame(std::function<void()> onTap, QWidget *parent) : QFrame(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // Strong focus lets Tab and clicks reach the frame; without it keyPressEvent() would never
        // see Return or Space.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The action runs on release and only inside the frame, so pressing and then dragging out
        // cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            && m_onTap) {
            m_onTap();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Builds one bordered cell with a small icon and title above its value. A callback makes the whole
// cell clickable, and selectable chooses between a wrapping label whose text can be copied and a
// single elided line. The cell takes no further updates: to show another value, callers build a
// new one.
QWidget *inlineMetaFieldCompact(QWidget *parent, const QString &label, const QString &icon, bool selectable,
                                const QString &value, std::function<void()> onTap, bool placeholder)
{
    QFrame *box = onTap ? new IcsTapFrame(std::move(onTap), parent) : new QFrame(parent);
    box->setObjectName(QStringLiteral("inlineMetaFieldCompact"));
    // The border rule below selects on this property and not on the object name, because callers
    // rename the cell afterwards, for example to inlineFecha or inlineGuia.
    box->setProperty("inlineMeta", true);
    box->setAccessibleName(label);
    box->setMinimumHeight(48);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(10, 6, 10, 6);
    v->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(4);
    top->addWidget(new ThemedIconView(icon, 14, [](const QWidget *w) { return KorvanTheme::of(w).scheme.onSurfaceVariant; },
                                      box));
    // A narrow cell ends its title in an ellipsis rather than cutting a letter.
    auto *labelView = new ElidedTextLabel(
        label, [](const QWidget *w) { return KorvanTheme::moduleCompactFieldLabelStyle(w); }, box);
    labelView->setObjectName(QStringLiteral("metaLabel"));
    top->addWidget(labelView, 1);
    v->addLayout(top);
    QWidget *valueView = nullptr;
    QLabel *selectableView = nullptr;
    if (selectable) {
        auto *l = new QLabel(value, box);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Extracted values are shown literally; automatic format detection could read part of them
        // as markup.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        valueView = selectableView = l;
    } else {
        valueView = new ElidedTextLabel(
            value, [placeholder](const QWidget *w) { return KorvanTheme::moduleCompactFieldValueStyle(w, placeholder); },
            box);
    }
    valueView->setObjectName(QStringLiteral("metaValue"));
    v->addWidget(valueView);
    followKorvanTheme(box, [box, selectableView, placeholder] {
        box->setStyleSheet(QStringLiteral("QFrame[inlineMeta=\"true\"] { border: 1px solid %1; border-radius: 12px; }")
                               .arg(korvan_color::cssColor(KorvanTheme::of(box).scheme.outlineVariant)));
        // The elided label received its style function when it was made. The plain QLabel has
        // none, so its text style is applied here along with the border.
        if (selectableView)
            KorvanTheme::moduleCompactFieldValueStyle(selectableView, placeholder).applyTo(selectableView);
    });
    return box;
}

QWidget *inlineFlowInfoCallout(QWidget *parent, const QString &icon, const QString &message, const QString &title,
                               std::optional<QColor> tint)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("inlineFlowInfoCallout"));
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(10);
    // The color is looked up at each use, so without a given tint the box takes the primary color
    // of the theme then in force. A tint passed by the caller stays fixed.
    const auto tintOf = [tint](const QWidget *w) { return tint.value_or(KorvanTheme::of(w).scheme.primary); };
    h->addWidget(new ThemedIconView(icon, 15, tintOf, box), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleView = new QLabel(title, box);
    titleView->setObjectName(QStringLiteral("calloutTitle"));
    auto *messageView = new QLabel(message, box);
    messageView->setObjectName(QStringLiteral("calloutMessage"));
    messageView->setWordWrap(true);
    texts->addWidget(titleView);
    texts->addWidget(messageView);
    h->addLayout(texts, 1);
    followKorvanTheme(box, [box, titleView, messageView, tintOf] {
        QColor fill = tintOf(box);
        // Background and border come from the same tint at 10% and 35% opacity, which keeps the
        // border visible against its own fill.
        fill.setAlphaF(0.10);
        QColor border = tintOf(box);
        border.setAlphaF(0.35);
        box->setStyleSheet(QStringLiteral("QFrame#inlineFlowInfoCallout { background: %1; border: 1px solid %2; "
                                          "border-radius: 14px; }")
                               .arg(korvan_color::cssColor(fill), korvan_color::cssColor(border)));
        QFont f = titleView->font();
        f.setWeight(QFont::DemiBold);
        titleView->setFont(f);
        QFont m = messageView->font();
        m.setPointSize(12);
        messageView->setFont(m);
    });
    return box;
}

// Lists the driver and the main vehicle in any case, leaving the text for a missing id to the
// label helpers. The secondary vehicle gets a divider and a row only when its id is set.
QWidget *inlineLogisticsInfoCard(QWidget *parent, const QList<Conductor> &conductores,
                                 std::optional<qint64> idConductor, std::optional<qint64> idVehiculo,
                                 std::optional<qint64> idVehiculoSecundario, const QList<Vehiculo> &vehiculos)
{
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const auto divider = [body] { return dividerLine(body); };
    v->addWidget(servicioInfoDetailRow(QStringLiteral("person_outline"), QStringLiteral("Conductor"),
                                       servicio_general::conductorLabel(conductores, idConductor), body));
    v->addWidget(divider());
    v->addWidget(servicioInfoDetailRow(QStringLiteral("local_shipping_outlined"), QStringLiteral("Vehículo principal"),
                                       servicio_general::vehiculoLabel(vehiculos, idVehiculo), body));
    if (idVehiculoSecundario) {
        v->addWidget(divider());
        v->addWidget(servicioInfoDetailRow(QStringLiteral("add_road"), QStringLiteral("Vehículo secundario"),
                                           servicio_general::vehiculoLabel(vehiculos, idVehiculoSecundario), body));
    }
    // The body was created without a parent and serves here as the widget to read the theme from
    // when no parent is given.
    KorvanSurface *card = KorvanPanels::serviciosGlassCard(parent, body, QMargins(14, 14, 14, 14), 16, false,
                                                          KorvanTheme::of(parent ? parent : body).scheme.primary);
    card->setObjectName(QStringLiteral("inlineLogisticsCard"));
    return card;
}

// Starts with three empty cells so that setCell() has something to replace at each index. The form
// uses 0 for the file code, 1 for the guide number and 2 for the date.
InlineIdentificacionRow::InlineIdentificacionRow(QWidget *parent) : QWidget(parent), m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("inlineIdentificacionRow"));
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    for (int i = 0; i < 3; ++i) {
        m_cells[i] = new QWidget(this);
        // With an ignored horizontal policy the cells' size hints do not count, and the stretch
        // factors alone share out the width.
        m_cells[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_row->addWidget(m_cells[i]);
    }
    const auto p = inline_confirm::identificacionProporciones(width());
    for (int i = 0; i < 3; ++i)
        m_row->setStretch(i, p[i]);
}

// Puts a widget into a cell and takes ownership of it, disposing of the previous one. index must
// be 0, 1 or 2; it is used unchecked.
void InlineIdentificacionRow::setCell(int index, QWidget *widget)
{
    QWidget *old = m_cells[index];
    // Setting the same widget again must stop here, since the code below would delete the one just
    // placed.
    if (old == widget)
        return;
    widget->setParent(this);
    // The proportions share the width, not the cells' minimums (a phone is narrower than those).
    widget->setSizePolicy(QSizePolicy::Ignored, widget->sizePolicy().verticalPolicy());
    // The replaced item is ours to delete.
    delete m_row->replaceWidget(old, widget);
    // The old widget may be the sender of the event now being handled, so it is deleted once
    // control is back in the event loop. Until then it is still a child of the row, hence the
    // immediate hide.
    old->hide();
    old->deleteLater();
    m_cells[index] = widget;
    widget->show();
}

void InlineIdentificacionRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const auto p = inline_confirm::identificacionProporciones(width());
    for (int i = 0; i < 3; ++i)
        m_row->setStretch(i, p[i]);
    // Signals only when the date form flips. An ordinary resize adjusts the stretch factors and
    // costs no rebuild.
    if (fechaLarga() != m_lastLarga) {
        m_lastLarga = fechaLarga();
        emit widthModeChanged();
    }
}

// ---- panel operations ----

ServicioSheet *InlineConfirmShared::sheetOf(const QWidget *widget)
{
    // The search begins at the parent, so a sheet passed in does not find itself. A null widget
    // gives a null result.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *sheet = qobject_cast<ServicioSheet *>(w))
            return sheet;
    return nullptr;
}

QList<Flete> InlineConfirmShared::fletesDelCliente(ServicioSheet &sheet, std::optional<qint64> idCliente)
{
    if (!idCliente)
        return {};
    return servicio_general::fletesDelCliente(sheet.fletesActivos(), idCliente);
}

QList<Cliente> InlineConfirmShared::clientesActivos(ServicioSheet &sheet)
{
    return sheet.deps().clientesActivos();
}

QList<Ejecutora> InlineConfirmShared::ejecutorasActivas(ServicioSheet &sheet)
{
    return sheet.deps().ejecutorasActivas();
}

QList<Conductor> InlineConfirmShared::conductoresActivos(ServicioSheet &sheet)
{
    return sheet.deps().conductoresActivos();
}

QList<Vehiculo> InlineConfirmShared::vehiculosActivos(ServicioSheet &sheet)
{
    return sheet.deps().vehiculosActivos();
}

// Matches active units against the guide. The panel's own extra data is used when there is any;
// otherwise the same kind of object is derived from the extracted guide, so the matching has one
// input form.
QList<Ejecutora> InlineConfirmShared::ejecutorasSugeridas(InlineConfirmPanel &panel, ServicioSheet &sheet)
{
    const QJsonObject extra =
        panel.extra().isEmpty() ? ServicioSheetAutofill::mapExtraidosFromGuia(panel.extracted()) : panel.extra();
    return ServicioSheetAutofill::ejecutorasMatchingGuia(conductoresActivos(sheet), ejecutorasActivas(sheet), extra,
                                                        panel.extracted(), vehiculosActivos(sheet));
}

// Loads the client's rates and then settles client and rate in the panel. It stops early in ticket
// mode or when no client can be determined. The last step records the client as loaded, which lets
// rutaEstado() report that there are no routes.
QCoro::Task<void> InlineConfirmShared::ensureFletesForInlinePanel(InlineConfirmPanel *panelPtr, ServicioSheet *sheetPtr)
{
    if (!panelPtr || !sheetPtr || panelPtr->mode() == InlineConfirmMode::ticket)
        co_return;
    // The raw pointers may dangle once the coroutine has been suspended, so from here on only
    // these guarded copies are used.
    const QPointer<InlineConfirmPanel> panel(panelPtr);
    const QPointer<ServicioSheet> sheet(sheetPtr);
    // The panel's choice comes first, then the form's saved client, and the guide's RUC last.
    std::optional<qint64> idCliente = panel->idCliente ? panel->idCliente : sheet->form().idCliente();
    if (!idCliente)
        idCliente = inline_confirm::clientePorRuc(clientesActivos(*sheet), panel->extracted().remitenteRuc);
    if (!idCliente)
        co_return;
    if (FletesController *fletes = sheet->deps().fletes) {
        // A failed load is logged and does not end the coroutine; the panel is then settled with
        // the rates the sheet holds.
        try {
            co_await fletes->ensureForCliente(*idCliente);
        } catch (const std::exception &e) {
            qDebug().noquote() << "[InlineConfirmPanel] fletes del cliente:" << e.what();
        }
    }
    // Panel or sheet may have been closed during the wait, so both are checked before either is
    // touched.
    if (!panel || !sheet)
        co_return;
    // Another client chosen meanwhile: its own load settles the form.
    if (panel->idCliente && *panel->idCliente != *idCliente)
        co_return;
    const QList<Flete> delCliente = fletesDelCliente(*sheet, idCliente);
    if (!panel->idCliente)
        panel->idCliente = idCliente;
    // The form's saved rate is only a starting value; the adjustment below drops it if it is not
    // among this client's rates.
    if (!panel->idFlete)
        panel->idFlete = sheet->form().idFlete();
    if (!delCliente.isEmpty())
        panel->idFlete = inline_confirm::fleteAjustado(panel->idFlete, delCliente);
    // Has to be set before the rebuild, or an empty list would still be shown as loading.
    panel->idClienteFletes = idCliente;
    panel->rebuild();
}

// Takes over the unit together with its default driver and vehicles, replacing earlier values. Ids
// below 1 stand for "none" and become empty, so a responsible id of 0 leaves the driver unset.
void InlineConfirmShared::applyAutoPickEjecutora(InlineConfirmPanel &panel, const Ejecutora &e)
{
    panel.idEjecutora = e.idEjecutora;
    panel.idConductor = e.idResponsable >= 1 ? std::optional(e.idResponsable) : std::nullopt;
    panel.idVehiculo = e.idVehiculoPrincipal >= 1 ? std::optional(e.idVehiculoPrincipal) : std::nullopt;
    panel.idVehiculoSecundario =
        e.idVehiculoSecundario.value_or(0) >= 1 ? e.idVehiculoSecundario : std::optional<qint64>();
    panel.rebuild();
}

// Applies the user's choice of unit. An active unit brings its own driver and vehicles; with an
// empty choice, or an id no longer among the active ones, those three are cleared so that nothing
// remains from the previous unit.
void InlineConfirmShared::elegirEjecutora(InlineConfirmPanel &panel, ServicioSheet &sheet,
                                          std::optional<qint64> idEjecutora)
{
    panel.setMostrarRequeridos(false);
    for (const Ejecutora &e : ejecutorasActivas(sheet)) {
        if (idEjecutora && e.idEjecutora == *idEjecutora) {
            applyAutoPickEjecutora(panel, e);
            // applyAutoPickEjecutora() has already rebuilt the panel, and going on would clear
            // what it filled in.
            return;
        }
    }
    panel.idEjecutora = idEjecutora;
    panel.idConductor.reset();
    panel.idVehiculo.reset();
    panel.idVehiculoSecundario.reset();
    panel.rebuild();
}

// Lets the user pick the service date, which belongs to the sheet. The result is therefore stored
// even if the panel has closed meanwhile; the panel is only needed for the redraw.
QCoro::Task<void> InlineConfirmShared::pickFechaServicioInlineConfirm(InlineConfirmPanel *panelPtr,
                                                                      ServicioSheet *sheetPtr,
                                                                      std::optional<QDate> initial)
{
    const QPointer<InlineConfirmPanel> panel(panelPtr);
    const QPointer<ServicioSheet> sheet(sheetPtr);
    if (!panel || !sheet)
        co_return;
    KorvanDatePickerOptions o;
    o.first = QDate(2020, 1, 1);
    o.last = QDate(2100, 12, 31);
    o.initial = inline_confirm::clampFechaPicker(initial.value_or(QDate::currentDate()));
    const std::optional<QDate> picked = co_await pickKorvanDate(panel, o);
    if (!picked || !sheet)
        co_return;
    sheet->setFechaServicio(*picked);
    if (panel)
        panel->rebuild();
}

namespace {

// Common body of the two manual date pickers; the flag selects which panel field is read and
// written. Unlike the service date, this value lives in the panel, so without the panel there is
// nowhere to store it.
QCoro::Task<void> icsPickManualFecha(InlineConfirmPanel *panelPtr, bool remitente)
{
    const QPointer<InlineConfirmPanel> panel(panelPtr);
    if (!panel)
        co_return;
    // This refers into the panel, which may be gone after the wait, so it is read only before
    // co_await.
    const std::optional<QDateTime> &actual =
        remitente ? panel->manualFechaGuiaRemitente : panel->manualFechaGuiaTransportista;
    KorvanDatePickerOptions o;
    o.first = QDate(2020, 1, 1);
    o.last = QDate(2100, 12, 31);
    o.initial = inline_confirm::clampFechaPicker(actual ? actual->date() : QDate::currentDate());
    const std::optional<QDate> picked = co_await pickKorvanDate(panel, o);
    if (!picked || !panel)
        co_return;
    // The field holds a date and time, but only a day is picked; midnight fills the rest.
    const QDateTime value(*picked, QTime(0, 0));
    if (remitente)
        panel->manualFechaGuiaRemitente = value;
    else
        panel->manualFechaGuiaTransportista = value;
    panel->rebuild();
}

} // namespace

QCoro::Task<void> InlineConfirmShared::pickManualFechaGuiaRemitente(InlineConfirmPanel *panel)
{
    // This function is no coroutine itself; it passes on the task, and the null check happens in
    // there.
    return icsPickManualFecha(panel, true);
}

QCoro::Task<void> InlineConfirmShared::pickManualFechaGuiaTransportista(InlineConfirmPanel *panel)
{
    return icsPickManualFecha(panel, false);
}

// ---- the form both guides share ----

InlineGuiaConfirmPanel::InlineGuiaConfirmPanel(InlineConfirmPanel &panel, ServicioSheet &sheet, QWidget *parent)
    : QWidget(parent)
    , m_panel(panel)
    , m_sheet(sheet)
{
    m_layout = column(this, 14);
    // Rates that arrive later settle the rate choice.
    if (FletesController *fletes = sheet.deps().fletes)
        connect(fletes, &FletesController::changed, this, [this] {
            // A change signalled during a build is left to that build, so the form does not
            // rebuild itself recursively.
            if (!m_refreshing)
                m_panel.rebuild();
        });

    auto *ident = new QWidget;
    QVBoxLayout *iv = column(ident, 6);
    m_row = new InlineIdentificacionRow(ident);
    iv->addWidget(m_row);
    m_nota = new QLabel(QStringLiteral("El expediente se genera al guardar."), ident);
    m_nota->setObjectName(QStringLiteral("inlineNotaExpediente"));
    iv->addWidget(m_nota);
    followKorvanTheme(m_nota, [this] { KorvanTheme::cardMetaStyle(m_nota).applyTo(m_nota); });
    // Queued: a resize may come while the row's cells are being replaced.
    connect(
        m_row, &InlineIdentificacionRow::widthModeChanged, this, [this] { m_panel.rebuild(); }, Qt::QueuedConnection);
    m_layout->addWidget(section(QStringLiteral("info_outline"), QStringLiteral("Identificación"), ident));

    // This body and the execution one below are created here but not added to the layout. Each
    // derived form places them with section(), which lets it put sections of its own in front, as
    // the sender's form does with the cargo.
    m_clienteFleteBody = new QWidget;
    QVBoxLayout *cv = column(m_clienteFleteBody, 12);
    m_cliente = new QComboBox(m_clienteFleteBody);
    m_cliente->setObjectName(QStringLiteral("inlineCliente"));
    m_clienteField = moduleMasterSheetDropdownDecoration(m_cliente, QStringLiteral("Cliente *"),
                                                         QStringLiteral("business_outlined"));
    // Only the sender's form takes a client's single rate at once when the client is chosen.
    connect(m_cliente, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_refreshing)
            elegirCliente(comboId(m_cliente), m_panel.mode() == InlineConfirmMode::remitente);
    });
    cv->addWidget(m_clienteField);
    // Hosts are empty containers filled through replaceHost(), which works on the host's layout;
    // the column() call is what gives them one.
    m_clienteFijoHost = new QWidget(m_clienteFleteBody);
    column(m_clienteFijoHost, 0);
    cv->addWidget(m_clienteFijoHost);
    m_flete = new QComboBox(m_clienteFleteBody);
    m_flete->setObjectName(QStringLiteral("inlineFlete"));
    // The delegate draws each row in two parts, taken from the item roles that refreshFleteCombo()
    // sets after filling the combo.
    m_flete->setItemDelegate(servicioDosPartesDelegate(false, m_flete));
    m_fleteField = moduleMasterSheetDropdownDecoration(m_flete, QStringLiteral("Flete *"), QStringLiteral("route"));
    connect(m_flete, &QComboBox::currentIndexChanged, this, [this] {
        if (m_refreshing)
            return;
        // A new choice switches the required marks off before the rebuild, so the fields are not
        // redrawn with errors from earlier.
        m_panel.setMostrarRequeridos(false);
        m_panel.idFlete = comboId(m_flete);
        m_panel.rebuild();
    });
    cv->addWidget(m_fleteField);
    m_fleteFijoHost = new QWidget(m_clienteFleteBody);
    column(m_fleteFijoHost, 0);
    cv->addWidget(m_fleteFijoHost);
    m_calloutHost = new QWidget(m_clienteFleteBody);
    column(m_calloutHost, 0);
    cv->addWidget(m_calloutHost);
    m_fleteCardHost = new QWidget(m_clienteFleteBody);
    column(m_fleteCardHost, 0);
    cv->addWidget(m_fleteCardHost);

    m_ejecucionBody = new QWidget;
    QVBoxLayout *ev = column(m_ejecucionBody, 12);
    m_ejecutora = new QComboBox(m_ejecucionBody);
    m_ejecutora->setObjectName(QStringLiteral("inlineEjecutora"));
    m_ejecutora->setItemDelegate(servicioDosPartesDelegate(true, m_ejecutora));
    m_ejecutoraField = moduleMasterSheetDropdownDecoration(m_ejecutora, QStringLiteral("Ejecutora *"),
                                                           QStringLiteral("business_outlined"));
    // No rebuild is needed in this handler, since both paths of elegirEjecutora() end in one.
    connect(m_ejecutora, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_refreshing)
            InlineConfirmShared::elegirEjecutora(m_panel, m_sheet, comboId(m_ejecutora));
    });
    ev->addWidget(m_ejecutoraField);
    m_ejecutoraFijaHost = new QWidget(m_ejecucionBody);
    column(m_ejecutoraFijaHost, 0);
    ev->addWidget(m_ejecutoraFijaHost);
    m_logisticsHost = new QWidget(m_ejecucionBody);
    column(m_logisticsHost, 0);
    ev->addWidget(m_logisticsHost);
}

// Gives the widget a vertical layout without margins and returns it. The widget must not have a
// layout yet, as Qt refuses a second one.
QVBoxLayout *InlineGuiaConfirmPanel::column(QWidget *w, int spacing)
{
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget *InlineGuiaConfirmPanel::section(const QString &icon, const QString &title, QWidget *body)
{
    auto *box = new QWidget(this);
    QVBoxLayout *v = column(box, 8);
    v->addWidget(KorvanPanels::serviciosSectionHeader(box, icon, title, true, true));
    v->addWidget(KorvanPanels::serviciosPanelShell(box, body));
    return box;
}

// The text depends on the row's current width, which is why widthModeChanged has to lead to a
// rebuild.
QString InlineGuiaConfirmPanel::fechaTexto(const QDate &date) const
{
    return m_row->fechaLarga() ? inline_confirm::fmtDateLong(date) : inline_confirm::fmtDateShort(date);
}

// Renews the file code and date cells only when their content differs from the last build. onTap
// is not part of the date key: with an unchanged label and date the earlier callback stays in
// place, so callers should capture guarded pointers and not values that may go stale.
void InlineGuiaConfirmPanel::refreshExpedienteYFecha(const QString &fechaLabel, const QString &fecha,
                                                    std::function<void()> onTap)
{
    const QString codigo = m_sheet.codigoCtrl().text().trimmed();
    // Stands for "no code yet". An empty key would equal a default-constructed m_expedienteKey,
    // and the placeholder cell would not be built the first time.
    const QString expKey = codigo.isEmpty() ? QStringLiteral("\x01") : codigo;
    if (expKey != m_expedienteKey) {
        m_expedienteKey = expKey;
        m_row->setCell(0, inlineMetaFieldCompact(m_row, QStringLiteral("Expediente"), QStringLiteral("tag"), true,
                                                 codigo.isEmpty() ? QStringLiteral("Se asigna al guardar") : codigo, {},
                                                 codigo.isEmpty()));
    }
    m_nota->setVisible(codigo.isEmpty());
    const QString fechaKey = fechaLabel + QLatin1Char('|') + fecha;
    if (fechaKey != m_fechaKey) {
        m_fechaKey = fechaKey;
        QWidget *f = inlineMetaFieldCompact(m_row, fechaLabel, QStringLiteral("calendar_today"), false, fecha,
                                            std::move(onTap));
        f->setObjectName(QStringLiteral("inlineFecha"));
        m_row->setCell(2, f);
    }
}

// Shows the guide number as an editor when a controller is given and as read-only text otherwise.
// The cell may switch between the two from one build to the next, so each branch resets what the
// other remembers.
void InlineGuiaConfirmPanel::refreshGuiaCell(const std::optional<QString> &valor, ServicioTextController *ctrl,
                                            const QString &label, const QString &hint)
{
    if (ctrl) {
        // Typing causes a rebuild, and a new editor each time would lose cursor and focus. The
        // editor is therefore made only when the controller changes.
        if (m_numeroBound != ctrl) {
            m_numeroBound = ctrl;
            m_numeroEdit = new QLineEdit(m_row);
            m_numeroEdit->setObjectName(QStringLiteral("inlineNumeroGuia"));
            m_numeroEdit->setValidator(mayusculasValidator(m_numeroEdit));
            bindServicioText(*ctrl, m_numeroEdit);
            ModuleMasterSheetInputOptions o;
            o.isDense = true;
            o.prefixIcon = QStringLiteral("article");
            o.hintText = hint;
            m_numeroField = moduleMasterSheetInputDecoration(m_numeroEdit, label, o);
            connect(ctrl, &ServicioTextController::edited, this, [this] {
                if (!m_refreshing)
                    m_panel.rebuild();
            });
            m_row->setCell(1, m_numeroField);
            // Forgetting the read-only key makes a later return to the same number draw its cell
            // again.
            m_guiaKey.clear();
        }
        // Outside the block above because the mark depends on the text and the panel's flag, which
        // change while the editor stays the same.
        m_numeroField->setErrorText(m_panel.mostrarRequeridos() && ctrl->text().trimmed().isEmpty()
                                        ? QStringLiteral("Requerido")
                                        : QString());
        return;
    }
    const QString v = valor.value_or(QString());
    // The prefix keeps the key non-empty even without a number, so the dash cell is also built
    // after the key has been cleared.
    const QString key = QStringLiteral("ro|") + v;
    if (key == m_guiaKey)
        return;
    m_guiaKey = key;
    // setCell() is about to dispose of the editor, so the pointers to it are dropped first. With
    // m_numeroBound empty, even the same controller gets a new editor next time.
    m_numeroBound = nullptr;
    m_numeroEdit = nullptr;
    m_numeroField = nullptr;
    QWidget *g = inlineMetaFieldCompact(m_row, QStringLiteral("Guía"), QStringLiteral("article"), true,
                                        v.isEmpty() ? QStringLiteral("\u2014") : v, {}, v.isEmpty());
    g->setObjectName(QStringLiteral("inlineGuia"));
    m_row->setCell(1, g);
}

void InlineGuiaConfirmPanel::refreshClienteCombo(const QString &label, std::optional<qint64> elegido)
{
    QList<std::pair<QString, qint64>> items;
    for (const Cliente &c : InlineConfirmShared::clientesActivos(m_sheet))
        items.append({servicio_general::clienteItemLabel(c), c.idCliente});
    // Refilling can move the current index, so callers keep m_refreshing set around this method;
    // otherwise the refill could pass for a choice by the user.
    fillCombo(m_cliente, items, elegido);
    m_clienteField->setLabelText(label);
    m_clienteField->setErrorText(m_panel.mostrarRequeridos() && !elegido ? QStringLiteral("Requerido") : QString());
}

void InlineGuiaConfirmPanel::refreshFleteCombo(const QList<Flete> &delCliente, std::optional<qint64> elegido,
                                              bool habilitado)
{
    QList<std::pair<QString, qint64>> items;
    for (const Flete &f : delCliente)
        items.append({servicio_general::prettyFleteLabel(servicio_general::fleteLabelRuta(f)) + QStringLiteral("  \u00B7  ")
                          + servicio_general::fleteMontoText(f),
                      f.idFlete});
    // The chosen rate shows only while it is one of the client's.
    fillCombo(m_flete, items, elegido);
    // Row i is taken to be rate i, so this relies on fillCombo() keeping the order of the items.
    // The second bound keeps the loop within the rows that exist.
    for (int i = 0; i < delCliente.size() && i < m_flete->count(); ++i) {
        m_flete->setItemData(i, servicio_general::prettyFleteLabel(servicio_general::fleteLabelRuta(delCliente.at(i))),
                             kServicioRolPrincipal);
        m_flete->setItemData(i, servicio_general::fleteMontoText(delCliente.at(i)), kServicioRolSecundario);
    }
    m_flete->setEnabled(habilitado);
    m_fleteField->setErrorText(m_panel.mostrarRequeridos() && !elegido ? QStringLiteral("Requerido") : QString());
}

void InlineGuiaConfirmPanel::refreshEjecutoraCombo(const QList<Ejecutora> &ejecutoras, std::optional<qint64> elegido)
{
    QList<std::pair<QString, qint64>> items;
    for (const Ejecutora &e : ejecutoras)
        items.append({e.displayName(), e.idEjecutora});
    fillCombo(m_ejecutora, items, elegido);
    // The same pairing by position as for the rates: the unit's name is the main part and its
    // responsible person the secondary one.
    for (int i = 0; i < ejecutoras.size() && i < m_ejecutora->count(); ++i) {
        m_ejecutora->setItemData(i, ejecutoras.at(i).displayName(), kServicioRolPrincipal);
        m_ejecutora->setItemData(i, ejecutoras.at(i).displayResponsable(), kServicioRolSecundario);
    }
    m_ejecutoraField->setErrorText(m_panel.mostrarRequeridos() && !elegido ? QStringLiteral("Requerido") : QString());
}

// Swaps the single content of a host when its key changes. An empty key means no content: the host
// is emptied and hidden, and make() is not called. make() runs before this method returns, so it
// may capture the caller's locals by reference, and it must return a widget.
void InlineGuiaConfirmPanel::replaceHost(QWidget *host, QString &lastKey, const QString &key,
                                        const std::function<QWidget *()> &make)
{
    host->setVisible(!key.isEmpty());
    if (key == lastKey)
        return;
    lastKey = key;
    // takeAt() hands over the item but not its widget, so both are deleted, the widget first while
    // the item can still name it.
    while (QLayoutItem *item = host->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (key.isEmpty())
        return;
    QWidget *w = make();
    host->layout()->addWidget(w);
    // Shown now, not after the queued show of a late child, so the next layout counts it.
    w->show();
}

void InlineGuiaConfirmPanel::refreshCallout(inline_confirm::RutaEstado estado, int fletes)
{
    const std::optional<inline_confirm::RutaCallout> c = inline_confirm::rutaCallout(estado, fletes);
    // Two keys are kept: this one holds the title alone, and the full one below decides whether
    // the notice is replaced.
    m_calloutKey = c ? c->title : QString();
    // The message carries the count, so it is part of the key.
    const QString key = c ? c->title + QLatin1Char('|') + c->message : QString();
    replaceHost(m_calloutHost, m_calloutFullKey, key, [&] {
        std::optional<QColor> tint;
        // A client without routes gets the theme's tertiary color; the other notices keep the
        // primary one.
        if (estado == inline_confirm::RutaEstado::sinRutas)
            tint = KorvanTheme::of(this).scheme.tertiary;
        QWidget *w = inlineFlowInfoCallout(m_calloutHost, c->icon, c->message, c->title, tint);
        w->setObjectName(QStringLiteral("inlineRutaCallout"));
        return w;
    });
}

void InlineGuiaConfirmPanel::refreshFleteCard(const std::optional<Flete> &flete)
{
    const QJsonObject extra = m_panel.extra().isEmpty()
                                  ? ServicioSheetAutofill::mapExtraidosFromGuia(m_panel.extracted())
                                  : m_panel.extra();
    const auto [material, carga] = inline_confirm::materialDesdeExtra(extra);
    QString key;
    // The key joins the values the card depends on, so a changed amount for the same rate still
    // redraws it. Anything new shown on the card has to be added here, or the card would keep its
    // old content.
    if (flete)
        key = QString::number(flete->idFlete) + flete->moneda + flete->montoBase.toString()
              + servicio_general::fleteLabelRuta(*flete) + flete->tipoTarifa + material + carga;
    // The rate is dereferenced only inside make(), which runs for a non-empty key and so only when
    // there is a rate.
    replaceHost(m_fleteCardHost, m_fleteCardKey, key, [&] {
        const auto [origen, destino] = servicio_general::buildOrigenDestinoForFlete(&*flete);
        return servicioFleteResumenCard(*flete, origen, destino, carga, material, m_fleteCardHost);
    });
}

void InlineGuiaConfirmPanel::refreshLogistics(std::optional<qint64> idEjecutora, std::optional<qint64> idConductor,
                                             std::optional<qint64> idVehiculo,
                                             std::optional<qint64> idVehiculoSecundario)
{
    const QList<Conductor> conductores = InlineConfirmShared::conductoresActivos(m_sheet);
    const QList<Vehiculo> vehiculos = InlineConfirmShared::vehiculosActivos(m_sheet);
    QString key;
    // Labels are used instead of ids, so the card is also redrawn when a driver or vehicle list
    // arrives later and the same id gets a different text. Without a unit the key stays empty and
    // the card is hidden; with one, the separators alone keep it non-empty.
    if (idEjecutora)
        key = servicio_general::conductorLabel(conductores, idConductor) + QLatin1Char('|')
              + servicio_general::vehiculoLabel(vehiculos, idVehiculo) + QLatin1Char('|')
              + (idVehiculoSecundario ? servicio_general::vehiculoLabel(vehiculos, idVehiculoSecundario)
                                      : QStringLiteral("-"));
    replaceHost(m_logisticsHost, m_logisticsKey, key, [&] {
        return inlineLogisticsInfoCard(m_logisticsHost, conductores, idConductor, idVehiculo, idVehiculoSecundario,
                                       vehiculos);
    });
}

// Switches the form to another client and drops what belonged to the previous one. If the user
// picks client 7 and then 9, the load for 7 finds 9 in the panel when it finishes and leaves
// without changing anything.
void InlineGuiaConfirmPanel::elegirCliente(std::optional<qint64> id, bool conFleteUnico)
{
    m_panel.setMostrarRequeridos(false);
    m_panel.idCliente = id;
    // Cleared so that an empty list counts as loading until the new load has finished, even when
    // the same client is chosen again.
    m_panel.idClienteFletes.reset();
    m_panel.idFlete.reset();
    if (conFleteUnico && id)
        m_panel.idFlete = servicio_general::fleteUnicoDelCliente(m_sheet.fletesActivos(), *id);
    // This first rebuild shows the new client at once, with the loading notice if no rates are
    // held yet. The load started below rebuilds again when it is done.
    m_panel.rebuild();
    if (id)
        startDetached(InlineConfirmShared::ensureFletesForInlinePanel(&m_panel, &m_sheet),
                      QStringLiteral("[InlineConfirmPanel]"));
}
