/*
 * Builds the general tab of a service sheet, the block that starts an operation from the shipper's
 * guide tab, and the label helpers and cards they draw with. Edits are written to the sheet's form
 * and text controllers, then the sheet is asked to rebuild; its rebuilt signal runs refresh, which
 * copies the state back into the widgets. A refreshing flag, shared by pointer with the client,
 * rate and ejecutora selectors, keeps that copying from asking for another rebuild. Cards are
 * redrawn only when a text key of their contents changes. The sheet operations defined here preset
 * the rate, driver and vehicles.
 */
#include "features/modules/servicios/ui/servicio_sheet_general.h"

#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_date_field.h"
#include "features/modules/servicios/ui/servicio_sheet_material_field.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/combo_items.h"
#include "widgets/elided_text_label.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/sheet_layout_parts.h"
#include "widgets/themed_icon_view.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kGeneralTag = QStringLiteral("[ServicioSheetGeneral]");

// A missing value and a blank one both come back as an empty string, so callers need a single
// isEmpty test for the two cases.
QString trimmed(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// Roles of the drop-down rows drawn in two parts.
constexpr int kRolPrincipal = Qt::UserRole + 1;
// The delegate takes its text from these two roles and not from the display text, so a row that
// lacks them is painted without words.
constexpr int kRolSecundario = Qt::UserRole + 2;

// A drop-down row in two parts: beside each other (a rate's route and, at the
// right in bold, its amount) or one over the other (a unit's name over its
// responsible). Each part stays on one line, cut with an ellipsis.
class DosPartesDelegate : public QStyledItemDelegate
{
public:
    // The flag is fixed for the delegate's life: true stacks the parts, false sets them side by
    // side. sizeHint and paint both read it, so that the height of a row fits what is drawn in it.
    DosPartesDelegate(bool apiladas, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_apiladas(apiladas)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A stacked row is two text lines plus 14 pixels high, because paint insets it by 6 above
        // and 6 below. With a line spacing of 16 that gives 46, an inner height of 34 and 32 of
        // text. A one-line row keeps the style's own height unless line spacing plus 16 is
        // greater. Change these numbers together with the insets in paint.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_apiladas)
            size.setHeight(option.fontMetrics.lineSpacing() * 2 + 14);
        else
            size.setHeight(std::max(size.height(), option.fontMetrics.lineSpacing() + 16));
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The option arrives const, so a copy is filled with the row's own font, palette and state
        // before anything is drawn.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString principal = index.data(kRolPrincipal).toString();
        const QString secundario = index.data(kRolSecundario).toString();
        // With its text cleared, the style paints the row's background and selection but no label,
        // and both parts are drawn by hand on top. If the text stayed, the combined label would
        // show through underneath them.
        opt.text.clear();
        // An option that carries no widget is drawn with the application's style.
        const QWidget *w = opt.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        const QRect r = opt.rect.adjusted(12, 6, -12, -6);
        // A selected row has its own text colour in the palette; the normal one could be
        // unreadable over the selection's background.
        const QColor color = opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                   : QPalette::Text);
        // The view uses one painter for its rows in turn, so the pen and font set here have to be
        // undone by the restore at the end, whichever branch ran.
        painter->save();
        QFont strong = opt.font;
        strong.setWeight(QFont::Bold);
        if (m_apiladas) {
            const int line = opt.fontMetrics.lineSpacing();
            painter->setPen(color);
            painter->setFont(strong);
            painter->drawText(QRect(r.left(), r.top(), r.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(strong).elidedText(principal, Qt::ElideRight, r.width()));
            // The second line reuses the row's colour at 70% opacity, which keeps it dimmer than
            // the first on plain and selected rows alike.
            QColor muted = color;
            muted.setAlphaF(0.7);
            painter->setPen(muted);
            painter->setFont(opt.font);
            painter->drawText(QRect(r.left(), r.top() + line, r.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                              opt.fontMetrics.elidedText(secundario, Qt::ElideRight, r.width()));
        } else {
            // The amount is measured in bold because it is drawn in bold, and it is the route that
            // gives way when space is short. In a rectangle 200 wide with an amount of 60, the
            // route gets 200 - 60 - 12 = 128 pixels before its ellipsis. If the amount fills the
            // row, the room stops at 0 and does not go negative.
            const int montoWidth = QFontMetrics(strong).horizontalAdvance(secundario);
            painter->setPen(color);
            painter->setFont(strong);
            painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, secundario);
            painter->setFont(opt.font);
            const int room = std::max(0, r.width() - montoWidth - 12);
            painter->drawText(QRect(r.left(), r.top(), room, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              opt.fontMetrics.elidedText(principal, Qt::ElideRight, room));
        }
        painter->restore();
    }

private:
    bool m_apiladas;
};

// The layout is installed on the widget it is given, so that widget must not have one yet. Margins
// are zeroed because these columns are nested, and the default margins would add up at each level.
QVBoxLayout *column(QWidget *w, int spacing = 12)
{
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The edit for guide and ticket numbers. The validator is a child of the edit and goes away with
// it, since setValidator does not take ownership.
QLineEdit *numeroGuiaEdit(ServicioTextController &ctrl, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setValidator(mayusculasValidator(edit));
    bindServicioText(ctrl, edit);
    return edit;
}

// The pattern limits which characters can be typed, not the shape of the number: an empty text,
// "1,250.5" and "1.2.3" all pass. Whoever reads the controller has to deal with separators and
// with text that isn't a number. The input hint only affects on-screen keyboards.
QLineEdit *decimalEdit(ServicioTextController &ctrl, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), edit));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    bindServicioText(ctrl, edit);
    return edit;
}

// A section: its header over its panel.
QWidget *sheetSection(QWidget *parent, const QString &icon, const QString &title, QWidget *body,
                      KorvanSectionHeader **header = nullptr)
{
    // The section is returned as one widget, so refresh can hide the header and the panel
    // together. The optional out parameter gives the caller the header, for a title that changes
    // later.
    auto *box = new QWidget(parent);
    QVBoxLayout *v = column(box, 8);
    KorvanSectionHeader *h = KorvanPanels::serviciosSectionHeader(box, icon, title, true, true);
    if (header)
        *header = h;
    v->addWidget(h);
    v->addWidget(KorvanPanels::serviciosPanelShell(box, body));
    return box;
}

// Puts the dense look of this sheet on a line edit. An empty icon name, the default, is passed on
// as it is for fields without a prefix icon.
KorvanLabeledField *decorated(QLineEdit *edit, const QString &label, const QString &icon = {})
{
    ModuleMasterSheetInputOptions o;
    o.isDense = true;
    o.prefixIcon = icon;
    return moduleMasterSheetInputDecoration(edit, label, o);
}

} // namespace

// Texts and choices.

