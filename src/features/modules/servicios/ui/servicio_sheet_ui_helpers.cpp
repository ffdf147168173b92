#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"

#include "core/api/json_readers.h"
#include "core/ui/dialog_wait.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/general/text_normalizers.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/clamped_text.h"
#include "theme/material_icons.h"
#include "features/general/ui/modal_panel_route.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/korvan_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QValidator>
#include <QPixmap>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

QCoro::Task<int> servicioSheetDialog(QWidget *context, QString objectName, QString title, QWidget *body,
                                     QList<ServicioSheetDialogButton> buttons)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *titleLabel = new QLabel(title, content);
    titleLabel->setObjectName(objectName + QStringLiteral("Title"));
    titleLabel->setWordWrap(true);
    titleLabel->setTextFormat(Qt::PlainText);
    column->addWidget(titleLabel);
    body->setParent(content);
    column->addWidget(body, 1);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    QList<QPushButton *> pushes;
    for (const ServicioSheetDialogButton &b : buttons) {
        auto *push = new QPushButton(b.label, content);
        push->setObjectName(b.objectName);
        setKorvanStyleVariant(push, b.filled ? KorvanStyleVariant::filledButton : KorvanStyleVariant::textButton);
        actions->addWidget(push);
        pushes.append(push);
    }
    column->addLayout(actions);
    followKorvanTheme(content, [content, titleLabel] {
        const KorvanThemeData t = KorvanTheme::of(content);
        KorvanTheme::moduleSheetTitleStyle(content).withSize(t.text.titleMedium.size).withWeight(700)
            .withColor(t.scheme.onSurface).applyTo(titleLabel);
    });

    KorvanSurface *panel = KorvanPanels::serviciosGlassPanelShell(nullptr, content, QMargins(24, 22, 24, 16));
    auto *route = new ModalPanelRoute(context, panel, [panel](const QSize &window) {
        const int width = std::max(0, std::min(460, window.width() - 48));
        const int wanted = panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
        const int height = std::min(wanted, std::max(0, window.height() - 48));
        return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
    });
    route->setObjectName(objectName);
    route->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < pushes.size(); ++i)
        QObject::connect(pushes[i], &QPushButton::clicked, route, [route, i] { route->done(100 + i); });
    const int code = co_await askDialog(route, -1);
    co_return code >= 100 ? code - 100 : -1;
}

namespace {

ModalPanelRoute *openServicioSheetPregunta(QWidget *context, const ServicioSheetPregunta &q)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *icon = new QLabel(body);
    icon->setFixedSize(28, 28);
    auto *title = new QLabel(q.title, body);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    auto *text = new QLabel(q.text, body);
    text->setObjectName(q.objectName + QStringLiteral("Text"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(title);
    column->addWidget(text);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), body);
    cancel->setObjectName(q.objectName + QStringLiteral("Cancel"));
    setKorvanStyleVariant(cancel, KorvanStyleVariant::textButton);
    auto *confirm = new QPushButton(q.confirmLabel, body);
    confirm->setObjectName(q.objectName + QStringLiteral("Confirm"));
    setKorvanStyleVariant(confirm, KorvanStyleVariant::filledButton);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addSpacing(4);
    column->addLayout(actions);

    const bool tintError = q.tintError;
    const QString iconName = q.icon;
    const QColor iconColor = q.iconColor;
    const int maxLines = q.maxTextLines;
    followKorvanTheme(body, [=] {
        const KorvanThemeData t = KorvanTheme::of(body);
        const KorvanColorScheme &s = t.scheme;
        icon->setPixmap(MaterialIcons::pixmap(iconName, 28, iconColor.isValid() ? iconColor : s.error,
                                              body->devicePixelRatioF()));
        KorvanTheme::moduleSheetTitleStyle(body).withSize(t.text.titleMedium.size).withWeight(600)
            .withColor(s.onSurface).applyTo(title);
        t.text.bodyMedium.withColor(s.onSurfaceVariant).applyTo(text);
        if (maxLines > 0)
            text->setMaximumHeight(text->fontMetrics().lineSpacing() * maxLines + 2);
        if (tintError)
            confirm->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                                       .arg(korvan_color::cssColor(s.error), korvan_color::cssColor(s.onError)));
    });

    const KorvanThemeData theme = KorvanTheme::of(context);
    KorvanSurface *panel = KorvanPanels::serviciosGlassPanelShell(
        nullptr, body, QMargins(24, 24, 24, 16),
        tintError ? std::optional<QColor>(theme.scheme.error) : std::optional<QColor>(theme.scheme.primary));
    const int maxWidth = q.maxWidth;
    auto *route = new ModalPanelRoute(context, panel, [panel, maxWidth](const QSize &window) {
        const int width = std::max(0, std::min(maxWidth, window.width() - 48));
        const int height = panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
        return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
    });
    route->setObjectName(q.objectName);
    route->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(cancel, &QPushButton::clicked, route, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, route, &QDialog::accept);
    return route;
}

} // namespace

