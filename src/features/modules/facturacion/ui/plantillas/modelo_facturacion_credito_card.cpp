/*
 * Shows the credit terms of a template draft as a selector for the number of instalments and one
 * editor box per instalment. The draft is the store: editors work on a copied Inputs value and
 * report edits through callbacks, which the card turns into draft writes followed by its own
 * change callback. Data flows back through rebuild(), which refreshes the boxes in place while the
 * count is the same and replaces them when it differs. After construction the edit handlers here
 * don't call rebuild() themselves, so clamped days or a new count appear only when it runs again.
 */
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_credito_card.h"

#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_fields.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using korvan_color::withAlpha;

// A read-only box with the look (and so the height) of the sheet fields.
QLineEdit *cajaLecturaCredito(const QString &etiqueta, QWidget *parent, QWidget **envoltura)
{
    // Two results come back: the line edit, for setting its text, and through envoltura the
    // decorated widget, which is the one to put in a layout.
    auto *texto = new QLineEdit(parent);
    texto->setReadOnly(true);
    texto->setFocusPolicy(Qt::NoFocus);
    *envoltura = moduleMasterSheetInputDecoration(texto, etiqueta);
    followKorvanTheme(texto, [texto] {
        QFont f = texto->font();
        f.setItalic(true);
        texto->setFont(f);
        QPalette pal = texto->palette();
        pal.setColor(QPalette::Text, KorvanTheme::of(texto).scheme.onSurfaceVariant);
        texto->setPalette(pal);
    });
    return texto;
}

// Empty text and numbers too large for int both give nullopt, so callers can tell "nothing usable"
// from a typed 0.
std::optional<int> enteroCredito(const QString &texto)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

} // namespace

// ---- one instalment ----

CuotaCreditoEditor::CuotaCreditoEditor(const Inputs &inputs, Callbacks callbacks, QWidget *parent)
    : QFrame(parent)
    , m_inputs(inputs)
    , m_callbacks(std::move(callbacks))
    , m_titulo(new QLabel(inputs.titulo, this))
    , m_dias(new QLineEdit(this))
{
    setObjectName(QStringLiteral("cuotaCreditoEditor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(0);
    column->addWidget(m_titulo);
    column->addSpacing(10);

    auto *fila = new QHBoxLayout;
    fila->setSpacing(8);
    // The pattern also accepts an empty field, so the user can clear it before typing;
    // commitDias() deals with a field left empty.
    m_dias->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_dias));
    m_dias->setInputMethodHints(Qt::ImhDigitsOnly);
    m_dias->setText(QString::number(inputs.dias));
    m_dias->installEventFilter(this);
    fila->addWidget(moduleMasterSheetInputDecoration(m_dias, QStringLiteral("Días desde emisión")), 1, Qt::AlignTop);
    QWidget *fechaCampo = nullptr;
    m_fechaPago = cajaLecturaCredito(QStringLiteral("Fecha de pago"), this, &fechaCampo);
    m_fechaPago->setText(ModeloFacturacionDraft::etiquetaFechaPagoModelo(inputs.dias));
    fila->addWidget(fechaCampo, 1, Qt::AlignTop);
    column->addLayout(fila);
    column->addSpacing(10);

    // The presence of onMonto picks the layout once, at construction: an editable amount or a
    // read-only text. setInputs() can't switch between them, so an instalment whose role changes
    // needs a new editor.
    if (m_callbacks.onMonto) {
        KorvanNumberFieldOptions opciones;
        opciones.label = QStringLiteral("Monto fijo (PEN)");
        m_monto = new KorvanMoneyField(opciones, this);
        m_monto->edit()->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), m_monto->edit()));
        m_monto->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        m_monto->edit()->setText(textoMonto(inputs.montoFijo));
        m_monto->edit()->installEventFilter(this);
        // textEdited fires for user input only, so the setText() calls in setInputs() don't write
        // back to the draft.
        connect(m_monto->edit(), &QLineEdit::textEdited, this, [this](const QString &texto) {
            if (m_callbacks.onMonto)
                m_callbacks.onMonto(texto);
        });
        column->addWidget(m_monto);
        m_nota = new QLabel(QStringLiteral("Se restará del total al emitir el comprobante"), this);
        m_nota->setWordWrap(true);
        column->addSpacing(4);
        column->addWidget(m_nota);
    } else {
        QWidget *montoCampo = nullptr;
        m_montoTexto = cajaLecturaCredito(QStringLiteral("Monto (PEN)"), this, &montoCampo);
        m_montoTexto->setText(inputs.total == 1 ? QStringLiteral("Total al emitir") : QStringLiteral("Saldo restante"));
        column->addWidget(montoCampo);
    }

    // Typing 45 reports 4 and then 45; an emptied field reports nothing and the last value stands.
    connect(m_dias, &QLineEdit::textEdited, this, [this](const QString &texto) {
        // Bounds are the draft's; the field keeps what is typed until it loses focus.
        if (const std::optional<int> v = enteroCredito(texto); v && m_callbacks.onDias)
            m_callbacks.onDias(*v);
    });
    followKorvanTheme(this, [this] { restyle(); });
}