namespace servicio_general {

// Removes one amount from the end of a label, then the separator it leaves behind. "Lima → Ica ·
// PEN 1,200.00" loses " PEN 1,200.00", then the dot, and ends as "Lima → Ica". The amount needs
// white space before its currency and a digit after it, so a text that is only "PEN 50" is left
// alone.
QString stripTrailingAmount(const QString &value)
{
    static const QRegularExpression amount(QStringLiteral("(\\s+)(USD|COP|PEN|S/|\\$)\\s*\\d[\\d.,]*(?:\\s*)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Runs after the amount is gone, because until then the separator isn't at the end of the
    // text. It also applies when no amount was found, so "Lima -" becomes "Lima".
    static const QRegularExpression trailing(QStringLiteral("[.\\-\u2013\u2014\u00B7\u2022\u2219]+$"));
    const auto trimRight = [](QString s) {
        int end = s.size();
        while (end > 0 && s.at(end - 1).isSpace())
            --end;
        s.truncate(end);
        return s;
    };
    QString s = trimRight(value);
    const QRegularExpressionMatch m = amount.match(s);
    // The white space captured before the currency is part of the match and goes with it; the
    // second trim handles what stood before that.
    if (m.hasMatch())
        s = trimRight(s.remove(m.capturedStart(), m.capturedLength()));
    const QRegularExpressionMatch t = trailing.match(s);
    if (t.hasMatch())
        s = trimRight(s.remove(t.capturedStart(), t.capturedLength()));
    return s;
}

// Splits a place on its slashes, drops the blank pieces and joins the rest with middle dots, at
// most three on the first line. "A / B / C / D" gives "A · B · C" and then "D" below it, while
// "A//B" gives "A · B". A blank text gives an empty string.
QString fmtUbicacionTwoLines(const QString &text)
{
    QStringList parts;
    for (const QString &p : text.split(QLatin1Char('/'))) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            parts.append(t);
    }
    const QString sep = QStringLiteral(" \u00B7 ");
    if (parts.size() <= 2)
        return parts.join(sep);
    // Exactly three parts end there: no empty second line.
    if (parts.size() == 3)
        return parts.join(sep);
    return parts.mid(0, 3).join(sep) + QLatin1Char('\n') + parts.mid(3).join(sep);
}

// The detail takes the place's role whenever it isn't blank; the two are never joined. If both are
// blank the result is empty, and callers treat that as an unknown place.
QString fleteUbicacionSoloLugar(const std::optional<QString> &lugar, const std::optional<QString> &detalle)
{
    const QString d = trimmed(detalle);
    return d.isEmpty() ? trimmed(lugar) : d;
}

// Origin comes first and destination second. A null rate gives two empty strings, so callers can
// skip their own check.
std::pair<QString, QString> buildOrigenDestinoForFlete(const Flete *flete)
{
    if (!flete)
        return {};
    return {fmtUbicacionTwoLines(fleteUbicacionSoloLugar(flete->origenLugar, flete->lugarOrigenDetalle)),
            fmtUbicacionTwoLines(fleteUbicacionSoloLugar(flete->destinoLugar, flete->lugarDestinoDetalle))};
}

// Flattens a place to a single line for the virtual document, so the line break that
// fmtUbicacionTwoLines may put in becomes a space. A blank text turns into no value at all, not an
// empty string. The cut at 200 counts QString's UTF-16 units and comes after the white space is
// collapsed, so runs of spaces don't use up the limit.
std::optional<QString> lugarParaDocumentoVirtual(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString s = text;
    s.replace(breaks, QStringLiteral(" "));
    s.replace(spaces, QStringLiteral(" "));
    s = s.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    if (s.size() > 200)
        s.truncate(200);
    return s;
}

// Each slash becomes a spaced middle dot, with or without spaces around it: "A / B" and "A/B" both
// give "A · B". The last pass collapses the double spaces that a form such as "A /B" leaves.
QString prettyFleteLabel(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString s = text;
    s.replace(QStringLiteral(" / "), QStringLiteral(" \u00B7 "));
    s.replace(QStringLiteral("/"), QStringLiteral(" \u00B7 "));
    s.replace(spaces, QStringLiteral(" "));
    return s.trimmed();
}

// With both ends known the label is "origin → destination"; with one, it is that place alone,
// without an arrow. Only when neither is known does it fall back on the rate's own display name,
// so the combo row still has something to show.
QString fleteLabelRuta(const Flete &flete)
{
    const QString origen = fleteUbicacionSoloLugar(flete.origenLugar, flete.lugarOrigenDetalle);
    const QString destino = fleteUbicacionSoloLugar(flete.destinoLugar, flete.lugarDestinoDetalle);
    if (!origen.isEmpty() && !destino.isEmpty())
        return origen + QStringLiteral(" \u2192 ") + destino;
    if (origen.isEmpty() && destino.isEmpty())
        return flete.displayName();
    return origen.isEmpty() ? destino : origen;
}

// A blank currency is shown as PEN. The card and the combo rows take their amounts from here, so
// they agree on that default.
QString fleteMontoText(const Flete &flete)
{
    const QString moneda = flete.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : flete.moneda.trimmed();
    return formatAppCurrency(flete.montoBase, moneda);
}

QString fleteLabelCorto(const Flete &flete)
{
    return fleteLabelRuta(flete) + QStringLiteral(" \u00B7 ") + fleteMontoText(flete);
}

// The client's rates in the order of the list, with one entry for each rate id. A later entry with
// a known id replaces the earlier one but keeps its position: ids 5, 7 and 5 again give the second
// 5, then 7. Without a client the list is empty.
QList<Flete> fletesDelCliente(const QList<Flete> &activos, std::optional<qint64> idCliente)
{
    QList<Flete> out;
    if (!idCliente)
        return out;
    QHash<qint64, int> at;
    for (const Flete &f : activos) {
        if (f.idCliente != idCliente)
            continue;
        const auto it = at.constFind(f.idFlete);
        if (it != at.constEnd()) {
            out[*it] = f;
            continue;
        }
        // The size is read before the append, so the stored index is the one the new entry is
        // about to take.
        at.insert(f.idFlete, int(out.size()));
        out.append(f);
    }
    return out;
}

// Gives a rate only when exactly one entry belongs to the client. With none or several there is no
// value, and the choice is left to the user. onClienteChanged uses this to preselect the rate.
std::optional<qint64> fleteUnicoDelCliente(const QList<Flete> &activos, qint64 idCliente)
{
    std::optional<qint64> unico;
    int count = 0;
    for (const Flete &f : activos) {
        if (f.idCliente == idCliente) {
            ++count;
            unico = f.idFlete;
        }
    }
    // unico holds the last match seen, so it means something only together with a count of 1.
    return count == 1 ? unico : std::nullopt;
}

std::optional<Flete> findFleteById(const QList<Flete> &fletes, std::optional<qint64> id)
{
    if (!id)
        return std::nullopt;
    for (const Flete &f : fletes)
        if (f.idFlete == *id)
            return f;
    return std::nullopt;
}

// Whole numbers print without decimals, with a tolerance of 1e-9 for binary rounding. Others are
// rounded to four decimals and lose their trailing zeros: 2.5 goes through "2.5000" to "2.5", and
// 1.23456 gives "1.2346". The pattern takes the point along with the zeros, so 3.00001 ends as "3"
// and not "3.".
QString fmtMaterialCantidadGuia(double value)
{
    const double whole = std::round(value);
    if (std::abs(value - whole) < 1e-9)
        return QString::number(whole, 'f', 0);
    static const QRegularExpression zeros(QStringLiteral("\\.?0+$"));
    QString s = QString::number(value, 'f', 4);
    s.remove(zeros);
    return s;
}

QString clienteItemLabel(const Cliente &cliente)
{
    return cliente.rucCliente + QStringLiteral(" - ") + cliente.displayShortName();
}

// No id gives a dash. An id that isn't in the list still shows as "ID 12", so a driver who is no
// longer among the active ones doesn't look unassigned. A driver with a blank name is shown by the
// DNI.
QString conductorLabel(const QList<Conductor> &conductores, std::optional<qint64> id)
{
    if (!id)
        return QStringLiteral("\u2014");
    for (const Conductor &c : conductores) {
        if (c.idConductor != *id)
            continue;
        return c.nombreConductor.trimmed().isEmpty() ? c.dniConductor : c.nombreConductor;
    }
    return QStringLiteral("ID ") + QString::number(*id);
}

// Follows the same three cases as conductorLabel: a dash for no id, "ID 12" for one that isn't
// listed, and otherwise the plate, followed by the name when there is one.
QString vehiculoLabel(const QList<Vehiculo> &vehiculos, std::optional<qint64> id)
{
    if (!id)
        return QStringLiteral("\u2014");
    for (const Vehiculo &v : vehiculos) {
        if (v.idVehiculo != *id)
            continue;
        const QString nombre = trimmed(v.nombreVehiculo);
        return nombre.isEmpty() ? v.placa : v.placa + QStringLiteral(" - ") + nombre;
    }
    return QStringLiteral("ID ") + QString::number(*id);
}

} // namespace servicio_general

// Shared views.

KorvanLabeledField *servicioMetaField(const QString &label, const QString &icon, const QString &value,
                                      bool placeholder, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    // The value may be a rate label that ends in its amount; here only the part before it is
    // shown.
    edit->setText(servicio_general::stripTrailingAmount(value));
    // Setting a text leaves the cursor at its end, which would scroll a long value and hide its
    // beginning.
    edit->setCursorPosition(0);
    edit->setMinimumHeight(52);
    KorvanLabeledField *field = decorated(edit, label, icon);
    // The decoration is made without a parent. If none is given here either, the caller has to
    // place the field in a layout or delete it.
    if (parent)
        field->setParent(parent);
    followKorvanTheme(edit, [edit, placeholder] {
        KorvanTheme::moduleCompactFieldValueStyle(edit, placeholder).applyTo(edit);
    });
    return field;
}

QWidget *servicioInfoDetailRow(const QString &icon, const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("servicioInfoDetailRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto *iconView = new ThemedIconView(icon, 18, [](const QWidget *w) { return KorvanTheme::of(w).scheme.onSurfaceVariant; },
                                        row);
    h->addWidget(iconView, 0, Qt::AlignTop);
    auto *texts = new QWidget(row);
    QVBoxLayout *v = column(texts, 2);
    auto *labelView = new QLabel(label, texts);
    labelView->setObjectName(QStringLiteral("detailLabel"));
    // The row recognises a material by its label, ignoring case and outer spaces, and shows its
    // value in capitals. Renaming that label at a call site would silently turn this off.
    const bool material = label.trimmed().toLower() == QLatin1String("material");
    auto *valueView = new QLabel(material ? value.toUpper() : value, texts);
    valueView->setObjectName(QStringLiteral("detailValue"));
    valueView->setWordWrap(true);
    // Values come from records and documents, so they are shown literally; with automatic
    // detection a text that resembles markup would be rendered as rich text.
    valueView->setTextFormat(Qt::PlainText);
    valueView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(labelView);
    v->addWidget(valueView);
    h->addWidget(texts, 1);
    followKorvanTheme(row, [labelView, valueView] {
        KorvanTheme::moduleCompactFieldLabelStyle(labelView).applyTo(labelView);
        KorvanTheme::moduleCompactFieldValueStyle(valueView).withWeight(700).applyTo(valueView);
    });
    return row;
}

// Stacks the rate with its type, then origin and destination, which are always there and show a
// dash when empty. The load description and the material add a row, with its own divider, only
// when they aren't blank. The body starts without a parent and is handed to the glass card that
// wraps it.
QWidget *servicioFleteResumenCard(const Flete &flete, const QString &origen, const QString &destino,
                                  const QString &descripcionCarga, const QString &materialDescripcion, QWidget *parent)
{
    auto *body = new QWidget;
    QVBoxLayout *v = column(body, 10);
    auto *top = new QWidget(body);
    auto *h = new QHBoxLayout(top);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new ThemedIconView(QStringLiteral("payments_outlined"), 20,
                                    [](const QWidget *w) { return KorvanTheme::brandIconColor(w); }, top));
    auto *tarifa = new QLabel(QStringLiteral("Tarifa"), top);
    h->addWidget(tarifa, 1);
    auto *amounts = new QWidget(top);
    QVBoxLayout *av = column(amounts, 2);
    auto *monto = new QLabel(servicio_general::fleteMontoText(flete), amounts);
    monto->setObjectName(QStringLiteral("fleteMonto"));
    monto->setAlignment(Qt::AlignRight);
    auto *tipo = new QLabel(flete.tipoTarifaDisplay(), amounts);
    tipo->setObjectName(QStringLiteral("fleteTipoTarifa"));
    tipo->setAlignment(Qt::AlignRight);
    av->addWidget(monto);
    av->addWidget(tipo);
    h->addWidget(amounts);
    v->addWidget(top);
    v->addWidget(dividerLine(body));
    const QString dash = QStringLiteral("\u2014");
    v->addWidget(servicioInfoDetailRow(QStringLiteral("south_west"), QStringLiteral("Origen"),
                                       origen.isEmpty() ? dash : origen, body));
    v->addWidget(dividerLine(body));
    v->addWidget(servicioInfoDetailRow(QStringLiteral("north_east"), QStringLiteral("Destino"),
                                       destino.isEmpty() ? dash : destino, body));
    if (!descripcionCarga.trimmed().isEmpty()) {
        v->addWidget(dividerLine(body));
        v->addWidget(servicioInfoDetailRow(QStringLiteral("description_outlined"), QStringLiteral("Descripción de carga"),
                                           descripcionCarga.trimmed(), body));
    }
    if (!materialDescripcion.trimmed().isEmpty()) {
        v->addWidget(dividerLine(body));
        v->addWidget(servicioInfoDetailRow(QStringLiteral("inventory_2_outlined"), QStringLiteral("Material"),
                                           materialDescripcion.trimmed(), body));
    }
    followKorvanTheme(top, [tarifa, monto, tipo] {
        KorvanTheme::cardMetaStyle(tarifa).applyTo(tarifa);
        KorvanTheme::cardTitleStyle(monto).withWeight(900).applyTo(monto);
        KorvanTheme::cardMetaStyle(tipo).withWeight(700).applyTo(tipo);
    });
    // The accent colour is read once, from the parent if there is one and otherwise from the body,
    // since the theme lookup is made through a widget.
    KorvanSurface *card = KorvanPanels::serviciosGlassCard(parent, body, QMargins(14, 14, 14, 14), 16, false,
                                                          KorvanTheme::of(parent ? parent : body).scheme.primary);
    card->setObjectName(QStringLiteral("servicioFleteResumenCard"));
    return card;
}

