/*
 * Builds the detraction block of the issuing forms: a code combo with its own painted entries, a
 * percentage field and an origin and destination pair that appears for route codes. State comes in
 * through setInputs, which keeps a copy, refills the combo and shows or hides the route. User
 * changes go out through callbacks, and the chosen code takes effect in the combo's inputs only
 * when the owner calls setInputs again. The percentage takes a different path: its text is
 * mirrored in both directions with the owner's line edit, under a flag that stops the echo.
 */
#include "features/modules/facturacion/ui/shared/facturacion_detraccion_form.h"

#include "core/formatting/app_format.h"

#include "core/time/timers.h"
#include "features/modules/facturacion/base/domain/facturacion_detraccion_catalogo.h"
#include "features/modules/facturacion/ui/shared/guia_ruta_punto_field.h"
#include "features/modules/facturacion/ui/shared/facturacion_catalogo_selector.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "widgets/combo_items.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_fields.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The extra roles start one past Qt::UserRole because that role holds the code, which
// QComboBox::itemData reads by default.
constexpr int kDetraccionRoleDescripcion = Qt::UserRole + 1;
constexpr int kDetraccionRolePorcentaje = Qt::UserRole + 2;

// An open-list entry: the code in a tinted pill, beside it the description
// (two lines at most) above "<percentage> % SUNAT".
class DetraccionEntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), 56};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const KorvanThemeData theme = KorvanTheme::of(option.widget);
        // The view paints its entries with one shared painter, so the pen, brush, font and render
        // hint set here must be undone by the matching restore.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
            p->fillRect(option.rect, korvan_color::withAlpha(theme.scheme.primary, 0.08));
        const QString codigo = index.data(Qt::UserRole).toString();
        QFont bold = option.font;
        bold.setBold(true);
        const QFontMetrics bm(bold);
        // The pill is as wide as the bold code plus 8 pixels on each side, and its top lies 12
        // above the centre for a height of 24. The text column starts from the pill's right edge,
        // so a longer code narrows the description.
        const QRect pill(option.rect.left() + 10, option.rect.center().y() - 12, bm.horizontalAdvance(codigo) + 16, 24);
        p->setPen(Qt::NoPen);
        p->setBrush(korvan_color::withAlpha(theme.scheme.primary, 0.12));
        p->drawRoundedRect(pill, 8, 8);
        p->setFont(bold);
        p->setPen(theme.scheme.primary);
        p->drawText(pill, Qt::AlignCenter, codigo);
        const QRect text(pill.right() + 10, option.rect.top() + 6, option.rect.right() - pill.right() - 20,
                         option.rect.height() - 12);
        QFont small = option.font;
        small.setPointSizeF(option.font.pointSizeF() * 0.85);
        const QFontMetrics sm(small);
        // The description gets what the percentage line leaves: an entry 56 high gives a text area
        // of 44, less one line of the small font.
        const QRect descripcion(text.left(), text.top(), text.width(), text.height() - sm.height());
        p->setFont(option.font);
        p->setPen(theme.scheme.onSurface);
        const QString d = index.data(kDetraccionRoleDescripcion).toString();
        // Eliding to twice the width approximates two wrapped lines: for a column 200 wide, the
        // text is cut where it would pass 400 on a single line.
        p->drawText(descripcion, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                    QFontMetrics(option.font).elidedText(d, Qt::ElideRight, descripcion.width() * 2));
        p->setFont(small);
        p->setPen(theme.scheme.onSurfaceVariant);
        p->drawText(QRect(text.left(), text.bottom() - sm.height(), text.width(), sm.height()), Qt::AlignLeft,
                    index.data(kDetraccionRolePorcentaje).toString());
        p->restore();
    }
};

KorvanNumberFieldOptions porcentajeOptions()
{
    KorvanNumberFieldOptions o;
    o.label = QStringLiteral("Porcentaje detracción");
    o.rule = FacturacionDetraccionCatalogo::reglaPorcentaje();
    o.suffixIcon = new QLabel(QStringLiteral("%"));
    return o;
}

} // namespace

