/*
 * Turns service, client, driver, vehicle, freight-rate and guide data into label/value rows, and
 * shows them in a summary card. The small text functions trim their input and treat blank as
 * missing, so the row builders that use them add a row only when there is something to print. The
 * row builders look for a register record by id first and fall back to the text stored on the
 * service. ServicioResumenCard remembers the last rows it laid out and rebuilds its widgets when
 * they differ or the theme changes. The functions in servicio_tab supply the active lists to those
 * builders and make widgets for the stage tabs.
 */
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"

#include "core/api/json_readers.h"
#include "features/general/text_normalizers.h"
#include "features/modules/servicios/ui/servicio_sheet_deps.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/clamped_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace servicio_resumen {

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Order is kept and a gap leaves no stray separator: (" Ate ", none, "Lima") gives "Ate · Lima".
std::optional<QString> join3(const std::optional<QString> &a, const std::optional<QString> &b,
                             const std::optional<QString> &c)
{
    QStringList parts;
    // Looping over pointers lets the three reference parameters share one loop without copying the
    // optionals.
    for (const std::optional<QString> *p : {&a, &b, &c})
        if (const std::optional<QString> t = nonEmpty(*p))
            parts.append(*t);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QString lugarCompleto(const std::optional<QString> &lugar, const std::optional<QString> &detalle)
{
    const QString l = lugar ? lugar->trimmed() : QString();
    const QString d = detalle ? detalle->trimmed() : QString();
    if (l.isEmpty())
        return d;
    if (d.isEmpty())
        return l;
    // Both sides are already trimmed here, so " Planta" and "PLANTA " count as equal and the
    // spelling of `lugar` is the one kept.
    if (l.compare(d, Qt::CaseInsensitive) == 0)
        return l;
    return l + QStringLiteral(" · ") + d;
}

std::pair<std::optional<QString>, std::optional<QString>> documentoYNombre(const std::optional<QString> &text)
{
    if (!text)
        return {std::nullopt, std::nullopt};
    // The spaces belong to the separator, so a hyphen inside a name, as in "Ana-María", does not
    // split the text.
    const QString sep = QStringLiteral(" - ");
    if (!text->contains(sep))
        return {std::nullopt, nonEmpty(*text)};
    const QStringList parts = text->split(sep);
    // A blank side becomes none and not an empty string: "123 - Ana" gives ("123", "Ana"), while "
    // - Ana" gives (none, "Ana").
    return {nonEmpty(parts.value(0)), parts.size() >= 2 ? nonEmpty(parts.at(1)) : std::nullopt};
}

// Splits on every hyphen, with or without spaces, and drops blank pieces. "Lima - LIMA - Ate"
// becomes ("Lima", "Ate"), because a second piece that repeats the first adds nothing to the main
// line.
std::pair<QString, std::optional<QString>> splitUbigeoPretty(const QString &text)
{
    const QString t = text.trimmed();
    QStringList pieces;
    for (const QString &p : t.split(QLatin1Char('-')))
        if (!p.trimmed().isEmpty())
            pieces.append(p.trimmed());
    // Reached for blank text or text made only of hyphens. The trimmed input comes back as it is,
    // so "-" stays "-".
    if (pieces.isEmpty())
        return {t, std::nullopt};
    if (pieces.size() == 1)
        return {pieces.first(), std::nullopt};
    const QString main = pieces.takeFirst();
    // Just one repeat is removed: "Lima - Lima - Lima" still gives ("Lima", "Lima"). `pieces`
    // cannot be empty at this point, since the single-piece case has already returned.
    if (pieces.first().compare(main, Qt::CaseInsensitive) == 0)
        pieces.removeFirst();
    if (pieces.isEmpty())
        return {main, std::nullopt};
    return {main, pieces.join(QStringLiteral(" · "))};
}

namespace {

// The single place where party and fleet rows are made: blank values add no row, and the rest are
// upper-cased and marked as not being a place, with no second line.
void addFila(QList<ServicioResumenFila> &rows, const QString &label, const std::optional<QString> &value)
{
    if (const std::optional<QString> v = nonEmpty(value))
        rows.append({label, v->toUpper(), std::nullopt, false});
}

// Returns a pointer into `records`, valid only while the caller keeps that list alive and
// unchanged. No id and no match both give null, which the callers treat the same way: they use the
// service's own text. With duplicate ids the first record wins.
template<typename Record, typename Id>
const Record *porId(const QList<Record> &records, const std::optional<qint64> &id, Id idOf)
{
    if (!id)
        return nullptr;
    for (const Record &r : records)
        if (idOf(r) == *id)
            return &r;
    return nullptr;
}

// A record found in the register gives the plate and name rows. Without one there is just the
// plate text held by the service, so no name row is added.
void addVehiculo(QList<ServicioResumenFila> &rows, const QList<Vehiculo> &vehiculos, const std::optional<qint64> &id,
                 const std::optional<QString> &placaServicio, const QString &placaLabel, const QString &nombreLabel)
{
    if (const Vehiculo *v = porId(vehiculos, id, [](const Vehiculo &x) { return x.idVehiculo; })) {
        addFila(rows, placaLabel, v->placa);
        addFila(rows, nombreLabel, v->nombreVehiculo);
    } else {
        addFila(rows, placaLabel, placaServicio);
    }
}

} // namespace

// Row order is fixed by the order of the calls: client, driver, main vehicle, secondary vehicle.
// The rows hold their own strings, so the lists need to live only for the duration of the call.
QList<ServicioResumenFila> filasPartesYFlota(const Servicio &s, const QList<Cliente> &clientes,
                                             const QList<Conductor> &conductores, const QList<Vehiculo> &vehiculos)
{
    QList<ServicioResumenFila> rows;
    if (const Cliente *c = porId(clientes, s.idCliente, [](const Cliente &x) { return x.idCliente; })) {
        addFila(rows, QStringLiteral("RUC"), c->rucCliente);
        addFila(rows, QStringLiteral("Cliente"), c->displayShortName());
    } else {
        // Used when the client has no id or is not in the active list. With a stored "123 - Ana"
        // the rows are RUC "123" and Cliente "ANA"; with just "Ana" there is no RUC row.
        const auto [doc, nombre] = documentoYNombre(s.clienteNombre);
        addFila(rows, QStringLiteral("RUC"), doc);
        addFila(rows, QStringLiteral("Cliente"), nombre);
    }
    if (const Conductor *c = porId(conductores, s.idConductor, [](const Conductor &x) { return x.idConductor; })) {
        addFila(rows, QStringLiteral("DNI"), c->dniConductor);
        addFila(rows, QStringLiteral("Conductor"), c->nombreConductor);
    } else {
        const auto [doc, nombre] = documentoYNombre(s.conductorNombre);
        addFila(rows, QStringLiteral("DNI"), doc);
        addFila(rows, QStringLiteral("Conductor"), nombre);
    }
    addVehiculo(rows, vehiculos, s.idVehiculo, s.vehiculoPlaca, QStringLiteral("Placa"), QStringLiteral("Vehículo"));
    addVehiculo(rows, vehiculos, s.idVehiculoSecundario, s.vehiculoSecundarioPlaca, QStringLiteral("Placa Sec."),
                QStringLiteral("Vehículo Sec."));
    return rows;
}

// With place "Planta", district "Ate" and province "Lima" the row shows "PLANTA" over "ATE ·
// LIMA". Without place and detail, "ATE · LIMA" moves up to be the main value and there is no
// second line.
std::optional<ServicioResumenFila> filaLugarDeFlete(const QString &label, const Flete &f, bool origen)
{
    const std::optional<QString> &lugar = origen ? f.origenLugar : f.destinoLugar;
    const std::optional<QString> &detalle = origen ? f.lugarOrigenDetalle : f.lugarDestinoDetalle;
    const std::optional<QString> ubigeo = origen ? join3(f.origenDistrito, f.origenProvincia, f.origenDepartamento)
                                                 : join3(f.destinoDistrito, f.destinoProvincia, f.destinoDepartamento);
    const QString completo = lugarCompleto(lugar, detalle);
    if (!completo.isEmpty())
        return ServicioResumenFila{label, completo.toUpper(), ubigeo ? std::optional<QString>(ubigeo->toUpper()) : std::nullopt, true};
    if (ubigeo)
        return ServicioResumenFila{label, ubigeo->toUpper(), std::nullopt, true};
    return std::nullopt;
}

// An invalid or null date gives an empty string, as QDate::toString does.
QString fecha(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QStringList rucsExtraidosGuiaRemitente(const QJsonObject &raw, const GuiaExtracted &guia)
{
    // The order of the sources is the order of the result, and so of the numbers listed in the
    // mismatch message: the typed fields come first, then the raw JSON keys.
    QList<std::optional<QString>> fuentes{guia.remitenteRuc, guia.destinatarioRuc};
    for (const char *key : {"ruc_emisor", "remitente_ruc", "destinatario_ruc"})
        fuentes.append(json::optText(raw.value(QLatin1String(key))));
    QStringList out;
    for (const std::optional<QString> &f : fuentes) {
        const std::optional<QString> digits = TextNormalizers::normDigits(f);
        // Duplicates are compared after normalising, so the same number found in a typed field and
        // in the raw JSON is listed once. Seven digits are dropped and eight are kept.
        if (digits && digits->size() >= 8 && !out.contains(*digits))
            out.append(*digits);
    }
    return out;
}

std::optional<QString> errorGuiaRemitenteCliente(const std::optional<QString> &rucRegistrado, const QJsonObject &raw,
                                                 const GuiaExtracted &guia)
{
    // Without a registered number of at least 8 characters there is nothing to compare with, so
    // the guide is not rejected here.
    if (!rucRegistrado || rucRegistrado->size() < 8)
        return std::nullopt;
    const QStringList rucs = rucsExtraidosGuiaRemitente(raw, guia);
    // An unread number is reported apart from a mismatch, because the remedy differs: a more
    // legible PDF or a look at the client, not another guide.
    if (rucs.isEmpty())
        return QStringLiteral("En la guía no se leyó un RUC de remitente o destinatario; no se puede comprobar que "
                              "sea del cliente del servicio (RUC registrado: ")
               + *rucRegistrado + QStringLiteral("). Sube un PDF más legible o revisa el cliente en Operación.");
    // One match is enough, whether the client is the sender or the recipient. The comparison is
    // exact, so `rucRegistrado` must already be bare digits.
    if (!rucs.contains(*rucRegistrado))
        return QStringLiteral("La guía no corresponde al cliente del servicio. RUC en el documento: ")
               + rucs.join(QStringLiteral(", ")) + QStringLiteral(". RUC registrado: ") + *rucRegistrado
               + QStringLiteral(".");
    return std::nullopt;
}

} // namespace servicio_resumen

ServicioResumenCard::ServicioResumenCard(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("servicioResumenCard"));
    setKorvanStyleVariant(this, KorvanStyleVariant::card);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(6);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("servicioResumenCardTitle"));
    // PlainText keeps QLabel from reading a title that contains markup as rich text.
    m_title->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);
    m_rowsHost = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addWidget(m_rowsHost);
    column->addSpacing(10);
    m_observacion = new QPushButton(QStringLiteral("Ver detalle de la observación"), this);
    m_observacion->setObjectName(QStringLiteral("servicioResumenVerObservacion"));
    setKorvanStyleVariant(m_observacion, KorvanStyleVariant::textButton);
    m_observacion->hide();
    column->addWidget(m_observacion, 0, Qt::AlignLeft);
    // Label colours and icons are fixed when they are applied, so a theme change has to apply them
    // again.
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        KorvanTheme::cardTitleStyle(this).withSize(15).withColor(t.scheme.onSurface).applyTo(m_title);
        m_observacion->setIcon(MaterialIcons::icon(QStringLiteral("info_outline"), t.scheme.primary));
        // The rows are copied before m_rows is cleared. Clearing makes the equality test in
        // setContent fail, which forces the row widgets to be rebuilt with the new colours;
        // without it the old ones would stay.
        const QList<ServicioResumenFila> rows = m_rows;
        m_rows.clear();
        setContent(m_title->text(), rows);
    });
}