// The tab.

ServicioSheetGeneralTab::ServicioSheetGeneralTab(ServicioSheet &sheet, QWidget *parent)
    : QWidget(parent)
    , m_sheet(sheet)
{
    setObjectName(QStringLiteral("servicioTabOperacion"));
    auto *outer = column(this, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("servicioGeneralContent"));
    QVBoxLayout *v = column(content, 14);
    v->setContentsMargins(0, 4, 8, 16);
    // The order of these calls is the order on screen, and one step depends on another:
    // buildClienteFlete creates m_sel, and buildEjecucion places the ejecutora widgets that m_sel
    // holds. Swapping the two would use the selectors before they exist.
    v->addWidget(buildIdentificacion());
    v->addWidget(m_bloqueCliente = buildClienteFlete());
    v->addWidget(m_bloqueEjecucion = buildEjecucion());
    v->addWidget(m_bloqueMateriales = buildMateriales());
    v->addWidget(m_bloqueBolsas = buildBolsas());
    v->addWidget(m_bloquePeso = buildPesoTicket());
    v->addWidget(m_bloqueObservaciones = buildObservaciones());
    v->addWidget(m_footer = buildFooter());
    v->addStretch(1);
    scroll->setWidget(content);
    // The signal covers later changes only; the direct call to refresh fills the widgets for the
    // first time and decides which blocks are visible. It has to come after all the blocks are
    // built, because refresh touches them without null checks.
    connect(&m_sheet, &ServicioSheet::rebuilt, this, &ServicioSheetGeneralTab::refresh);
    refresh();
}

// Handlers in this tab go through here and not straight to the sheet. While refresh is writing
// into the widgets the call does nothing, so a signal raised by that writing can't start a rebuild
// from inside a refresh.
void ServicioSheetGeneralTab::rebuildSheet()
{
    if (!m_refreshing)
        m_sheet.rebuild();
}

