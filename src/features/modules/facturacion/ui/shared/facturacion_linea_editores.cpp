/*
 * Builds a column of editable voucher line cards and keeps it in step with the sheet's states. The
 * sheet calls mostrar, which adds or drops cards at the end until the counts match and then writes
 * each state into its card. Typing travels the other way: a handler made in agregar looks up the
 * line's current place and emits a signal with it, leaving the sheet to store the value.
 * m_mostrando tells the description's handler that a change comes from mostrar and not from the
 * user.
 */
#include "features/modules/facturacion/ui/shared/facturacion_linea_editores.h"

#include "widgets/stacking_row.h"

#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/combo_items.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/sheet_layout_parts.h"

#include <QComboBox>
#include <QEvent>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One suggestion a row, at the row height the list is placed for.
class SugerenciaDescripcionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Used by the delegate and, in agregar, by the list's row and minimum heights, so the space
    // reserved for the list matches the rows drawn.
    static constexpr int kAlto = 36;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kAlto};
    }
};

// The text only when it differs, so the caret and the typing stay put.
void ponerTexto(QLineEdit *edit, const QString &texto)
{
    if (edit->text() != texto)
        edit->setText(texto);
}

KorvanMoneyField *campoMonto(const QString &label, const NumberFieldRule &rule)
{
    KorvanNumberFieldOptions o;
    o.label = label;
    o.rule = rule;
    return new KorvanMoneyField(o);
}

// Lays fields side by side; each number is the field's stretch factor. Factors 2 and 3 share the
// free width as two fifths and three fifths.
QWidget *filaDe(const QList<std::pair<QWidget *, int>> &campos)
{
    auto *w = new QWidget;
    auto *r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(10);
    for (const auto &[campo, estirar] : campos)
        r->addWidget(campo, estirar);
    return w;
}

// Each mode carries its position as item data, which is what modoElegido reports and what
// codigoModo holds in a line's state.
QList<std::pair<QString, QVariant>> itemsDeModos(const QStringList &etiquetas)
{
    QList<std::pair<QString, QVariant>> modos;
    for (int i = 0; i < etiquetas.size(); ++i)
        modos.append({etiquetas[i], i});
    return modos;
}

} // namespace

// The parameter has been moved from by the time the body runs, so the spacing is read from
// m_opciones.
FacturacionLineasEditor::FacturacionLineasEditor(FacturacionLineasOpciones opciones, QWidget *parent)
    : QWidget(parent)
    , m_opciones(std::move(opciones))
{
    m_columna = new QVBoxLayout(this);
    m_columna->setContentsMargins(0, 0, 0, 0);
    m_columna->setSpacing(m_opciones.espacio);
}

FacturacionLineasEditor::~FacturacionLineasEditor()
{
    // The option lists are children of the window, not of their fields.
    for (const std::shared_ptr<FacturacionLineaEditores> &l : m_lineas)
        delete l->lista.data();
}

const FacturacionLineaEditores *FacturacionLineasEditor::linea(int indice) const
{
    return indice >= 0 && indice < m_lineas.size() ? m_lineas[indice].get() : nullptr;
}