void CuotaCreditoEditor::restyle()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    // The selector matches the object name set in the constructor, which keeps the border and
    // background off the child widgets.
    setStyleSheet(QStringLiteral("#cuotaCreditoEditor { background: %1; border: 1px solid %2; border-radius: 14px; }")
                      .arg(korvan_color::cssColor(withAlpha(t.scheme.primaryContainer, 0.18)),
                           korvan_color::cssColor(withAlpha(t.scheme.outlineVariant, 0.8))));
    t.text.titleSmall.withWeight(700).withColor(t.scheme.primary).applyTo(m_titulo);
    if (m_nota)
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_nota);
}

// An absent, zero or negative amount becomes an empty field. Otherwise trailing zeros go first and
// then a bare point: 1500.5000 gives "1500.5" and 100.0000 gives "100". The loop relies on the
// decimals being there; without them 100 would lose its own zeros.
QString CuotaCreditoEditor::textoMonto(const std::optional<Decimal> &monto)
{
    if (!monto || *monto <= Decimal())
        return QString();
    QString texto = monto->toString(4);
    while (texto.endsWith(QLatin1Char('0')))
        texto.chop(1);
    if (texto.endsWith(QLatin1Char('.')))
        texto.chop(1);
    return texto;
}

// Brings new draft values into the existing widgets. A field with focus is left alone so that
// typing isn't overwritten, while the title and payment date follow at once.
void CuotaCreditoEditor::setInputs(const Inputs &inputs)
{
    const Inputs previos = m_inputs;
    m_inputs = inputs;
    m_titulo->setText(inputs.titulo);
    m_fechaPago->setText(ModeloFacturacionDraft::etiquetaFechaPagoModelo(inputs.dias));
    if (m_monto && !m_monto->edit()->hasFocus() && m_monto->edit()->text() != textoMonto(inputs.montoFijo))
        m_monto->edit()->setText(textoMonto(inputs.montoFijo));
    if (!m_dias->hasFocus() && inputs.dias != previos.dias && m_dias->text() != QString::number(inputs.dias))
        m_dias->setText(QString::number(inputs.dias));
}

// Settles the days when the field loses focus. With a minimum of 30, a typed 10 becomes 30;
// unreadable text goes back to the last known days.
void CuotaCreditoEditor::commitDias()
{
    const std::optional<int> escrito = enteroCredito(m_dias->text());
    if (!escrito) {
        m_dias->setText(QString::number(m_inputs.dias));
        return;
    }
    // std::clamp needs its lower bound not to exceed the upper one, so the upper bound is raised
    // when the minimum is already past kMaxDias.
    const int v = std::clamp(*escrito, m_inputs.diasMinimos, std::max(m_inputs.diasMinimos, ModeloFacturacionDraft::kMaxDias));
    // No change to report, but the text may still differ, such as "007" for 7 or a 10 that was
    // clamped to the current 30.
    if (v == m_inputs.dias) {
        if (m_dias->text() != QString::number(v))
            m_dias->setText(QString::number(v));
    } else if (m_callbacks.onDias) {
        m_callbacks.onDias(v);
    }
}

bool CuotaCreditoEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        // The days are committed before onChanged, so the listener finds the final value in the
        // draft. Losing focus notifies even if nothing was edited.
        if (watched == m_dias) {
            commitDias();
            if (m_callbacks.onChanged)
                m_callbacks.onChanged();
        } else if (m_monto && watched == m_monto->edit() && m_callbacks.onChanged) {
            m_callbacks.onChanged();
        }
    }
    return QFrame::eventFilter(watched, event);
}