QWidget *ServicioSheetGeneralTab::buildIdentificacion()
{
    auto *box = new QWidget(this);
    QVBoxLayout *outer = column(box, 6);
    auto *body = new QWidget;
    QVBoxLayout *v = column(body, 12);
    m_expediente = new QLineEdit(body);
    m_expediente->setObjectName(QStringLiteral("metaExpediente"));
    m_expediente->setReadOnly(true);
    m_expediente->setMinimumHeight(52);
    v->addWidget(decorated(m_expediente, QStringLiteral("Expediente"), QStringLiteral("tag")));

    // Makes one row with a guide's number and its date, for both the shipper and the carrier. The
    // created widgets are returned through the pointers so that refresh can reach them. The date
    // starts empty because the refresh at the end of the constructor sets it.
    const auto fila = [this, body](QLineEdit **numero, ServicioTextController &ctrl, const QString &icon,
                                   const QString &numeroLabel, const QString &fechaLabel,
                                   SheetNullableDateFormField **fecha, std::function<void(std::optional<QDate>)> pick) {
        auto *row = new QWidget(body);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        *numero = numeroGuiaEdit(ctrl, row);
        // textEdited fires only for what the user types. With textChanged, a text set from code
        // would ask for a rebuild too.
        connect(*numero, &QLineEdit::textEdited, this, [this] { rebuildSheet(); });
        h->addWidget(decorated(*numero, numeroLabel, icon), 1);
        *fecha = dateFieldNullable(fechaLabel, std::move(pick), std::nullopt, m_sheet.guardando(), true, false, row);
        h->addWidget(*fecha, 1);
        // Both halves take the row's common height: the date's box holds its calendar button.
        if (QToolButton *boton = (*fecha)->calendarButton())
            (*numero)->setMinimumHeight(std::max((*numero)->sizeHint().height(), boton->sizeHint().height()));
        return row;
    };
    v->addWidget(fila(&m_numeroRemitente, m_sheet.numeroGuiaRemisionCtrl(), QStringLiteral("description_outlined"),
                      QStringLiteral("N° guía remitente"), QStringLiteral("Fecha guía remitente"), &m_fechaRemitente,
                      [this](std::optional<QDate> d) {
                          m_sheet.applyFechaGuiaRemitente(d);
                          rebuildSheet();
                      }));
    // The row is kept because refresh shows or hides it as a whole, depending on whether the sheet
    // wants the carrier's guide identified.
    m_filaTransportista =
        fila(&m_numeroTransportista, m_sheet.numeroGuiaTransportistaCtrl(), QStringLiteral("local_shipping_outlined"),
             QStringLiteral("N° guía transportista"), QStringLiteral("Fecha guía transportista"),
             &m_fechaTransportista, [this](std::optional<QDate> d) {
                 m_sheet.setFechaGuiaTransportista(d);
                 rebuildSheet();
             });
    v->addWidget(m_filaTransportista);
    outer->addWidget(sheetSection(this, QStringLiteral("info_outline"), QStringLiteral("Identificación"), body));
    m_notaExpediente = new QLabel(QStringLiteral("El expediente se genera al guardar."), box);
    m_notaExpediente->setObjectName(QStringLiteral("notaExpediente"));
    outer->addWidget(m_notaExpediente);
    followKorvanTheme(m_notaExpediente, [this] {
        KorvanTheme::cardMetaStyle(m_notaExpediente).applyTo(m_notaExpediente);
    });
    return box;
}

// Creates the selectors for the whole tab, although only the client and rate widgets are placed
// here; the ejecutora ones wait for buildEjecucion. The "general_" prefix keeps object names apart
// from the copy in the shipper's guide tab. Pointing refreshing at this tab's flag puts the combos
// under the same guard as the other fields.
QWidget *ServicioSheetGeneralTab::buildClienteFlete()
{
    m_sel = new ServicioOperacionSelectores(m_sheet, QStringLiteral("general_"), this);
    m_sel->refreshing = &m_refreshing;
    auto *body = new QWidget;
    QVBoxLayout *v = column(body, 12);
    v->addWidget(m_sel->clienteField);
    v->addWidget(m_sel->fleteField);
    v->addWidget(m_sel->fleteCardHost);
    return sheetSection(this, QStringLiteral("route"), QStringLiteral("Cliente y flete"), body, &m_headerCliente);
}

QWidget *ServicioSheetGeneralTab::buildEjecucion()
{
    auto *body = new QWidget;
    QVBoxLayout *v = column(body, 12);
    v->addWidget(m_sel->ejecutoraField);
    v->addWidget(m_sel->logisticsHost);
    return sheetSection(this, QStringLiteral("local_shipping_outlined"), QStringLiteral("Ejecución y transporte"), body);
}

QWidget *ServicioSheetGeneralTab::buildMateriales()
{
    auto *body = new QWidget;
    QVBoxLayout *v = column(body, 12);
    // Left empty here: refreshMateriales fills this column with the quantity and weight read from
    // the shipper's guide, and hides it when there are none.
    m_materialesDetalle = new QWidget(body);
    column(m_materialesDetalle, 10);
    v->addWidget(m_materialesDetalle);
    MaterialDescripcionCatalogoOverlayField::Options o;
    o.labelText = QStringLiteral("Material");
    o.hintText = QStringLiteral("Ej. Mineral, palmas a granel… (opcional)");
    o.maxLines = 4;
    m_material = new MaterialDescripcionConCatalogoField(m_sheet.servicios(), o, m_sheet.descripcionCargaCtrl().text(),
                                                         body);
    m_material->setObjectName(QStringLiteral("general_material"));
    // The field and the sheet's controller are tied in both directions. The field takes the
    // controller's text when it is built, since the signal reports only later changes.
    connect(m_material, &MaterialDescripcionConCatalogoField::changed, this,
            [this] { m_sheet.descripcionCargaCtrl().setText(m_material->text()); });
    // The comparison ends the round trip. Typing sets the controller, whose signal comes back here
    // with the text the field already has, and nothing is written. Without it, each keystroke
    // would set the field's text again while the user is typing in it.
    connect(&m_sheet.descripcionCargaCtrl(), &ServicioTextController::textChanged, this, [this](const QString &t) {
        if (m_material->text() != t)
            m_material->setText(t);
    });
    v->addWidget(m_material);
    return sheetSection(this, QStringLiteral("local_shipping_outlined"), QStringLiteral("Materiales transportados"), body);
}

QWidget *ServicioSheetGeneralTab::buildBolsas()
{
    auto *body = new QWidget;
    QVBoxLayout *v = column(body, 12);
    QLineEdit *bolsas = decimalEdit(m_sheet.cantidadBolsasCtrl(), body);
    bolsas->setObjectName(QStringLiteral("general_cantidad_bolsas"));
    // The typed count is rebuilt into the sheet at once, so whatever depends on it is brought up
    // to date on each keystroke.
    connect(bolsas, &QLineEdit::textEdited, this, [this] { rebuildSheet(); });
    v->addWidget(decorated(bolsas, QStringLiteral("Cantidad de bolsas")));
    return sheetSection(this, QStringLiteral("inventory_2_outlined"), QStringLiteral("Ticket por bolsa"), body);
}