// The line edit is taken from the money field, so m_porcentajeField must stay declared before
// m_porcentaje: members are initialised in declaration order, whatever the order of this list.
FacturacionDetraccionForm::FacturacionDetraccionForm(UbigeosApi &api, QLineEdit *porcentaje, QLineEdit *lugarOrigen,
                                                     QLineEdit *lugarDestino, QWidget *parent)
    : QWidget(parent)
    , m_api(&api)
    , m_porcentajeOwner(porcentaje)
    , m_lugarOrigen(lugarOrigen)
    , m_lugarDestino(lugarDestino)
    , m_codigo(new FacturacionCatalogoCombo)
    , m_porcentajeField(new KorvanMoneyField(porcentajeOptions()))
    , m_porcentaje(m_porcentajeField->edit())
    , m_route(new QWidget)
    , m_report(appTimers().oneShot())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_codigo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_codigo->setItemDelegate(new DetraccionEntryDelegate(m_codigo));
    // The list is kept as a member because setInputs fills the combo from it again on each call.
    for (const FacturacionDetraccionOpcion &o : FacturacionDetraccionCatalogo::opciones())
        m_items.append({o.codigo + QStringLiteral(" · ") + o.descripcion, o.codigo});
    fillCombo(m_codigo, m_items, FacturacionDetraccionCatalogo::codigoDefault(), ComboItemsLook{QIcon(), true});
    for (int i = 0; i < m_codigo->count(); ++i) {
        const FacturacionDetraccionOpcion o = FacturacionDetraccionCatalogo::opcion(m_codigo->itemData(i).toString());
        m_codigo->setItemData(i, o.descripcion, kDetraccionRoleDescripcion);
        m_codigo->setItemData(i, FacturacionDetraccionCatalogo::textoPorcentaje(o.porcentaje) + QStringLiteral(" % SUNAT"),
                              kDetraccionRolePorcentaje);
    }
    auto *codigoField = new KorvanLabeledField(m_codigo);
    codigoField->setLabelText(QStringLiteral("Bien/servicio (cat. 54)"));
    column->addWidget(codigoField);
    // QComboBox emits activated only for a choice made by the user, so the refills in setInputs do
    // not come back as code changes.
    connect(m_codigo, &QComboBox::activated, this, [this](int i) {
        if (!m_inputs.enabled)
            return;
        QString codigo = m_codigo->itemData(i).toString();
        // An entry without a code reports the normalised current code instead, so the owner's
        // callback is not handed the blank.
        if (codigo.isEmpty())
            codigo = FacturacionDetraccionCatalogo::normalizarCodigo(m_inputs.codigo);
        // The owner is told from a zero delay timer, after the combo's own signal has returned,
        // since its answer may well be a setInputs call that refills this same combo. The code is
        // captured by value because the selection can change before then.
        m_report->start(std::chrono::milliseconds(0), [this, codigo] {
            if (m_onCodigo)
                m_onCodigo(codigo);
        });
    });

    // Read by the one amount reader: "1,5" is 1.5, and a text it refuses
    // (letters, "1.250,5") says so under the field instead of being dropped.
    m_porcentajeField->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(m_porcentajeField);
    // Once the typing ends, a percentage that reads shows with the amounts'
    // decimal mark ("1,5" becomes "1.5"); a refused text stays to be fixed.
    connect(m_porcentaje, &QLineEdit::editingFinished, this, [this] {
        // The text is rewritten only when it reads as a number and differs from the formatted
        // form. The rewrite raises textChanged, so the owner's input receives the formatted text
        // too.
        const NumberFieldReading leido = m_porcentajeField->check();
        if (leido.ok() && leido.value && m_porcentaje->text() != formatAppNumber(*leido.value))
            m_porcentaje->setText(formatAppNumber(*leido.value));
    });
    // Without an owner's input the field works alone. With one, its text is copied before the
    // signals are connected, so the first fill is not sent back.
    if (m_porcentajeOwner) {
        m_porcentaje->setText(m_porcentajeOwner->text());
        // The flag breaks the loop between the two inputs: the owner changes to "4", the field is
        // set to "4", and the field's own textChanged finds m_syncing set and returns.
        connect(m_porcentajeOwner, &QLineEdit::textChanged, this, [this](const QString &t) {
            if (m_syncing || m_porcentaje->text() == t)
                return;
            m_syncing = true;
            m_porcentaje->setText(t);
            m_syncing = false;
        });
        // Typed text goes to the owner as it stands, even while it does not read as a number. The
        // owner's input is held by a QPointer, so once it is destroyed this does nothing.
        connect(m_porcentaje, &QLineEdit::textChanged, this, [this](const QString &t) {
            if (m_syncing || !m_porcentajeOwner)
                return;
            m_syncing = true;
            m_porcentajeOwner->setText(t);
            m_syncing = false;
        });
    }

    auto *routeColumn = new QVBoxLayout(m_route);
    routeColumn->setContentsMargins(0, 0, 0, 0);
    routeColumn->setSpacing(12);
    column->addWidget(m_route);
    m_route->hide();
    setInputs(m_inputs);
}