QString ServicioResumenCard::title() const
{
    return m_title->text();
}

// The title is updated on each call, even when the rows are unchanged. The layout count is checked
// as well as the rows, so an early return happens only if the widgets on show match the list in
// number.
void ServicioResumenCard::setContent(const QString &title, const QList<ServicioResumenFila> &rows)
{
    m_title->setText(title);
    if (rows == m_rows && m_rowsLayout->count() == rows.size())
        return;
    m_rows = rows;
    // takeAt hands over the layout item, which must be deleted here; that does not delete its
    // widget. The widget goes through deleteLater, so it outlives an event handler of its own that
    // may have led to this call.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const KorvanThemeData t = KorvanTheme::of(this);
    for (const ServicioResumenFila &r : rows) {
        auto *row = new QWidget(m_rowsHost);
        row->setObjectName(QStringLiteral("servicioResumenFila"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 6, 16, 6);
        line->setSpacing(12);
        auto *label = new QLabel(r.label, row);
        label->setObjectName(QStringLiteral("servicioResumenFilaLabel"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        // Ignored removes the label's text width from the calculation, leaving the 2:3 stretch to
        // decide. For a 544 wide row, less 32 of margins and 12 of spacing, the shares are 200 and
        // 300.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(label);
        line->addWidget(label, 2, Qt::AlignTop);
        auto *values = new QVBoxLayout;
        values->setSpacing(2);
        auto *value = new ClampedTextLabel(r.value, r.location ? 2 : 0, row);
        value->setObjectName(QStringLiteral("servicioResumenFilaValor"));
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        t.text.bodyMedium.withWeight(700).withColor(t.scheme.onSurface).applyTo(value);
        values->addWidget(value);
        if (r.second) {
            auto *second = new ClampedTextLabel(*r.second, 1, row);
            second->setObjectName(QStringLiteral("servicioResumenFilaSegunda"));
            second->setAlignment(Qt::AlignRight | Qt::AlignTop);
            t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(second);
            values->addWidget(second);
        }
        // addLayout takes ownership of `values`, which was created without a parent. The labels
        // are children of `row`, so deleting the row frees everything in it.
        line->addLayout(values, 3);
        m_rowsLayout->addWidget(row);
    }
}

namespace servicio_tab {

// `ocr` must not be null, as the switch is written through it. The switch is a child of the
// returned widget, so the caller's pointer is valid only as long as that widget.
QWidget *ocrTrail(QCheckBox **ocr, QWidget *parent)
{
    auto *trail = new QWidget(parent);
    trail->setFixedWidth(kOcrTrailWidth);
    auto *row = new QHBoxLayout(trail);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The leading stretch takes the spare width and pushes label and switch to the right edge.
    row->addStretch(1);
    auto *label = new QLabel(QStringLiteral("OCR"), trail);
    label->setObjectName(QStringLiteral("servicioOcrLabel"));
    row->addWidget(label);
    auto *toggle = new QCheckBox(trail);
    // The checkbox has no text of its own and the visible "OCR" is a separate label, so assistive
    // tools need the name set here.
    toggle->setAccessibleName(QStringLiteral("OCR"));
    setKorvanStyleVariant(toggle, KorvanStyleVariant::switchToggle);
    row->addWidget(toggle);
    followKorvanTheme(label, [label] {
        const KorvanThemeData t = KorvanTheme::of(label);
        t.text.labelLarge.withWeight(600).withColor(t.scheme.onSurfaceVariant).applyTo(label);
    });
    *ocr = toggle;
    return trail;
}

QPushButton *usarDatosCargadosButton(QWidget *parent)
{
    auto *b = new QPushButton(QStringLiteral("Usar datos del PDF cargado"), parent);
    setKorvanStyleVariant(b, KorvanStyleVariant::outlinedButton);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // In a Qt style sheet min-height measures the content alone; padding and border are added on
    // top of the 34.
    b->setStyleSheet(QStringLiteral("QPushButton { min-height: 34px; border-radius: 14px; }"));
    followKorvanTheme(b, [b] { b->setIcon(MaterialIcons::icon(QStringLiteral("history"), KorvanTheme::brandIconColor(b))); });
    return b;
}

QList<ServicioResumenFila> filasPartesYFlota(const ServicioSheetDeps &deps, const Servicio &s)
{
    return servicio_resumen::filasPartesYFlota(s, deps.clientesActivos(), deps.conductoresActivos(),
                                               deps.vehiculosActivos());
}

// A missing id, a missing controller and an id not among the active rates all give none. The rate
// is returned as a copy, so it stays valid after the local list is gone.
std::optional<Flete> fleteActivo(const ServicioSheetDeps &deps, std::optional<qint64> id)
{
    if (!id || !deps.fletes)
        return std::nullopt;
    const QList<Flete> activos = deps.fletes->activeItems();
    for (const Flete &f : activos)
        if (f.idFlete == *id)
            return f;
    return std::nullopt;
}

} // namespace servicio_tab
