/*
 * Builds the labels, fields and rows of the guide forms and writes values into their editors. The
 * functions that show a form's value block the widget's signals while writing, so a redraw from
 * the form's state does not come back as user input. The weight formatter works the other way: it
 * emits textEdited itself, so that its rewritten text reaches the form.
 */
#include "features/modules/facturacion/ui/guias/guia_form_piezas.h"

#include "core/formatting/app_format.h"

#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/finanzas_sheet_style.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_sheet_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace guia_piezas {

QVBoxLayout *columna(QWidget *w, int spacing)
{
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

// A small muted note (or in the error colour).
QLabel *nota(const QString &texto, bool error)
{
    auto *l = new QLabel(texto);
    l->setWordWrap(true);
    // The label is both the theme's follower and the widget the theme is looked up from, so it
    // needs no help from its parent.
    followKorvanTheme(l, [l, error] {
        const KorvanThemeData theme = KorvanTheme::of(l);
        theme.text.bodySmall.withColor(error ? theme.scheme.error : theme.scheme.onSurfaceVariant).applyTo(l);
    });
    return l;
}

KorvanLabeledField *campoTexto(QWidget *editor, const QString &label)
{
    // The decoration is passed as a function of the context widget, with the label copied into it,
    // so it does not depend on the caller's string.
    return FinanzasSheetTheme::applyFieldDecoration(editor, [label](const QWidget *context) {
        return FinanzasSheetStyle::standardFieldDecoration(context, label);
    });
}

KorvanLabeledField *campoLista(QWidget *editor, const QString &label, const QString &hint)
{
    return FinanzasSheetTheme::applyFieldDecoration(editor, [label, hint](const QWidget *context) {
        return FinanzasSheetStyle::dropdownCuentaDecoration(context, label, hint);
    });
}

// A text the form set, shown without being taken for typing.
void mostrarTexto(QLineEdit *field, const QString &texto)
{
    // Setting even an equal text would move the cursor to the end and clear the selection and undo
    // history, which would disturb someone typing.
    if (field->text() == texto)
        return;
    const QSignalBlocker blocker(field);
    field->setText(texto);
}

void mostrarTexto(QPlainTextEdit *field, const QString &texto)
{
    if (field->toPlainText() == texto)
        return;
    const QSignalBlocker blocker(field);
    field->setPlainText(texto);
}

void mostrarSeries(QComboBox *box, QString &clave, const QStringList &series, const QString &serie)
{
    // The key joins the choice and the list: T002 out of T001 and T002 gives "T002|T001,T002". A
    // change in either refills the box.
    const QString nueva = serie + QLatin1Char('|') + series.join(QLatin1Char(','));
    if (nueva == clave)
        return;
    clave = nueva;
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems(series);
    // A series missing from the list gives -1, which leaves the box with nothing selected.
    box->setCurrentIndex(int(series.indexOf(serie)));
}

QWidget *espacio(int alto)
{
    auto *w = new QWidget;
    w->setFixedHeight(alto);
    return w;
}

QCheckBox *filaSwitch(QVBoxLayout *column, const QString &titulo, const QString &subtitulo)
{
    auto *fila = new QWidget;
    auto *row = new QHBoxLayout(fila);
    row->setContentsMargins(0, 6, 0, 6);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto *t = new QLabel(titulo);
    t->setWordWrap(true);
    textos->addWidget(t);
    QLabel *s = nullptr;
    if (!subtitulo.isEmpty()) {
        s = new QLabel(subtitulo);
        s->setWordWrap(true);
        textos->addWidget(s);
    }
    row->addLayout(textos, 1);
    auto *sw = new QCheckBox;
    // The title is a separate label and the check box has no text of its own, so assistive tools
    // need the name set here.
    sw->setAccessibleName(titulo);
    setKorvanStyleVariant(sw, KorvanStyleVariant::switchToggle);
    row->addWidget(sw, 0, Qt::AlignVCenter);
    // Each label follows the theme itself: a plain parent is not told of a swap.
    followKorvanTheme(t, [t] {
        const KorvanThemeData theme = KorvanTheme::of(t);
        theme.text.bodyMedium.withColor(theme.scheme.onSurface).applyTo(t);
    });
    if (s) {
        followKorvanTheme(s, [s] {
            const KorvanThemeData theme = KorvanTheme::of(s);
            theme.text.bodySmall.withColor(theme.scheme.onSurfaceVariant).applyTo(s);
        });
    }
    column->addWidget(fila);
    return sw;
}

// Setting the state from code emits no toggled signal, so handlers of the switch see only the
// user's changes.
void marcar(QCheckBox *sw, bool valor, bool enabled)
{
    const QSignalBlocker blocker(sw);
    sw->setChecked(valor);
    sw->setEnabled(enabled);
}

// Only digits, "." and ",", in the order typed.
QString soloPeso(const QString &texto)
{
    // Filters characters without checking the number: "1a2,5 kg" gives "12,5", but "1.,2" stays as
    // it is. The range test takes ASCII digits only.
    QString out;
    for (const QChar c : texto)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char(','))
            out += c;
    return out;
}

void mostrarPesoAlTerminar(QLineEdit *peso)
{
    QObject::connect(peso, &QLineEdit::editingFinished, peso, [peso] {
        const std::optional<QString> mostrado = formatTypedNumber(peso->text());
        // Stops when the text does not read or already has its final form, so finishing the edit
        // again changes nothing.
        if (!mostrado || *mostrado == peso->text())
            return;
        peso->setText(*mostrado);
        // setText emits textChanged but not textEdited, so without this line a form listening for
        // typing would keep the old text.
        emit peso->textEdited(*mostrado);
    });
}

} // namespace guia_piezas