QCoro::Task<bool> servicioSheetPreguntar(QWidget *context, ServicioSheetPregunta pregunta)
{
    ModalPanelRoute *route = openServicioSheetPregunta(context, pregunta);
    const int code = co_await askDialog(route, QDialog::Rejected);
    co_return code == QDialog::Accepted;
}

ButtonLabelElider::ButtonLabelElider(QPushButton *button, QString label, int padding)
    : QObject(button)
    , m_button(button)
    , m_label(std::move(label))
    , m_padding(padding)
{
    button->setAccessibleName(m_label);
    button->installEventFilter(this);
    place();
}

bool ButtonLabelElider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        place();
    return QObject::eventFilter(watched, event);
}

void ButtonLabelElider::place()
{
    // Room for the icon, its gap and the style's padding.
    const int room = m_button->width() - m_button->iconSize().width() - m_padding;
    m_button->setText(room > 0 ? m_button->fontMetrics().elidedText(m_label, Qt::ElideRight, room) : m_label);
}

namespace servicio_resumen {

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

std::optional<QString> join3(const std::optional<QString> &a, const std::optional<QString> &b,
                             const std::optional<QString> &c)
{
    QStringList parts;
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
    if (l.compare(d, Qt::CaseInsensitive) == 0)
        return l;
    return l + QStringLiteral(" · ") + d;
}

std::pair<std::optional<QString>, std::optional<QString>> documentoYNombre(const std::optional<QString> &text)
{
    if (!text)
        return {std::nullopt, std::nullopt};
    const QString sep = QStringLiteral(" - ");
    if (!text->contains(sep))
        return {std::nullopt, nonEmpty(*text)};
    const QStringList parts = text->split(sep);
    return {nonEmpty(parts.value(0)), parts.size() >= 2 ? nonEmpty(parts.at(1)) : std::nullopt};
}

std::pair<QString, std::optional<QString>> splitUbigeoPretty(const QString &text)
{
    const QString t = text.trimmed();
    QStringList pieces;
    for (const QString &p : t.split(QLatin1Char('-')))
        if (!p.trimmed().isEmpty())
            pieces.append(p.trimmed());
    if (pieces.isEmpty())
        return {t, std::nullopt};
    if (pieces.size() == 1)
        return {pieces.first(), std::nullopt};
    const QString main = pieces.takeFirst();
    if (pieces.first().compare(main, Qt::CaseInsensitive) == 0)
        pieces.removeFirst();
    if (pieces.isEmpty())
        return {main, std::nullopt};
    return {main, pieces.join(QStringLiteral(" · "))};
}

namespace {

void addFila(QList<ServicioResumenFila> &rows, const QString &label, const std::optional<QString> &value)
{
    if (const std::optional<QString> v = nonEmpty(value))
        rows.append({label, v->toUpper(), std::nullopt, false});
}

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

QList<ServicioResumenFila> filasPartesYFlota(const Servicio &s, const QList<Cliente> &clientes,
                                             const QList<Conductor> &conductores, const QList<Vehiculo> &vehiculos)
{
    QList<ServicioResumenFila> rows;
    if (const Cliente *c = porId(clientes, s.idCliente, [](const Cliente &x) { return x.idCliente; })) {
        addFila(rows, QStringLiteral("RUC"), c->rucCliente);
        addFila(rows, QStringLiteral("Cliente"), c->displayShortName());
    } else {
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

QString fecha(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QStringList rucsExtraidosGuiaRemitente(const QJsonObject &raw, const GuiaExtracted &guia)
{
    QList<std::optional<QString>> fuentes{guia.remitenteRuc, guia.destinatarioRuc};
    for (const char *key : {"ruc_emisor", "remitente_ruc", "destinatario_ruc"})
        fuentes.append(json::optText(raw.value(QLatin1String(key))));
    QStringList out;
    for (const std::optional<QString> &f : fuentes) {
        const std::optional<QString> digits = TextNormalizers::normDigits(f);
        if (digits && digits->size() >= 8 && !out.contains(*digits))
            out.append(*digits);
    }
    return out;
}

std::optional<QString> errorGuiaRemitenteCliente(const std::optional<QString> &rucRegistrado, const QJsonObject &raw,
                                                 const GuiaExtracted &guia)
{
    if (!rucRegistrado || rucRegistrado->size() < 8)
        return std::nullopt;
    const QStringList rucs = rucsExtraidosGuiaRemitente(raw, guia);
    if (rucs.isEmpty())
        return QStringLiteral("En la guía no se leyó un RUC de remitente o destinatario; no se puede comprobar que "
                              "sea del cliente del servicio (RUC registrado: ")
               + *rucRegistrado + QStringLiteral("). Sube un PDF más legible o revisa el cliente en Operación.");
    if (!rucs.contains(*rucRegistrado))
        return QStringLiteral("La guía no corresponde al cliente del servicio. RUC en el documento: ")
               + rucs.join(QStringLiteral(", ")) + QStringLiteral(". RUC registrado: ") + *rucRegistrado
               + QStringLiteral(".");
    return std::nullopt;
}

} // namespace servicio_resumen

ServicioClampedLabel::ServicioClampedLabel(const QString &text, int maxLines, QWidget *parent)
    : QLabel(parent), m_full(text), m_maxLines(maxLines)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setToolTip(text);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    place();
}

void ServicioClampedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    place();
}

void ServicioClampedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        place();
}

void ServicioClampedLabel::place()
{
    const int w = width() > 20 ? width() : 240;
    const QString shown = clampTextToLines(m_full, font(), w, m_maxLines).join(QLatin1Char('\n'));
    if (shown != text())
        setText(shown);
}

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
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        KorvanTheme::cardTitleStyle(this).withSize(15).withColor(t.scheme.onSurface).applyTo(m_title);
        m_observacion->setIcon(MaterialIcons::icon(QStringLiteral("info_outline"), t.scheme.primary));
        const QList<ServicioResumenFila> rows = m_rows;
        m_rows.clear();
        setContent(m_title->text(), rows);
    });
}