// ---- the card ----

ModeloFacturacionCreditoCard::ModeloFacturacionCreditoCard(ModeloFacturacionDraft &draft,
                                                           std::function<void()> onChanged, QWidget *parent)
    : QFrame(parent)
    , m_draft(draft)
    , m_onChanged(std::move(onChanged))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    m_cuotas = new QComboBox(this);
    // Count n sits at index n - 1, which rebuild() relies on when it selects the current count.
    for (int n = 1; n <= ModeloFacturacionDraft::kMaxCuotas; ++n)
        m_cuotas->addItem(QString::number(n), n);
    connect(m_cuotas, &QComboBox::activated, this, [this](int index) {
        m_draft.setNumeroCuotas(m_cuotas->itemData(index).toInt());
        if (m_onChanged)
            m_onChanged();
    });
    m_column->addWidget(moduleMasterSheetDropdownDecoration(m_cuotas, QStringLiteral("Nº cuotas"),
                                                            QStringLiteral("format_list_numbered_outlined")));
    rebuild();
}

// The order of the tests matters: a single instalment at day 0 is "Cuota única", not "Adelanto".
// Three instalments at 0, 30 and 60 days read "Adelanto", "Cuota 2" and "Saldo".
QString ModeloFacturacionCreditoCard::tituloCuota(int indice, int total, int dias)
{
    if (total == 1)
        return QStringLiteral("Cuota única");
    if (indice == 0 && dias == 0)
        return QStringLiteral("Adelanto");
    if (indice == total - 1)
        return QStringLiteral("Saldo");
    return QStringLiteral("Cuota %1").arg(indice + 1);
}

CuotaCreditoEditor::Inputs ModeloFacturacionCreditoCard::inputsDe(int indice) const
{
    const int n = int(m_draft.cuotas_credito.size());
    const ModeloCuotaCreditoLinea &l = m_draft.cuotas_credito.at(indice);
    CuotaCreditoEditor::Inputs in;
    in.titulo = tituloCuota(indice, n, l.dias);
    in.indice = indice;
    in.total = n;
    in.montoFijo = l.montoFijo;
    in.dias = l.dias;
    // An instalment can't fall before the previous one, though both may share a day; the first may
    // start at 0.
    in.diasMinimos = indice == 0 ? 0 : m_draft.cuotas_credito.at(indice - 1).dias;
    return in;
}

void ModeloFacturacionCreditoCard::rebuild()
{
    {
        const QSignalBlocker quieto(m_cuotas);
        m_cuotas->setCurrentIndex(m_draft.numeroCuotas() - 1);
    }
    const int n = int(m_draft.cuotas_credito.size());
    // Reusing the editors keeps the focus and any half-typed text.
    if (n == m_cuotasMostradas) {
        for (int i = 0; i < n; ++i)
            m_editores.at(i)->setInputs(inputsDe(i));
        return;
    }
    // Another count: every editor starts afresh from the draft.
    for (CuotaCreditoEditor *e : std::as_const(m_editores)) {
        // rebuild() may be reached from a callback of one of these editors, so deletion waits for
        // the event loop; hiding takes the box out of the layout meanwhile.
        e->hide();
        e->deleteLater();
    }
    m_editores.clear();
    m_cuotasMostradas = n;
    for (int i = 0; i < n; ++i) {
        CuotaCreditoEditor::Callbacks cb;
        // Days go into the draft without m_onChanged, which follows when the field loses focus;
        // amounts notify on each edit. The captured index stays valid because a new count replaces
        // the editors.
        cb.onDias = [this, i](int dias) { m_draft.setCuotaDias(i, dias); };
        // The last instalment gets no onMonto and so shows the read-only remainder: with three,
        // only the first two take a fixed amount.
        if (n >= 2 && i < n - 1) {
            cb.onMonto = [this, i](const QString &texto) {
                m_draft.setCuotaMonto(i, parseMonto(texto));
                if (m_onChanged)
                    m_onChanged();
            };
        }
        cb.onChanged = [this] {
            if (m_onChanged)
                m_onChanged();
        };
        auto *editor = new CuotaCreditoEditor(inputsDe(i), std::move(cb), this);
        editor->setProperty("clave", QStringLiteral("cuota-%1-%2").arg(i).arg(n));
        m_editores << editor;
        m_column->addWidget(editor);
    }
}
