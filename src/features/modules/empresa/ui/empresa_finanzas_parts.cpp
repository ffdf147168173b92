/*
 * Shared building blocks for the finance screens: titled panels, list cards, labelled inputs, form
 * buttons and small layout helpers. Most are free functions that create a widget, style it and
 * hand it back for the caller to place and connect. FilaAdaptable is the one class, a row that
 * turns into a column when its fields no longer fit, and botonesForm() uses it for the save and
 * cancel pair. The column helpers work together: columna() and cajaFilas() create the layouts, and
 * vaciar() empties one so its rows can be rebuilt.
 */
#include "features/modules/empresa/ui/empresa_finanzas_parts.h"

#include "features/modules/empresa/models/empresa_finanzas_reglas.h"
#include "features/modules/empresa/ui/widgets/acceso_ui_parts.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_list_card.h"
#include "widgets/module_sheet_fields.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringListModel>
#include <QVBoxLayout>

namespace empresa_finanzas_ui {

// The section is returned without a parent, so the caller has to add it to a layout. The gap of 16
// px below is part of the section, which spaces stacked sections without help from the outer
// layout.
QWidget *panelSeccion(const QString &icon, const QString &title, QWidget *content, const QString &objectName)
{
    auto *section = new QWidget;
    section->setObjectName(objectName);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(KorvanPanels::serviciosSectionHeader(section, icon, title));
    layout->addWidget(KorvanPanels::serviciosGlassPanelShell(section, content));
    layout->addSpacing(16);
    return section;
}

QLabel *textoMuted(const QString &text, QWidget *parent)
{
    return acceso_ui::label(text, acceso_ui::bodySmallMuted(), parent);
}

// Starts with empty text for the caller to fill in. The colour is given as a function of the
// widget, so it comes from the theme that applies to the label.
QLabel *textoError(QWidget *parent)
{
    return acceso_ui::label(QString(), acceso_ui::bodySmallIn([](const QWidget *w) { return KorvanTheme::of(w).scheme.error; }),
                            parent);
}

QPushButton *botonAgregar(const QString &text, QWidget *parent)
{
    QPushButton *b = acceso_ui::button(QStringLiteral("add"), text, false, parent);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

QToolButton *accionIcono(const QString &icon, const QString &tooltip, bool error, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setToolTip(tooltip);
    // The button shows an icon and no text, so the tooltip also serves as the name a screen reader
    // announces.
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    b->setFixedSize(40, 40);
    b->setIconSize(QSize(22, 22));
    b->setCursor(Qt::PointingHandCursor);
    followKorvanTheme(b, [b, icon, error] {
        const KorvanColorScheme &s = KorvanTheme::of(b).scheme;
        b->setIcon(MaterialIcons::icon(icon, error ? s.error : s.primary));
    });
    return b;
}

// Lays out the icon box, then the title with its lines, then the trailing widget. Both below and
// trailing may be null, and an empty list of lines leaves just the title.
QWidget *filaTarjeta(const QString &icon, const QString &title, const QStringList &lines, QWidget *below,
                     QWidget *trailing, QWidget *parent)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *box = new QLabel(content);
    box->setFixedSize(40, 40);
    box->setAlignment(Qt::AlignCenter);
    followKorvanTheme(box, [box, icon] {
        const KorvanColorScheme &s = KorvanTheme::of(box).scheme;
        QColor fill = s.primaryContainer;
        fill.setAlphaF(0.7f);
        box->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(fill.name(QColor::HexArgb)));
        box->setPixmap(MaterialIcons::pixmap(icon, 22, s.primary, box->devicePixelRatioF()));
    });
    row->addWidget(box, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *titleLabel = acceso_ui::label(title, acceso_ui::titleSmallWeight(600), content);
    titleLabel->setObjectName(QStringLiteral("empresaFilaTitulo"));
    texts->addWidget(titleLabel);
    for (const QString &line : lines)
        texts->addWidget(textoMuted(line, content));
    if (below)
        texts->addWidget(below);
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    return KorvanListViews::moduleListCard(parent, content);
}

// Returns two pointers to one control: the field, with label and decoration, goes into the layout,
// and the edit inside it is used for reading and writing the text.
CampoTexto campoTexto(const QString &label, const QString &icon, const QString &hint, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    ModuleMasterSheetInputOptions options;
    options.prefixIcon = icon;
    options.hintText = hint;
    KorvanLabeledField *field = moduleMasterSheetInputDecoration(edit, label, options);
    field->setParent(parent);
    // Narrow windows: the label wraps rather than widen the form.
    field->labelView()->setWordWrap(true);
    return {field, edit};
}

CampoLista campoLista(const QString &label, const QString &icon, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    // The box may be narrower than its longest option; the option is cut.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(4);
    KorvanLabeledField *field = moduleMasterSheetDropdownDecoration(box, label, icon);
    field->setParent(parent);
    field->labelView()->setWordWrap(true);
    return {field, box};
}

// Writes only on a difference, because setText() would move the cursor to the end while the user
// is typing.
void sincronizar(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// Offers bank names without restricting the input: other text can still be typed. MatchContains
// finds the typed letters anywhere in a name, not just at its start. The edit is parent to both
// the model and the completer, so they go with it.
void sugerirBancos(QLineEdit *edit)
{
    auto *completer = new QCompleter(new QStringListModel(empresa_finanzas::bancosPeru(), edit), edit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    // About 200 px of rows.
    completer->setMaxVisibleItems(7);
    edit->setCompleter(completer);
}

FilaAdaptable::FilaAdaptable(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    // The row says its own minimum: that of its widest field.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
}

// Keeps the widget in m_items besides the layout, because the two width calculations below go
// through that list.
void FilaAdaptable::add(QWidget *widget, int stretch)
{
    m_items.append({widget, stretch});
    m_layout->addWidget(widget, stretch);
}

// Width needed to show the fields side by side: two fields with minimums of 150 and 200 need 12 +
// 150 + 200 = 362 px. isHidden() is used because isVisible() is also false for fields whose window
// has not been shown yet.
int FilaAdaptable::anchoEnFila() const
{
    int total = m_layout->spacing() * std::max(0, int(m_items.size()) - 1);
    for (const auto &[w, stretch] : m_items)
        if (!w->isHidden())
            total += w->minimumSizeHint().width();
    return total;
}

// Reports the widest single field, 200 px for fields of 150 and 200, not their sum. Reporting the
// sum would keep the parent layout from making the row narrow enough to stack.
QSize FilaAdaptable::minimumSizeHint() const
{
    int width = 0;
    for (const auto &[w, stretch] : m_items)
        width = std::max(width, w->minimumSizeHint().width());
    return {width, m_layout->minimumSize().height()};
}

void FilaAdaptable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool apilar = width() < anchoEnFila();
    // Most resizes do not cross the threshold and stop here, which also ends the chain when the
    // new direction causes another resize.
    if (apilar == m_apilada)
        return;
    m_apilada = apilar;
    m_layout->setDirection(apilar ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->setSpacing(apilar ? 10 : 12);
    // Stacking changes the height, so the parent layout must ask for the size hints again.
    updateGeometry();
}

BotonesForm botonesForm(const QString &guardarText, QWidget *parent)
{
    BotonesForm out;
    auto *row = new FilaAdaptable(parent);
    row->setContentsMargins(0, 8, 0, 0);
    out.row = row;
    out.guardar = acceso_ui::button(QStringLiteral("save"), guardarText, true, out.row);
    out.cancelar = acceso_ui::button(QStringLiteral("close"), QStringLiteral("Cancelar"), false, out.row);
    row->add(out.guardar, 1);
    row->add(out.cancelar, 1);
    return out;
}

// Needs the normal caption again so that it can be restored when busy is false. Cancel is disabled
// during the save.
void guardando(const BotonesForm &botones, bool busy, const QString &guardarText)
{
    acceso_ui::setBusy(botones.guardar, busy, guardarText, QStringLiteral("Guardando…"), QStringLiteral("save"));
    botones.cancelar->setEnabled(!busy);
}

// takeAt() hands over the layout item, which is deleted at once. The widget is deleted later,
// since the call may come from a signal of that same widget, and hidden now so it does not linger
// on screen. Widgets inside a nested layout are not deleted.
void vaciar(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Pairs a visible text with the account id, for example "Banco X · PEN" with idCuenta 7. Two
// accounts at one bank in the same currency read alike and differ only in the id.
QList<QPair<QString, QVariant>> opcionesCuentaDestino(const QList<CuentaBancaria> &cuentas)
{
    QList<QPair<QString, QVariant>> out;
    for (const CuentaBancaria &c : empresa_finanzas::cuentasActivas(cuentas))
        out.append({c.banco + QStringLiteral(" · ") + c.moneda, QVariant(c.idCuenta)});
    return out;
}

// Lists the direct widgets in layout order, skipping spacers and nested layouts. Ownership does
// not change.
QList<QWidget *> widgetsDe(const QVBoxLayout *layout)
{
    QList<QWidget *> out;
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget *w = layout->itemAt(i)->widget())
            out << w;
    return out;
}

Columna columna()
{
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    return {widget, layout};
}

// Gives the rows a box of their own inside the column, so they can be cleared and rebuilt without
// touching what else the column holds.
std::pair<QWidget *, QVBoxLayout *> cajaFilas(QWidget *content, QVBoxLayout *column)
{
    auto *box = new QWidget(content);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    column->addWidget(box);
    return {box, rows};
}

} // namespace empresa_finanzas_ui