// Builds one empty card at the end of the column. The line joins m_lineas last, so until then
// indiceDe finds no place for it and its signals are dropped.
void FacturacionLineasEditor::agregar()
{
    auto v = std::make_shared<FacturacionLineaEditores>();
    // The handlers below keep this weak reference, so a dropped line's record is freed even while
    // its card still waits for deletion.
    std::weak_ptr<FacturacionLineaEditores> weak = v;
    v->card = new QWidget;
    auto *card = new QVBoxLayout(v->card);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(8);
    v->divisor = dividerLine(v->card);
    card->addWidget(v->divisor);

    auto *cabecera = new QWidget(v->card);
    auto *cab = new QHBoxLayout(cabecera);
    cab->setContentsMargins(0, 0, 0, 0);
    v->titulo = new QLabel(cabecera);
    QFont bold = v->titulo->font();
    bold.setBold(true);
    v->titulo->setFont(bold);
    cab->addWidget(v->titulo, 1);
    if (m_opciones.quitarConIcono) {
        auto *quitar = new QPushButton(cabecera);
        quitar->setFlat(true);
        followKorvanTheme(quitar, [quitar] {
            quitar->setIcon(MaterialIcons::icon(QStringLiteral("delete_outline"), KorvanTheme::of(quitar).scheme.error));
        });
        v->quitar = quitar;
    } else {
        v->quitar = new QToolButton(cabecera);
        v->quitar->setText(QStringLiteral("✕"));
    }
    v->quitar->setToolTip(m_opciones.quitarTexto);
    v->quitar->setAccessibleName(m_opciones.quitarTexto);
    cab->addWidget(v->quitar);
    card->addWidget(cabecera);

    // Without code modes, modo, codigo and codigoField stay null; the connections below and
    // mostrar test modo before touching any of the three.
    if (!m_opciones.modosCodigo.isEmpty()) {
        v->modo = new QComboBox;
        fillCombo(v->modo, itemsDeModos(m_opciones.modosCodigo), 0);
        card->addWidget(moduleMasterSheetDropdownDecoration(v->modo, QStringLiteral("Tipo SUNAT"), QString()));
        v->codigo = new QLineEdit;
        v->codigoField = moduleMasterSheetInputDecoration(v->codigo, QStringLiteral("Código manual SUNAT"),
                                                          ModuleMasterSheetInputOptions());
        card->addWidget(v->codigoField);
    }
    v->unidad = new FacturacionUnidadSelector;
    if (!m_opciones.unidadEnFila)
        card->addWidget(v->unidad);

    v->descripcion = new QPlainTextEdit;
    v->descripcion->setPlaceholderText(m_opciones.descripcionPista);
    const int renglon = v->descripcion->fontMetrics().lineSpacing();
    // The 18 pixels are added to the text rows. With 20-pixel rows and one row asked for, the box
    // may be from 38 to 78 pixels high.
    v->descripcion->setMinimumHeight(renglon * m_opciones.descripcionRenglones + 18);
    v->descripcion->setMaximumHeight(renglon * 3 + 18);
    // Tab moves on to the next field instead of typing a tab into the description.
    v->descripcion->setTabChangesFocus(true);
    auto *descripcionField = new KorvanLabeledField(v->descripcion);
    descripcionField->setLabelText(m_opciones.descripcionEtiqueta);
    card->addWidget(descripcionField);
    v->sugerencias = new QStringListModel(v->card);
    AnchoredOptionListSizes sizes;
    sizes.rowHeight = SugerenciaDescripcionDelegate::kAlto;
    sizes.minHeight = SugerenciaDescripcionDelegate::kAlto;
    sizes.maxHeight = m_opciones.alturaSugerencias;
    v->lista = new AnchoredOptionList(v->descripcion, descripcionField, sizes, v->sugerencias,
                                      new SugerenciaDescripcionDelegate(v->card));

    v->cantidad = campoMonto(QStringLiteral("Cantidad"), m_opciones.reglaCantidad);
    v->precio = campoMonto(m_opciones.precioEtiqueta, m_opciones.reglaPrecio);
    if (m_opciones.unidadEnFila) {
        v->cantidad->edit()->setAlignment(Qt::AlignCenter);
        // The unit, quantity and price in three equal parts; narrow, quantity and price under the unit.
        card->addWidget(new StackingRow({v->unidad}, {v->cantidad, v->precio}));
    } else {
        card->addWidget(filaDe({{v->cantidad, 2}, {v->precio, 3}}));
    }
    m_columna->addWidget(v->card);

    // Each view finds its line by its place, which removals change.
    const auto indiceDe = [this, weak]() -> int {
        const std::shared_ptr<FacturacionLineaEditores> self = weak.lock();
        for (int i = 0; i < m_lineas.size(); ++i)
            if (m_lineas[i] == self)
                return i;
        // The line was removed, or is not in m_lineas yet.
        return -1;
    };
    // A signal's values passed on with the line's place; a line gone says nothing.
    const auto informar = [indiceDe](auto aviso) {
        // The return type is what lets connect choose the argument count: it exists only if aviso
        // accepts these values after the index. For clicked(bool), the handler of quitar takes the
        // index alone, so Qt falls back to passing nothing. Without it the variadic lambda would
        // claim to accept the bool and fail to compile.
        return [indiceDe, aviso](const auto &...valores) -> decltype(aviso(0, valores...)) {
            if (const int i = indiceDe(); i >= 0)
                aviso(i, valores...);
        };
    };
    connect(v->quitar, &QAbstractButton::clicked, this, informar([this](int i) { emit quitarPedido(i); }));
    if (v->modo) {
        // activated fires on the user's choice only, so refilling the combo in mostrar reports
        // nothing.
        connect(v->modo, &QComboBox::activated, this, informar([this, modo = v->modo](int i, int row) {
                    emit modoElegido(i, modo->itemData(row).toInt());
                }));
        connect(v->codigo, &QLineEdit::textEdited, this,
                informar([this](int i, const QString &t) { emit codigoEscrito(i, t); }));
    }
    v->unidad->setOnChanged(informar([this](int i, const QString &unidad) { emit unidadElegida(i, unidad); }));
    // Unlike textEdited on the line edits, textChanged also fires for setPlainText, hence the
    // guard against text written by mostrar.
    connect(v->descripcion, &QPlainTextEdit::textChanged, this, informar([this](int i) {
                if (m_mostrando)
                    return;
                emit descripcionEscrita(i, m_lineas[i]->descripcion->toPlainText());
                abrirSugerencias(i);
            }));
    connect(v->lista, &AnchoredOptionList::picked, this, informar([this](int i, int row) {
                // The list closes first, since the sheet usually answers the signal by writing the
                // chosen text back through mostrar.
                m_lineas[i]->lista->dismiss();
                emit sugerenciaElegida(i, m_lineas[i]->sugerencias->index(row).data().toString());
            }));
    connect(v->lista, &AnchoredOptionList::pressedOutside, v->lista, &AnchoredOptionList::dismiss);
    connect(v->cantidad->edit(), &QLineEdit::textEdited, this,
            informar([this](int i, const QString &t) { emit cantidadEscrita(i, t); }));
    connect(v->precio->edit(), &QLineEdit::textEdited, this,
            informar([this](int i, const QString &t) { emit precioEscrito(i, t); }));
    // The amounts are checked when the user leaves the field or presses Enter, not at each key;
    // marcarErrores runs the same check on request.
    connect(v->cantidad->edit(), &QLineEdit::editingFinished, v->cantidad, [c = v->cantidad] { c->check(); });
    connect(v->precio->edit(), &QLineEdit::editingFinished, v->precio, [p = v->precio] { p->check(); });
    m_lineas.append(v);
}