FacturacionDetraccionForm::~FacturacionDetraccionForm() = default;

// Asks isHidden rather than isVisible, so the answer is right even before the form itself is on
// screen.
bool FacturacionDetraccionForm::routeShown() const
{
    return !m_route->isHidden();
}

// The two fields are built on first need and always together, so testing m_origen is enough for
// both. Their starting values come from m_inputs, which setInputs must have stored before calling
// this.
void FacturacionDetraccionForm::ensureRoute()
{
    if (m_origen)
        return;
    GuiaRutaPuntoFieldOptions origen;
    origen.title = QStringLiteral("Ubigeo origen");
    origen.placeLabel = QStringLiteral("Lugar de origen");
    origen.placeController = m_lugarOrigen;
    origen.compact = true;
    origen.value = m_inputs.origen;
    origen.onChanged = [this](const QString &codigo, const UbigeoPick &pick) {
        if (m_onOrigen)
            m_onOrigen(codigo, pick);
    };
    // Copying the origin's options carries over the compact look; the title, label, place input,
    // value and callback are all replaced below.
    GuiaRutaPuntoFieldOptions destino = origen;
    destino.title = QStringLiteral("Ubigeo destino");
    destino.placeLabel = QStringLiteral("Lugar de destino");
    destino.placeController = m_lugarDestino;
    destino.value = m_inputs.destino;
    destino.onChanged = [this](const QString &codigo, const UbigeoPick &pick) {
        if (m_onDestino)
            m_onDestino(codigo, pick);
    };
    m_origen = new GuiaRutaPuntoField(*m_api, origen, m_route);
    m_destino = new GuiaRutaPuntoField(*m_api, destino, m_route);
    m_route->layout()->addWidget(m_origen);
    m_route->layout()->addWidget(m_destino);
}

void FacturacionDetraccionForm::setInputs(const FacturacionDetraccionFormInputs &inputs)
{
    // The earlier code has to be read before m_inputs is overwritten, or no change of code could
    // be seen.
    const QString previo = FacturacionDetraccionCatalogo::normalizarCodigo(m_inputs.codigo);
    m_inputs = inputs;
    const QString codigo = FacturacionDetraccionCatalogo::normalizarCodigo(inputs.codigo);
    // Another code from outside starts the field afresh: an open list closes.
    if (codigo != previo)
        m_codigo->hidePopup();
    fillCombo(m_codigo, m_items, codigo, ComboItemsLook{QIcon(), true});
    m_codigo->setEnabled(inputs.enabled);
    m_porcentaje->setEnabled(inputs.enabled);
    const bool route = FacturacionDetraccionCatalogo::requiereUbigeosRuta(codigo) && !inputs.hideRoute;
    if (route) {
        ensureRoute();
        // A point is written only when it differs, so repeated calls with equal inputs leave the
        // field undisturbed.
        if (m_origen->value() != inputs.origen)
            m_origen->setValue(inputs.origen);
        if (m_destino->value() != inputs.destino)
            m_destino->setValue(inputs.destino);
        m_origen->setFieldEnabled(inputs.enabled);
        m_destino->setFieldEnabled(inputs.enabled);
    }
    // Hiding keeps the fields alive; a later route code shows the same ones, brought up to date
    // above.
    m_route->setVisible(route);
}