QString ServicioResumenCard::title() const
{
    return m_title->text();
}

void ServicioResumenCard::setContent(const QString &title, const QList<ServicioResumenFila> &rows)
{
    m_title->setText(title);
    if (rows == m_rows && m_rowsLayout->count() == rows.size())
        return;
    m_rows = rows;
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
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(label);
        line->addWidget(label, 2, Qt::AlignTop);
        auto *values = new QVBoxLayout;
        values->setSpacing(2);
        auto *value = new ServicioClampedLabel(r.value, r.location ? 2 : 0, row);
        value->setObjectName(QStringLiteral("servicioResumenFilaValor"));
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        t.text.bodyMedium.withWeight(700).withColor(t.scheme.onSurface).applyTo(value);
        values->addWidget(value);
        if (r.second) {
            auto *second = new ServicioClampedLabel(*r.second, 1, row);
            second->setObjectName(QStringLiteral("servicioResumenFilaSegunda"));
            second->setAlignment(Qt::AlignRight | Qt::AlignTop);
            t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(second);
            values->addWidget(second);
        }
        line->addLayout(values, 3);
        m_rowsLayout->addWidget(row);
    }
}

ServicioBusyIconButton::ServicioBusyIconButton(const QString &iconName, const QString &text, QWidget *parent)
    : QPushButton(text, parent)
    , m_iconName(iconName)
    , m_spinner(new CircularProgressIndicator(20, 2.5, this))
{
    m_spinner->hide();
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    setIconSize(QSize(20, 20));
    followKorvanTheme(this, [this] { refresh(); });
}

void ServicioBusyIconButton::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
    refresh();
}

void ServicioBusyIconButton::setIconName(const QString &iconName)
{
    m_iconName = iconName;
    refresh();
}

void ServicioBusyIconButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    refresh();
}

void ServicioBusyIconButton::refresh()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    if (m_busy) {
        // A blank icon of the ring's size keeps the text in its place.
        QPixmap blank(20, 20);
        blank.fill(Qt::transparent);
        setIcon(QIcon(blank));
        m_spinner->setColor(t.scheme.primary);
        const int textWidth = fontMetrics().horizontalAdvance(text());
        const int contentWidth = 20 + 8 + textWidth;
        m_spinner->move(std::max(0, (width() - contentWidth) / 2), (height() - 20) / 2);
    } else {
        setIcon(MaterialIcons::icon(m_iconName, t.scheme.primary));
    }
    m_spinner->setVisible(m_busy);
}