QWidget *ServicioSheetGeneralTab::buildPesoTicket()
{
    auto *body = new QWidget;
    QVBoxLayout *v = column(body, 12);
    auto *fila1 = new QWidget(body);
    auto *h1 = new QHBoxLayout(fila1);
    h1->setContentsMargins(0, 0, 0, 0);
    h1->setSpacing(12);
    m_numeroTicket = numeroGuiaEdit(m_sheet.numeroTicketCtrl(), fila1);
    m_numeroTicket->setObjectName(QStringLiteral("general_numero_ticket"));
    connect(m_numeroTicket, &QLineEdit::textEdited, this, [this] { rebuildSheet(); });
    h1->addWidget(decorated(m_numeroTicket, QStringLiteral("N° ticket"), QStringLiteral("receipt_long_outlined")), 1);
    // Unlike the guide dates, this one gets its value when it is built; refresh updates it only
    // while the weight block is visible.
    m_fechaTicket = dateFieldNullable(
        QStringLiteral("Fecha ticket"),
        [this](std::optional<QDate> d) {
            m_sheet.setFechaTicket(d);
            rebuildSheet();
        },
        m_sheet.fechaTicket(), m_sheet.guardando(), true, false, fila1);
    h1->addWidget(m_fechaTicket, 1);
    v->addWidget(fila1);
    auto *fila2 = new QWidget(body);
    auto *h2 = new QHBoxLayout(fila2);
    h2->setContentsMargins(0, 0, 0, 0);
    h2->setSpacing(12);
    // The order here is the order on screen and also the order of m_pesoEdits: net, gross, tare.
    // The edits have no rebuild handler of their own, unlike the ticket number above.
    const std::pair<ServicioTextController *, const char *> pesos[] = {
        {&m_sheet.pesoTicketCtrl(), "Peso neto"}, {&m_sheet.pesoBrutoCtrl(), "Bruto"}, {&m_sheet.pesoTaraCtrl(), "Tara"}};
    // The sheet drives the trio from each controller's `edited`.
    for (const auto &[ctrl, label] : pesos) {
        QLineEdit *edit = decimalEdit(*ctrl, fila2);
        m_pesoEdits.append(edit);
        h2->addWidget(decorated(edit, QString::fromUtf8(label)), 1);
    }
    v->addWidget(fila2);
    return sheetSection(this, QStringLiteral("scale_outlined"), QStringLiteral("Peso del ticket"), body);
}

QWidget *ServicioSheetGeneralTab::buildObservaciones()
{
    auto *body = new QWidget;
    QVBoxLayout *v = column(body, 0);
    m_observaciones = new QPlainTextEdit(body);
    m_observaciones->setObjectName(QStringLiteral("general_observaciones"));
    m_observaciones->setPlaceholderText(QStringLiteral("Escribe notas o detalles adicionales (opcional)…"));
    m_observaciones->setPlainText(m_sheet.observacionesCtrl().text());
    // The heights follow the font, between three and six lines plus 16 pixels. With a line spacing
    // of 15 the box goes from 61 to 106 pixels, and longer notes scroll inside it.
    const int line = m_observaciones->fontMetrics().lineSpacing();
    m_observaciones->setMinimumHeight(line * 3 + 16);
    m_observaciones->setMaximumHeight(line * 6 + 16);
    connect(m_observaciones, &QPlainTextEdit::textChanged, this,
            [this] { m_sheet.observacionesCtrl().setText(m_observaciones->toPlainText()); });
    // Writing back only a different text matters more here than in a line edit: setPlainText moves
    // the cursor to the start and clears the undo history, so an echo of each keystroke would make
    // typing impossible.
    connect(&m_sheet.observacionesCtrl(), &ServicioTextController::textChanged, this, [this](const QString &t) {
        if (m_observaciones->toPlainText() != t)
            m_observaciones->setPlainText(t);
    });
    v->addWidget(m_observaciones);
    return sheetSection(this, QStringLiteral("notes"), QStringLiteral("Observaciones"), body);
}

// Creates the three buttons but doesn't place them: refreshFooter does that, since the arrangement
// depends on the width. They are children of the box from the start, which keeps them alive while
// they are moved between layouts.
QWidget *ServicioSheetGeneralTab::buildFooter()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("operacionFooter"));
    m_footerLayout = column(box, 10);
    m_guardar = new QPushButton(QStringLiteral("Guardar cambios"), box);
    m_guardar->setObjectName(QStringLiteral("operacionGuardar"));
    applyServiciosPrimaryPill(m_guardar);
    m_guardar->setMinimumHeight(56);
    m_guardar->setIconSize(QSize(18, 18));
    // The save, like the other two actions, is a task that outlives the click handler;
    // startDetached lets it run without anyone waiting for it.
    connect(m_guardar, &QPushButton::clicked, this, [this] { startDetached(m_sheet.saveGeneral(), kGeneralTag); });
    m_papelera = new QPushButton(box);
    m_papelera->setObjectName(QStringLiteral("operacionPapelera"));
    m_papelera->setToolTip(QStringLiteral("Enviar a papelera"));
    applyUploaderButtonStyle(m_papelera);
    connect(m_papelera, &QPushButton::clicked, this, [this] { startDetached(m_sheet.enviarServicioAPapelera(), kGeneralTag); });
    m_confirmar = new QPushButton(QStringLiteral("Confirmar"), box);
    m_confirmar->setObjectName(QStringLiteral("operacionConfirmar"));
    m_confirmar->setToolTip(QStringLiteral("Confirmar servicio completo"));
    applyUploaderButtonStyle(m_confirmar);
    connect(m_confirmar, &QPushButton::clicked, this,
            [this] { startDetached(m_sheet.confirmarServicioCompleto(), kGeneralTag); });
    followKorvanTheme(box, [this] {
        const KorvanColorScheme &s = KorvanTheme::of(m_guardar).scheme;
        m_guardar->setIcon(MaterialIcons::icon(QStringLiteral("save_outlined"), s.onPrimary));
        m_papelera->setIcon(MaterialIcons::icon(QStringLiteral("delete_outline"), s.error));
        // The green is fixed and doesn't come from the colour scheme, unlike the other two icons.
        m_confirmar->setIcon(MaterialIcons::icon(QStringLiteral("check_circle_outline"), korvan_color::argb(0xFF22C55E)));
        const bool dark = KorvanTheme::of(m_papelera).dark;
        // Four tints of the error colour: the border at rest, the border when hovered, focused or
        // pressed, the disabled border, and the fill behind an active button. The first two are
        // more opaque in the dark theme, 0.7 against 0.5 and 0.85 against 0.7.
        QColor rest = s.error, hover = s.error, off = s.error, overlay = s.error;
        rest.setAlphaF(dark ? 0.7 : 0.5);
        hover.setAlphaF(dark ? 0.85 : 0.7);
        off.setAlphaF(0.28);
        overlay.setAlphaF(0.1);
        m_papelera->setStyleSheet(
            m_papelera->styleSheet()
            + QStringLiteral("QPushButton { border: 1.4px solid %1; } QPushButton:hover, QPushButton:focus, "
                             "QPushButton:pressed { border: 1.8px solid %2; background: %3; } "
                             "QPushButton:disabled { border: 1.4px solid %4; }")
                  .arg(korvan_color::cssColor(rest), korvan_color::cssColor(hover), korvan_color::cssColor(overlay),
                       korvan_color::cssColor(off)));
    });
    return box;
}