// The callers take the line out of m_lineas beforehand, so whatever its views still emit finds no
// place and is not reported. The list is deleted separately because, once opened, it belongs to
// the window and would outlive the card.
void FacturacionLineasEditor::soltar(const std::shared_ptr<FacturacionLineaEditores> &linea)
{
    delete linea->lista.data();
    // The card may hold the focus or the press that asked for this: it goes after the event.
    linea->card->hide();
    linea->card->deleteLater();
}

// An index outside the lines is ignored. The lines after the removed one move up a place, and
// their signals report the new number at once.
void FacturacionLineasEditor::quitar(int indice)
{
    if (indice >= 0 && indice < m_lineas.size())
        soltar(m_lineas.takeAt(indice));
}

void FacturacionLineasEditor::vaciar()
{
    while (!m_lineas.isEmpty())
        soltar(m_lineas.takeLast());
}

void FacturacionLineasEditor::marcarErrores(int indice)
{
    if (indice < 0 || indice >= m_lineas.size())
        return;
    m_lineas[indice]->cantidad->check();
    m_lineas[indice]->precio->check();
}

// Matches the number of cards first, then fills them by position: with two cards and four states,
// two cards are added and all four are written. Extra cards go from the end whichever line the
// sheet removed, so quitar is the way to drop a particular card.
void FacturacionLineasEditor::mostrar(const QList<FacturacionLineaEstado> &lineas,
                                      const FacturacionLineasControles &controles)
{
    // The earlier value is restored at the end, so a nested call does not lower the guard while
    // the outer one is still writing.
    const bool antes = m_mostrando;
    m_mostrando = true;
    while (m_lineas.size() < lineas.size())
        agregar();
    while (m_lineas.size() > lineas.size())
        soltar(m_lineas.takeLast());
    for (int i = 0; i < lineas.size(); ++i) {
        FacturacionLineaEditores &v = *m_lineas[i];
        const FacturacionLineaEstado &l = lineas[i];
        // The divider separates a card from the one above, so the first card has none.
        v.divisor->setVisible(i > 0);
        v.titulo->setText(m_opciones.titulo.arg(i + 1));
        v.quitar->setVisible(controles.quitarVisible);
        v.quitar->setEnabled(controles.quitarHabilitado);
        if (v.modo) {
            fillCombo(v.modo, itemsDeModos(m_opciones.modosCodigo), l.codigoModo);
            v.modo->setEnabled(controles.selectores);
            v.codigoField->setVisible(l.codigoVisible);
            ponerTexto(v.codigo, l.codigo);
            v.codigo->setReadOnly(!controles.escribibles);
        }
        v.unidad->setUnidadInputs(l.unidad);
        // setPlainText resets the caret and the undo history, so text that already matches is left
        // alone while the user types.
        if (v.descripcion->toPlainText() != l.descripcion) {
            v.descripcion->setPlainText(l.descripcion);
            if (m_opciones.cursorAlFinal)
                v.descripcion->moveCursor(QTextCursor::End);
        }
        // Read-only text can still be selected and copied; disabled text cannot, which is why the
        // two controls are separate.
        v.descripcion->setReadOnly(!controles.escribibles);
        v.descripcion->setEnabled(controles.habilitadas);
        ponerTexto(v.cantidad->edit(), l.cantidad);
        ponerTexto(v.precio->edit(), l.precio);
        v.cantidad->edit()->setReadOnly(!controles.escribibles);
        v.precio->edit()->setReadOnly(!controles.escribibles);
        v.cantidad->setEnabled(controles.habilitadas);
        v.precio->setEnabled(controles.habilitadas);
    }
    m_mostrando = antes;
}

// The index must be a valid line; the description's handler has just looked it up.
void FacturacionLineasEditor::abrirSugerencias(int indice)
{
    FacturacionLineaEditores &v = *m_lineas[indice];
    const QStringList sugerencias =
        m_opciones.sugerencias ? m_opciones.sugerencias(v.descripcion->toPlainText()) : QStringList();
    v.sugerencias->setStringList(sugerencias);
    // A list is offered only for the field being typed in; with nothing to suggest or the focus
    // elsewhere, an open one closes.
    if (sugerencias.isEmpty() || !v.descripcion->hasFocus())
        v.lista->dismiss();
    else
        v.lista->open();
}
