/*
 * Shows a short catalogue as a labelled drop-down and passes on what the user picks. The owner
 * hands over a whole set of inputs, which either refreshes the present box or replaces it, and
 * each entry carries its code as item data. That data links the parts: painting uses it to split
 * the bold code from the name, and a choice is read back from it. A pick travels from the combo's
 * signal through a zero-delay timer to the owner's callback.
 */
#include "features/modules/facturacion/ui/shared/facturacion_catalogo_selector.h"

#include "core/time/timers.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/combo_items.h"
#include "widgets/module_sheet_fields.h"

#include <QLabel>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

FacturacionCatalogoCombo::FacturacionCatalogoCombo(QWidget *parent)
    : QComboBox(parent)
{
    // Sized for a code and the start of a name, not for the longest name of
    // its list (a SUNAT catalogue's names run to 60 characters).
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kCodigoYNombreCaracteres);
}

// Does nothing when the mode is unchanged, so repeated input updates cost no new layout. A real
// change alters both the width asked for and the painted text, hence the geometry update and the
// repaint.
void FacturacionCatalogoCombo::setCodeOnly(bool codeOnly)
{
    if (codeOnly == m_codeOnly)
        return;
    m_codeOnly = codeOnly;
    // A box that shows only the code needs room for a code.
    setMinimumContentsLength(codeOnly ? kCodigoCaracteres : kCodigoYNombreCaracteres);
    updateGeometry();
    update();
}

void FacturacionCatalogoCombo::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString codigo = currentData().toString();
    // Relies on the item text starting with its code, as fila() builds it: code "01" in "01 ·
    // Factura" leaves " · Factura". With no current entry both parts are empty and just the frame
    // is drawn.
    const QString resto = m_codeOnly || currentIndex() < 0 ? QString() : currentText().mid(codigo.size());
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect area = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    QFont bold = font();
    bold.setWeight(m_codeOnly ? QFont::DemiBold : QFont::Bold);
    painter.setFont(bold);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    const QFontMetrics boldMetrics(bold);
    const QString codigoCortado = boldMetrics.elidedText(codigo, Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, codigoCortado);
    if (resto.isEmpty())
        return;
    // Measured on the bold, already elided code, so the name starts right where it ends: in an
    // area 100 wide, a code of 18 leaves 82 for the name.
    const int usado = boldMetrics.horizontalAdvance(codigoCortado);
    QRect restoArea = area.adjusted(usado, 0, 0, 0);
    painter.setFont(font());
    painter.drawText(restoArea, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(resto, Qt::ElideRight, restoArea.width()));
}

FacturacionCatalogoSelector::FacturacionCatalogoSelector(QWidget *parent)
    : QWidget(parent)
    , m_report(appTimers().oneShot())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Defined here because the header only forward-declares OneShotTimer, and the unique_ptr needs the
// complete type to delete it.
FacturacionCatalogoSelector::~FacturacionCatalogoSelector() = default;

QString FacturacionCatalogoSelector::fila(const FacturacionCatalogoOpcion &opcion)
{
    return opcion.codigo + QStringLiteral(" · ") + opcion.nombre();
}

// The first match wins if a code is repeated; an empty list gives an empty string.
QString FacturacionCatalogoSelector::resolvedCode() const
{
    for (const FacturacionCatalogoOpcion &o : m_inputs.opciones) {
        if (o.codigo == m_inputs.seleccionado)
            return o.codigo;
    }
    return m_inputs.opciones.isEmpty() ? QString() : m_inputs.opciones.first().codigo;
}

void FacturacionCatalogoSelector::setInputs(const FacturacionCatalogoSelectorInputs &inputs)
{
    m_inputs = inputs;
    rebuild();
}

void FacturacionCatalogoSelector::rebuild()
{
    // The key holds the label and the codes in order, such as "fact-cat-Tipo-01,03". A new
    // selection or a changed name leaves it as it was, so the same box is refilled and a pending
    // report survives.
    QStringList codigos;
    for (const FacturacionCatalogoOpcion &o : m_inputs.opciones)
        codigos << o.codigo;
    const QString key = QStringLiteral("fact-cat-") + m_inputs.label + QLatin1Char('-') + codigos.join(QLatin1Char(','));
    if (key != m_key || !m_field) {
        // Another label or entry set: a box made anew, its open list and
        // pending choice gone with the old one.
        m_key = key;
        ++m_rebuilds;
        m_report->cancel();
        if (m_field) {
            // Out of the layout now: the old box must not hold space until it goes.
            m_field->hide();
            layout()->removeWidget(m_field);
            m_field->deleteLater();
        }
        // All three are cleared so that just one of combo and empty label is set afterwards, which
        // the null checks here and in onActivated() depend on.
        m_field = nullptr;
        m_combo = nullptr;
        m_empty = nullptr;
        QWidget *editor = nullptr;
        if (m_inputs.opciones.isEmpty()) {
            m_empty = new QLabel(QStringLiteral("Sin opciones configuradas"));
            QLabel *empty = m_empty;
            followKorvanTheme(empty, [empty] {
                const KorvanThemeData theme = KorvanTheme::of(empty);
                theme.text.bodySmall.withColor(theme.scheme.onSurfaceVariant).applyTo(empty);
            });
            m_empty->setMinimumHeight(40);
            editor = m_empty;
        } else {
            m_combo = new FacturacionCatalogoCombo;
            m_combo->setMaxVisibleItems(m_inputs.compact ? 6 : 9);
            m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // Qt emits activated only for a user's choice, even of the entry already current, so
            // refilling the box below reports nothing.
            connect(m_combo, &QComboBox::activated, this, &FacturacionCatalogoSelector::onActivated);
            editor = m_combo;
        }
        m_field = new KorvanLabeledField(editor, this);
        layout()->addWidget(m_field);
    }
    m_field->setLabelText(m_inputs.label);
    if (m_combo) {
        QList<std::pair<QString, QVariant>> items;
        for (const FacturacionCatalogoOpcion &o : m_inputs.opciones)
            items.append({fila(o), o.codigo});
        fillCombo(m_combo, items, resolvedCode(), ComboItemsLook{QIcon(), true});
        m_combo->setCodeOnly(m_inputs.codeOnly);
        m_combo->setEnabled(m_inputs.enabled);
    }
}

void FacturacionCatalogoSelector::onActivated(int index)
{
    if (!m_inputs.enabled || !m_combo || index < 0)
        return;
    const QString codigo = m_combo->itemData(index).toString();
    if (codigo.isEmpty())
        return;
    // Reported after the event that made the choice, never inside it.
    m_report->start(std::chrono::milliseconds(0), [this, codigo] {
        if (m_onChanged)
            m_onChanged(codigo);
    });
}