void ServicioSheetGeneralTab::refresh()
{
    // Stays set until the last line, so that handlers fired by the writes below don't ask for a
    // rebuild. An early return added in between would leave the flag on, and later edits in this
    // tab would no longer rebuild the sheet.
    m_refreshing = true;
    const bool guardando = m_sheet.guardando();

    // The code is blank until the first save. Until then the field shows a notice styled as a
    // placeholder, and the note under the section is visible.
    const QString codigo = m_sheet.codigoCtrl().text().trimmed();
    m_expediente->setText(codigo.isEmpty() ? QStringLiteral("Se asigna al guardar") : codigo);
    m_expediente->setCursorPosition(0);
    KorvanTheme::moduleCompactFieldValueStyle(m_expediente, codigo.isEmpty()).applyTo(m_expediente);
    m_notaExpediente->setVisible(codigo.isEmpty());
    for (QLineEdit *e : {m_numeroRemitente, m_numeroTransportista})
        e->setReadOnly(guardando);
    m_fechaRemitente->setValue(m_sheet.fechaGuiaRemision());
    m_fechaRemitente->setFieldEnabled(!guardando);
    m_fechaTransportista->setValue(m_sheet.fechaGuiaTransportista());
    m_fechaTransportista->setFieldEnabled(!guardando);
    m_filaTransportista->setVisible(m_sheet.mostrarIdentificacionGuiaTransportista());

    const bool bloques = m_sheet.operacionMuestraBloquesOperacion();
    m_bloqueCliente->setVisible(bloques);
    m_bloqueEjecucion->setVisible(bloques);
    m_bloqueMateriales->setVisible(bloques);
    // Hidden blocks aren't refreshed and keep their old contents. That is harmless because the
    // refresh that shows them again also fills them.
    if (bloques) {
        m_headerCliente->titleLabel()->setText(m_sheet.remitenteEsperaGuiaDocumento()
                                                   ? QStringLiteral("Fecha, cliente y flete")
                                                   : QStringLiteral("Cliente y flete"));
        m_sel->refreshClienteFlete();
        m_sel->refreshEjecucion();
        refreshMateriales();
    }

    m_bloqueBolsas->setVisible(m_sheet.servicioTicketRequiereCantidadBolsas());
    const bool ticket = m_sheet.ticketRegistrado();
    m_bloquePeso->setVisible(ticket && m_sheet.servicioTicketRequierePesajeBal());
    // isVisibleTo asks whether the block would be shown if this tab were. isVisible would be false
    // while another tab is in front, and the ticket fields would then miss their update.
    if (m_bloquePeso->isVisibleTo(this)) {
        // The sheet's own service comes first and the ticket's is used only when there is none;
        // with neither, the pointer is null and the ticket counts as not registered.
        const Servicio *s = m_sheet.servicio() ? &*m_sheet.servicio()
                                               : (m_sheet.ticketServicio() ? &*m_sheet.ticketServicio() : nullptr);
        const bool registrado = s && s->numeroTicketPeso && !s->numeroTicketPeso->trimmed().isEmpty();
        // A ticket number already stored in the service can't be typed over here. One that is only
        // typed and not yet stored stays editable, except while a save is running.
        m_numeroTicket->setReadOnly(registrado || guardando);
        m_fechaTicket->setValue(m_sheet.fechaTicket());
        m_fechaTicket->setFieldEnabled(!guardando);
    }
    m_bloqueObservaciones->setVisible(ticket);
    // The three footer actions work on a stored service, so the footer appears only once the sheet
    // has an id, and its layout is skipped until then.
    m_footer->setVisible(m_sheet.idServicio().has_value());
    if (m_sheet.idServicio())
        refreshFooter();
    m_refreshing = false;
}

// Creates the combos, their decorated fields and the two card hosts under the given parent, but
// leaves placing them to the owner, which adds the fields and hosts to its own sections. The
// prefix goes into the object names, so two sets can exist in one sheet and still be told apart.
ServicioOperacionSelectores::ServicioOperacionSelectores(ServicioSheet &sheet, const QString &prefijo, QWidget *parent)
    : QObject(parent)
    , m_sheet(sheet)
{
    clienteCombo = new QComboBox(parent);
    clienteCombo->setObjectName(prefijo + QStringLiteral("cliente"));
    clienteField = moduleMasterSheetDropdownDecoration(clienteCombo, QStringLiteral("Cliente"),
                                                       QStringLiteral("business_outlined"));
    connect(clienteCombo, &QComboBox::currentIndexChanged, this, [this] {
        // The sheet is told first and rebuilt second, so the refresh that follows already sees the
        // new client and the rate chosen with it.
        m_sheet.onClienteChanged(comboId(clienteCombo));
        rebuildSheet();
    });
    fleteCombo = new QComboBox(parent);
    fleteCombo->setObjectName(prefijo + QStringLiteral("flete"));
    fleteField = moduleMasterSheetDropdownDecoration(fleteCombo, QStringLiteral("Flete *"), QStringLiteral("route"));
    connect(fleteCombo, &QComboBox::currentIndexChanged, this, [this] {
        m_sheet.setIdFlete(comboId(fleteCombo));
        rebuildSheet();
    });
    // Rates show the route and the amount side by side; the ejecutora combo below uses the stacked
    // form. Each delegate is a child of its combo, so it lives as long as the rows it paints.
    fleteCombo->setItemDelegate(new DosPartesDelegate(false, fleteCombo));
    // Empty hosts for cards that come and go. The owner lays out the host once, and the refresh
    // methods replace only what is inside it.
    fleteCardHost = new QWidget(parent);
    column(fleteCardHost, 0);
    ejecutoraCombo = new QComboBox(parent);
    ejecutoraCombo->setObjectName(prefijo + QStringLiteral("ejecutora"));
    ejecutoraField = moduleMasterSheetDropdownDecoration(ejecutoraCombo, QStringLiteral("Ejecutora *"),
                                                         QStringLiteral("business_outlined"));
    connect(ejecutoraCombo, &QComboBox::currentIndexChanged, this, [this] {
        m_sheet.onEjecutoraChanged(comboId(ejecutoraCombo));
        rebuildSheet();
    });
    ejecutoraCombo->setItemDelegate(new DosPartesDelegate(true, ejecutoraCombo));
    logisticsHost = new QWidget(parent);
    column(logisticsHost, 0);
}

// The flag belongs to the owner and is reached by pointer. Without a pointer the call always goes
// through; with one, it is dropped while the owner is refreshing.
void ServicioOperacionSelectores::rebuildSheet()
{
    if (!refreshing || !*refreshing)
        m_sheet.rebuild();
}