namespace servicio_tab {

QVBoxLayout *scrollingColumn(QWidget *tab)
{
    auto *outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(tab);
    scroll->setObjectName(tab->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("servicioTabContent"));
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                         " QWidget#servicioTabContent { background: transparent; }"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 16);
    column->setSpacing(0);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return column;
}

QWidget *gap(int height, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setFixedHeight(height);
    return w;
}

QWidget *host(const QString &objectName, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(objectName);
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return w;
}

QWidget *notice(const QString &icon, const QString &text, QWidget *parent)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *iconLabel = new QLabel(content);
    iconLabel->setFixedSize(20, 20);
    auto *textLabel = new QLabel(text, content);
    textLabel->setObjectName(QStringLiteral("servicioNoticeText"));
    textLabel->setWordWrap(true);
    textLabel->setTextFormat(Qt::PlainText);
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    row->addWidget(textLabel, 1);
    followKorvanTheme(content, [content, iconLabel, textLabel, icon] {
        const KorvanThemeData t = KorvanTheme::of(content);
        iconLabel->setPixmap(MaterialIcons::pixmap(icon, 20, t.scheme.primary, content->devicePixelRatioF()));
        t.text.bodyMedium.withColor(t.scheme.onSurface).applyTo(textLabel);
    });
    KorvanSurface *card = KorvanPanels::serviciosGlassCard(parent, content, QMargins(14, 12, 14, 12), 14, false,
                                                          KorvanTheme::of(parent).scheme.primary);
    return card;
}

QWidget *ocrTrail(QCheckBox **ocr, QWidget *parent)
{
    auto *trail = new QWidget(parent);
    trail->setFixedWidth(kOcrTrailWidth);
    auto *row = new QHBoxLayout(trail);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    auto *label = new QLabel(QStringLiteral("OCR"), trail);
    label->setObjectName(QStringLiteral("servicioOcrLabel"));
    row->addWidget(label);
    auto *toggle = new QCheckBox(trail);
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
    b->setStyleSheet(QStringLiteral("QPushButton { min-height: 34px; border-radius: 14px; }"));
    followKorvanTheme(b, [b] { b->setIcon(MaterialIcons::icon(QStringLiteral("history"), KorvanTheme::brandIconColor(b))); });
    return b;
}

QList<ServicioResumenFila> filasPartesYFlota(ModulesProviders &providers, const Servicio &s)
{
    QList<Cliente> clientes;
    QList<Conductor> conductores;
    QList<Vehiculo> vehiculos;
    if (providers.isProvided<ClientesController>())
        clientes = providers.get<ClientesController>().activeItems();
    if (providers.isProvided<ConductoresController>())
        conductores = providers.get<ConductoresController>().activeItems();
    if (providers.isProvided<VehiculosController>())
        vehiculos = providers.get<VehiculosController>().activeItems();
    return servicio_resumen::filasPartesYFlota(s, clientes, conductores, vehiculos);
}

std::optional<Flete> fleteActivo(ModulesProviders &providers, std::optional<qint64> id)
{
    if (!id || !providers.isProvided<FletesController>())
        return std::nullopt;
    const QList<Flete> activos = providers.get<FletesController>().activeItems();
    for (const Flete &f : activos)
        if (f.idFlete == *id)
            return f;
    return std::nullopt;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    followKorvanTheme(line, [line] {
        line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                .arg(korvan_color::cssColor(KorvanTheme::of(line).scheme.outlineVariant)));
    });
    return line;
}

void fillCombo(QComboBox *box, const QList<std::pair<QString, qint64>> &items, std::optional<qint64> selected)
{
    const QSignalBlocker block(box);
    bool same = box->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = box->itemText(i) == items.at(i).first && box->itemData(i).toLongLong() == items.at(i).second;
    // Only a changed list is put anew, so a choice being reported never sees its box emptied.
    if (!same) {
        box->clear();
        for (const auto &[text, id] : items)
            box->addItem(text, id);
    }
    box->setCurrentIndex(selected ? box->findData(*selected) : -1);
}

std::optional<qint64> comboId(const QComboBox *box)
{
    const QVariant v = box->currentData();
    if (!v.isValid())
        return std::nullopt;
    return v.toLongLong();
}

namespace {

class MayusculasValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

QValidator *mayusculasValidator(QObject *parent)
{
    return new MayusculasValidator(parent);
}

} // namespace servicio_tab