// Brings the client combo, the rate combo and the rate card in line with the sheet, in that order,
// since the rates depend on the client. The "Requerido" mark appears only when the sheet asks for
// required fields to be shown and the id is missing.
void ServicioOperacionSelectores::refreshClienteFlete()
{
    const bool requeridos = m_sheet.mostrarRequeridosOperacion();
    QList<std::pair<QString, qint64>> clientes;
    for (const Cliente &c : m_sheet.deps().clientesActivos())
        clientes.append({servicio_general::clienteItemLabel(c), c.idCliente});
    fillCombo(clienteCombo, clientes, m_sheet.idCliente());
    clienteField->setErrorText(requeridos && !m_sheet.idCliente() ? QStringLiteral("Requerido") : QString());

    const QList<Flete> delCliente = servicio_general::fletesDelCliente(m_sheet.fletesActivos(), m_sheet.idCliente());
    QList<std::pair<QString, qint64>> fletes;
    // The row's plain text joins route and amount for places that show the display text. The two
    // roles set below hold the same parts separately for the drop-down's delegate.
    for (const Flete &f : delCliente)
        fletes.append({servicio_general::prettyFleteLabel(servicio_general::fleteLabelRuta(f)) + QStringLiteral("  ·  ")
                           + servicio_general::fleteMontoText(f),
                       f.idFlete});
    fillCombo(fleteCombo, fletes, m_sheet.idFlete());
    // Rates and rows are matched by position, so this relies on fillCombo keeping the list's order
    // and adding no row ahead of it. The second bound guards against a combo with fewer rows than
    // rates.
    for (int i = 0; i < delCliente.size() && i < fleteCombo->count(); ++i) {
        fleteCombo->setItemData(i, servicio_general::prettyFleteLabel(servicio_general::fleteLabelRuta(delCliente.at(i))),
                                kRolPrincipal);
        fleteCombo->setItemData(i, servicio_general::fleteMontoText(delCliente.at(i)), kRolSecundario);
    }
    // Without a client there are no rates to offer, so the combo is disabled and not merely empty.
    fleteCombo->setEnabled(m_sheet.idCliente().has_value());
    fleteField->setErrorText(requeridos && !m_sheet.idFlete() ? QStringLiteral("Requerido") : QString());

    // The search covers the chosen client's rates only. A rate id that belongs to another client,
    // or is no longer active, finds nothing, and the card is hidden.
    const std::optional<Flete> elegido = servicio_general::findFleteById(delCliente, m_sheet.idFlete());
    // The key joins the values the card is drawn from; while it stays the same, the card is kept
    // and not rebuilt on every refresh. Anything new shown on the card has to be added to it, or a
    // change in that value alone would not be drawn.
    QString key;
    if (elegido)
        key = QString::number(elegido->idFlete) + elegido->moneda + elegido->montoBase.toString()
              + servicio_general::fleteLabelRuta(*elegido) + elegido->tipoTarifa;
    // Set before the early return, because with no rate chosen the key is empty and may equal the
    // stored one; the empty host must be hidden in that case too.
    fleteCardHost->setVisible(elegido.has_value());
    if (key == m_fleteCardKey)
        return;
    m_fleteCardKey = key;
    // Deleting a layout item doesn't delete its widget, so the old card is deleted first and its
    // item after it.
    while (QLayoutItem *item = fleteCardHost->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (elegido) {
        const auto [origen, destino] = servicio_general::buildOrigenDestinoForFlete(&*elegido);
        fleteCardHost->layout()->addWidget(servicioFleteResumenCard(*elegido, origen, destino, {}, {}, fleteCardHost));
    }
}

// Does for the ejecutora what refreshClienteFlete does for the rate: fills the combo, sets its
// required mark and redraws a card when its key changes. The card shows the driver and vehicles in
// the form, not those of the ejecutora's record.
void ServicioOperacionSelectores::refreshEjecucion()
{
    const QList<Ejecutora> activas = m_sheet.deps().ejecutorasActivas();
    QList<std::pair<QString, qint64>> ejecutoras;
    for (const Ejecutora &e : activas)
        ejecutoras.append({e.displayName(), e.idEjecutora});
    fillCombo(ejecutoraCombo, ejecutoras, m_sheet.form().idEjecutora());
    for (int i = 0; i < activas.size() && i < ejecutoraCombo->count(); ++i) {
        ejecutoraCombo->setItemData(i, activas.at(i).displayName(), kRolPrincipal);
        ejecutoraCombo->setItemData(i, activas.at(i).displayResponsable(), kRolSecundario);
    }
    ejecutoraField->setErrorText(m_sheet.mostrarRequeridosOperacion() && !m_sheet.form().idEjecutora()
                                       ? QStringLiteral("Requerido")
                                       : QString());

    const QList<Conductor> conductores = m_sheet.deps().conductoresActivos();
    const QList<Vehiculo> vehiculos = m_sheet.deps().vehiculosActivos();
    const QString conductor = servicio_general::conductorLabel(conductores, m_sheet.form().idConductor());
    const QString principal = servicio_general::vehiculoLabel(vehiculos, m_sheet.form().idVehiculo());
    // No secondary vehicle means no value here, not the dash that vehiculoLabel would give,
    // because the card leaves that row out altogether.
    const std::optional<QString> secundario =
        m_sheet.form().idVehiculoSecundario()
            ? std::optional(servicio_general::vehiculoLabel(vehiculos, m_sheet.form().idVehiculoSecundario()))
            : std::nullopt;
    // With an ejecutora the key holds the three labels, for example "ID 4|ABC-123|-" when there is
    // no secondary vehicle. It is built from labels and not ids, so a name that arrives later
    // changes the key and redraws the card. Without an ejecutora it is empty.
    const QString key = m_sheet.form().idEjecutora() ? conductor + QLatin1Char('|') + principal + QLatin1Char('|')
                                                    + secundario.value_or(QStringLiteral("-"))
                                              : QString();
    logisticsHost->setVisible(m_sheet.form().idEjecutora().has_value());
    if (key == m_logisticsKey)
        return;
    m_logisticsKey = key;
    while (QLayoutItem *item = logisticsHost->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Comes after the clearing loop, so that removing the ejecutora also removes its card.
    if (!m_sheet.form().idEjecutora())
        return;
    auto *body = new QWidget;
    QVBoxLayout *v = column(body, 10);
    v->addWidget(servicioInfoDetailRow(QStringLiteral("person_outline"), QStringLiteral("Conductor"), conductor, body));
    v->addWidget(dividerLine(body));
    v->addWidget(servicioInfoDetailRow(QStringLiteral("local_shipping_outlined"), QStringLiteral("Vehículo principal"),
                                       principal, body));
    if (secundario) {
        v->addWidget(dividerLine(body));
        v->addWidget(servicioInfoDetailRow(QStringLiteral("add_road"), QStringLiteral("Vehículo secundario"),
                                           *secundario, body));
    }
    KorvanSurface *card = KorvanPanels::serviciosGlassCard(logisticsHost, body, QMargins(14, 14, 14, 14), 16, false,
                                                          KorvanTheme::of(logisticsHost).scheme.primary);
    card->setObjectName(QStringLiteral("servicioLogisticsCard"));
    logisticsHost->layout()->addWidget(card);
}

// Shows the quantity and gross weight extracted from the shipper's guide, which the user can't
// edit here. Without extracted data both texts are empty and the detail area is hidden.
void ServicioSheetGeneralTab::refreshMateriales()
{
    const std::optional<GuiaExtracted> &g = m_sheet.remitenteExtraido();
    QString cantidad, peso;
    if (g) {
        // Joins whichever of number and unit exist: 30.0 with " TNE " gives "30 TNE", and a number
        // without a unit stands alone. The unit is trimmed, and a blank one is left out so that no
        // trailing space remains.
        const auto join = [](const std::optional<double> &n, const std::optional<QString> &u) {
            QStringList parts;
            if (n)
                parts.append(servicio_general::fmtMaterialCantidadGuia(*n));
            if (u && !u->trimmed().isEmpty())
                parts.append(u->trimmed());
            return parts.join(QLatin1Char(' '));
        };
        if (g->materialCantidad || (g->materialUnidad && !g->materialUnidad->trimmed().isEmpty()))
            cantidad = join(g->materialCantidad, g->materialUnidad);
        if (g->pesoBrutoTotal || (g->pesoBrutoUnidad && !g->pesoBrutoUnidad->trimmed().isEmpty()))
            peso = join(g->pesoBrutoTotal, g->pesoBrutoUnidad);
    }
    // The key holds at least the bar, so it differs from an empty stored key even when there is
    // nothing to show. The first pass therefore gets past the return and reaches the setVisible
    // that hides the empty area.
    const QString key = cantidad + QLatin1Char('|') + peso;
    if (key == m_materialesKey)
        return;
    m_materialesKey = key;
    QLayout *l = m_materialesDetalle->layout();
    while (QLayoutItem *item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!cantidad.isEmpty())
        l->addWidget(servicioInfoDetailRow(QStringLiteral("functions"), QStringLiteral("Cantidad o volumen"), cantidad,
                                           m_materialesDetalle));
    if (!peso.trimmed().isEmpty()) {
        // The divider stands between the two rows, so it is needed only when the quantity row is
        // there.
        if (!cantidad.isEmpty())
            l->addWidget(dividerLine(m_materialesDetalle));
        l->addWidget(servicioInfoDetailRow(QStringLiteral("scale_outlined"), QStringLiteral("Peso bruto total"), peso,
                                           m_materialesDetalle));
    }
    m_materialesDetalle->setVisible(l->count() > 0);
}

// Updates the buttons on every refresh, but lays them out again only when the phone layout
// switches on or off.
void ServicioSheetGeneralTab::refreshFooter()
{
    const bool guardando = m_sheet.guardando();
    const bool phone = KorvanTheme::moduleMasterSheetIsPhoneLayout(this);
    const bool confirmar = m_sheet.tresEtapasCompletas();
    for (QPushButton *b : {m_guardar, m_papelera, m_confirmar})
        b->setEnabled(!guardando);
    m_papelera->setText(phone ? QStringLiteral("Enviar a papelera") : QStringLiteral("Papelera"));
    m_confirmar->setVisible(confirmar);
    // Texts, enabled state and visibility are set above this return because they can change while
    // the layout stays the same.
    if (m_footerPhone == phone)
        return;
    m_footerPhone = phone;
    // Empties the layout without deleting the buttons, which are used again just below. The
    // desktop layout nests a row, whose items are removed before the row itself is deleted.
    while (QLayoutItem *item = m_footerLayout->takeAt(0)) {
        if (QLayout *inner = item->layout()) {
            while (QLayoutItem *i = inner->takeAt(0))
                delete i;
        }
        delete item;
    }
    // Confirm stays on top in both layouts and takes no space while hidden. On a phone the other
    // two are stacked with save first; otherwise they share a row, with the trash button at one
    // third of the width and save at two thirds.
    m_footerLayout->addWidget(m_confirmar);
    if (phone) {
        m_footerLayout->addWidget(m_guardar);
        m_footerLayout->addWidget(m_papelera);
        return;
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_papelera, 1);
    row->addWidget(m_guardar, 2);
    m_footerLayout->addLayout(row);
}

// The sheet's operations of this tab.

QList<Flete> ServicioSheet::fletesActivos() const
{
    return m_deps.fletesActivos();
}

// Rates belong to a client, so the old rate is dropped before anything else. The new client's rate
// is then preselected if there is exactly one; with none or several, or with no client, the rate
// stays empty.
void ServicioSheet::onClienteChanged(std::optional<qint64> idCliente)
{
    m_form->setIdCliente(idCliente);
    m_form->setIdFlete(std::nullopt);
    if (idCliente)
        m_form->setIdFlete(servicio_general::fleteUnicoDelCliente(fletesActivos(), *idCliente));
}

// Choosing an ejecutora copies its responsible person and its vehicles into the form as driver,
// main and secondary vehicle, replacing what was there. If the choice is cleared, or the id isn't
// among the active ones, the driver and vehicles keep their current values.
void ServicioSheet::onEjecutoraChanged(std::optional<qint64> idEjecutora)
{
    m_form->setIdEjecutora(idEjecutora);
    if (!idEjecutora || !m_deps.ejecutoras)
        return;
    for (const Ejecutora &e : m_deps.ejecutoras->activeItems()) {
        if (e.idEjecutora != *idEjecutora)
            continue;
        // Ids below 1 stand for "none" in the ejecutora's record and become an empty value in the
        // form. The secondary vehicle is passed on as it is stored.
        m_form->setIdConductor(e.idResponsable >= 1 ? std::optional(e.idResponsable) : std::nullopt);
        m_form->setIdVehiculo(e.idVehiculoPrincipal >= 1 ? std::optional(e.idVehiculoPrincipal) : std::nullopt);
        m_form->setIdVehiculoSecundario(e.idVehiculoSecundario);
        return;
    }
}

// The client, execution and material blocks appear once the shipper's guide is registered, and
// also while the sheet is still waiting for its document.
bool ServicioSheet::operacionMuestraBloquesOperacion() const
{
    return remitenteRegistrado() || remitenteEsperaGuiaDocumento();
}

// Origin and destination of the selected rate, ready for a virtual document. The pair is empty
// unless both a client and a rate are set and the rate is among that client's active ones. A place
// of four parts, which the card shows as "A · B · C" over "D", comes out here as "A · B · C D".
std::pair<std::optional<QString>, std::optional<QString>> ServicioSheet::origenDestinoDesdeFleteSeleccionado() const
{
    if (!m_form->idFlete() || !m_form->idCliente())
        return {};
    const std::optional<Flete> flete =
        servicio_general::findFleteById(servicio_general::fletesDelCliente(fletesActivos(), m_form->idCliente()), m_form->idFlete());
    if (!flete)
        return {};
    const auto [origen, destino] = servicio_general::buildOrigenDestinoForFlete(&*flete);
    return {servicio_general::lugarParaDocumentoVirtual(origen), servicio_general::lugarParaDocumentoVirtual(destino)};
}

ServicioSheetGeneralTab *ServicioSheet::generalTab() const
{
    return m_generalTab;
}

// The operation start block of the shipper's guide tab.

ServicioOperacionInicioRemitente::ServicioOperacionInicioRemitente(ServicioSheet &sheet, bool incluirMaterial,
                                                                   QWidget *parent)
    : QWidget(parent)
    , m_sheet(sheet)
{
    setObjectName(QStringLiteral("servicioOperacionInicioRemitente"));
    QVBoxLayout *outer = column(this, 14);
    // A second set of selectors, apart from the general tab's. Both write to the same sheet and
    // refresh on its rebuilt signal, which is how a choice made in one shows up in the other.
    m_sel = new ServicioOperacionSelectores(sheet, QStringLiteral("remitente_"), this);
    m_sel->refreshing = &m_refreshing;

    auto *fechaBody = new QWidget;
    QVBoxLayout *fv = column(fechaBody, 12);
    m_fecha = dateFieldNullable(
        QStringLiteral("Fecha guía remitente"),
        [this](std::optional<QDate> d) {
            m_sheet.applyFechaGuiaRemitente(d);
            // The date is stored in any case; only the rebuild is held back while this block is
            // refreshing.
            if (!m_refreshing)
                m_sheet.rebuild();
        },
        sheet.fechaGuiaRemision(), sheet.guardando(), true, false, fechaBody);
    fv->addWidget(m_fecha);
    fv->addWidget(m_sel->clienteField);
    fv->addWidget(m_sel->fleteField);
    fv->addWidget(m_sel->fleteCardHost);
    outer->addWidget(sheetSection(this, QStringLiteral("route"), QStringLiteral("Fecha, cliente y flete"), fechaBody));

    auto *ejecBody = new QWidget;
    QVBoxLayout *ev = column(ejecBody, 12);
    ev->addWidget(m_sel->ejecutoraField);
    ev->addWidget(m_sel->logisticsHost);
    // The material field is optional. When it is left out, m_material is not assigned here, so
    // code added later must not count on it. When it is included, it edits the same controller as
    // the general tab's field, with the same comparison to stop the echo.
    if (incluirMaterial) {
        MaterialDescripcionCatalogoOverlayField::Options o;
        o.labelText = QStringLiteral("Material de la carga");
        o.hintText = QStringLiteral("Ej. Mineral, palmas a granel, insumos…");
        o.prefixIconInventory = true;
        o.maxLines = 4;
        m_material =
            new MaterialDescripcionConCatalogoField(sheet.servicios(), o, sheet.descripcionCargaCtrl().text(), ejecBody);
        m_material->setObjectName(QStringLiteral("remitente_material"));
        connect(m_material, &MaterialDescripcionConCatalogoField::changed, this,
                [this] { m_sheet.descripcionCargaCtrl().setText(m_material->text()); });
        connect(&sheet.descripcionCargaCtrl(), &ServicioTextController::textChanged, this, [this](const QString &t) {
            if (m_material->text() != t)
                m_material->setText(t);
        });
        ev->addWidget(m_material);
    }
    outer->addWidget(sheetSection(this, QStringLiteral("local_shipping_outlined"),
                                  incluirMaterial ? QStringLiteral("Ejecutora y material") : QStringLiteral("Ejecutora"),
                                  ejecBody));
    connect(&m_sheet, &ServicioSheet::rebuilt, this, &ServicioOperacionInicioRemitente::refresh);
    refresh();
}

// Sets the flag around all the writes, as the general tab's refresh does, and the selectors see it
// through their pointer. The material field isn't touched, because its controller's signal keeps
// it up to date.
void ServicioOperacionInicioRemitente::refresh()
{
    m_refreshing = true;
    m_fecha->setValue(m_sheet.fechaGuiaRemision());
    m_fecha->setFieldEnabled(!m_sheet.guardando());
    m_sel->refreshClienteFlete();
    m_sel->refreshEjecucion();
    m_refreshing = false;
}

// Lets other code use the delegate, whose class is private to this source. Its rows must carry the
// first part under Qt::UserRole + 1 and the second under Qt::UserRole + 2.
QStyledItemDelegate *servicioDosPartesDelegate(bool apiladas, QObject *parent)
{
    return new DosPartesDelegate(apiladas, parent);
}
