/*
 * Shows and edits the parties of a dispatch guide, keeping the values in PartyLookup objects and
 * treating the widgets as a view of them. User input goes to the look-up, whose change signal
 * brings the result back through sync(), so a widget's text is not the source of truth. The
 * section wraps two such field groups, consignee and buyer, and derives from the motive code which
 * of them can be edited or seen. Its setters store a value and then resynchronise, and the options
 * handed down make each group refill its catalogue and redraw.
 */
#include "features/modules/facturacion/ui/guias/guia_destinatario_section.h"

#include "core/async/async.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/facturacion/guias/domain/guia_party_lookup.h"
#include "features/modules/facturacion/guias/models/guia_catalogos.h"
#include "features/registers/ui/register_lookup_button.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_style.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_sheet_fields.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

KorvanLabeledField *parteCampo(QWidget *editor, const QString &label)
{
    return FinanzasSheetTheme::applyFieldDecoration(editor, [label](const QWidget *context) {
        return FinanzasSheetStyle::standardFieldDecoration(context, label);
    });
}

// Writes a look-up value into a field without disturbing someone who is typing. Each keystroke
// comes back here through the look-up's change signal, and setText would move the cursor to the
// end even for identical text, so equal text is left untouched.
void parteTexto(QLineEdit *field, const QString &text)
{
    if (field->text() == text)
        return;
    const QSignalBlocker blocker(field);
    field->setText(text);
}

} // namespace

GuiaParteFields::GuiaParteFields(PartyLookup &parte, ClientesController &clientes, Options options, QWidget *parent)
    : QWidget(parent)
    , m_parte(parte)
    , m_clientes(clientes)
    , m_options(std::move(options))
    , m_catalogo(new QComboBox)
    , m_tipo(new QComboBox)
    , m_numero(new QLineEdit)
    , m_lookup(new RegisterLookupButton(QString()))
    , m_aviso(new QLabel)
    , m_nombre(new QLineEdit)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_catalogo->setPlaceholderText(QStringLiteral("Opcional"));
    column->addWidget(parteCampo(m_catalogo, QStringLiteral("Catálogo de clientes")));

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_tipo->addItem(QStringLiteral("RUC"), PartyLookup::tipoRuc);
    m_tipo->addItem(QStringLiteral("DNI"), PartyLookup::tipoDni);
    m_tipo->setPlaceholderText(QStringLiteral("—"));
    KorvanLabeledField *tipoWrap = parteCampo(m_tipo, QStringLiteral("Tipo doc."));
    tipoWrap->setFixedWidth(110);
    row->addWidget(tipoWrap, 0, Qt::AlignTop);
    auto *numeroColumn = new QVBoxLayout;
    numeroColumn->setSpacing(4);
    // The pattern accepts an empty field as well as digits, so clearing the number is valid input;
    // the length limit is set apart, in sync(), because it depends on the document type.
    m_numero->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_numero));
    m_numero->setInputMethodHints(Qt::ImhDigitsOnly);
    ModuleMasterSheetInputOptions numeroOptions;
    numeroOptions.suffixIcon = m_lookup;
    m_numeroWrap = moduleMasterSheetInputDecoration(m_numero, QStringLiteral("RUC"), numeroOptions);
    numeroColumn->addWidget(m_numeroWrap);
    m_aviso->setWordWrap(true);
    numeroColumn->addWidget(m_aviso);
    row->addLayout(numeroColumn, 1);
    column->addLayout(row);
    // Its label follows the type, so not the sheet decoration that keeps its own.
    m_nombreWrap = moduleMasterSheetInputDecoration(m_nombre, QStringLiteral("Razón social"));
    column->addWidget(m_nombreWrap);

    // textEdited fires for user input but not for setText, so the values that sync() writes do not
    // return to the look-up as edits.
    connect(m_numero, &QLineEdit::textEdited, this, [this](const QString &text) { m_parte.onNumeroEditado(text); });
    // Enter starts the same look-up as the button. The sending flag is tested when the key is
    // pressed, so it reflects the latest setOptions() call and not the options given at
    // construction.
    connect(m_numero, &QLineEdit::returnPressed, this, [this] {
        if (!m_options.enviando)
            startDetached(m_parte.consultar(), QStringLiteral("[GuiaParte]"));
    });
    connect(m_lookup, &RegisterLookupButton::clicked, this, [this] {
        if (!m_options.enviando)
            startDetached(m_parte.consultar(), QStringLiteral("[GuiaParte]"));
    });
    connect(m_nombre, &QLineEdit::textEdited, this, [this](const QString &text) { m_parte.setNombre(text); });
    // activated is emitted for a user's choice and not for setCurrentIndex, which lets sync()
    // select a type without the look-up treating it as a new decision.
    connect(m_tipo, &QComboBox::activated, this,
            [this](int i) { m_parte.onTipoDocElegido(m_tipo->itemData(i).toString()); });
    // The first row carries an invalid QVariant, which is how "other" is told apart from a
    // customer. For a customer row the id is searched again among the active customers as they are
    // now, so nothing is applied if that customer has since gone or been deactivated.
    connect(m_catalogo, &QComboBox::activated, this, [this](int i) {
        const QVariant id = m_catalogo->itemData(i);
        if (!id.isValid()) {
            m_parte.elegirOtro();
            return;
        }
        for (const Cliente &c : clientesActivos())
            if (c.idCliente == id.toLongLong())
                m_parte.aplicarCliente(c);
    });
    // The two sources refresh different amounts: a change in the party redraws the values, while a
    // change in the customer register also rebuilds the catalogue rows before redrawing.
    connect(&m_parte, &PartyLookup::changed, this, &GuiaParteFields::sync);
    connect(&m_clientes, &RegisterController::changed, this, &GuiaParteFields::syncCatalogo);
    // The notice keeps the palette it is styled with: it follows the theme itself.
    followKorvanTheme(m_aviso, [this] {
        const KorvanThemeData theme = KorvanTheme::of(this);
        theme.text.bodySmall.withColor(theme.scheme.onSurfaceVariant).applyTo(m_aviso);
    });
    // One call is enough for the first fill, since syncCatalogo() ends in sync(). It comes last
    // because sync() uses both field wrappers, which are null until the layout above is built.
    syncCatalogo();
}

// The catalogue is rebuilt and not just redrawn because the label of its first row is part of the
// options.
void GuiaParteFields::setOptions(const Options &options)
{
    m_options = options;
    syncCatalogo();
}

QList<Cliente> GuiaParteFields::clientesActivos() const
{
    QList<Cliente> activos;
    for (const Cliente &c : m_clientes.items())
        if (c.esActivo)
            activos << c;
    // Names are compared in lower case, so "ana" and "Ana" count as equal; the stable sort then
    // keeps them in the register's order and the rows do not swap between rebuilds.
    std::stable_sort(activos.begin(), activos.end(), [](const Cliente &a, const Cliente &b) {
        return a.displayName().toLower() < b.displayName().toLower();
    });
    return activos;
}

// Refills the catalogue from the active customers. Clearing the box loses its selection, so the
// closing sync() restores it from the customer id held by the look-up; without that step every
// register change would appear to drop the chosen customer.
void GuiaParteFields::syncCatalogo()
{
    const QSignalBlocker blocker(m_catalogo);
    m_catalogo->clear();
    m_catalogo->addItem(m_options.otroLabel, QVariant());
    for (const Cliente &c : clientesActivos())
        m_catalogo->addItem(c.displayShortName() + QStringLiteral(" · ") + c.rucCliente, c.idCliente);
    sync();
}

// Copies the look-up's state and the options into the widgets. It can run at any time after
// construction, because it reads no widget to decide what the party's values are.
void GuiaParteFields::sync()
{
    const bool dni = m_parte.esDni();
    {
        const QSignalBlocker blocker(m_catalogo);
        // Rows are offset by the "other" row: the first active customer is index 1. With no
        // customer chosen, or one no longer listed, the search gives -1 and max(0, -1) selects row
        // 0.
        const int at = m_parte.clienteId() ? m_catalogo->findData(*m_parte.clienteId()) : -1;
        m_catalogo->setCurrentIndex(std::max(0, at));
    }
    {
        const QSignalBlocker blocker(m_tipo);
        // An unknown or empty type is not found and gives index -1, which leaves the box without a
        // selection and shows its dash placeholder.
        m_tipo->setCurrentIndex(m_tipo->findData(m_parte.tipoDoc().trimmed()));
    }
    // The limit must change before the text is written, since QLineEdit cuts text to its maximum
    // length: going from DNI to RUC with 8 still in force would show an 11-digit number as its
    // first 8 digits.
    m_numero->setMaxLength(dni ? 8 : 11);
    parteTexto(m_numero, m_parte.numero());
    parteTexto(m_nombre, m_parte.nombre());
    // The wrapper is stored as a plain QWidget, so these casts hold only while the constructor
    // assigns a KorvanLabeledField to both wrapper members.
    static_cast<KorvanLabeledField *>(m_numeroWrap)->setLabelText(dni ? QStringLiteral("DNI") : QStringLiteral("RUC"));
    m_numero->setPlaceholderText(dni ? QStringLiteral("8 dígitos") : QStringLiteral("11 dígitos"));
    static_cast<KorvanLabeledField *>(m_numeroWrap)->setErrorText(m_parte.docError().value_or(QString()));
    static_cast<KorvanLabeledField *>(m_nombreWrap)
        ->setLabelText(dni ? QStringLiteral("Nombres y apellidos") : QStringLiteral("Razón social"));
    m_lookup->button()->setToolTip(dni ? QStringLiteral("Consultar DNI") : QStringLiteral("Consultar RUC"));
    m_lookup->setLoading(m_parte.buscando());
    m_lookup->setVisible(!m_options.bloqueado);
    // The loading text takes precedence over any earlier information, so an old notice is not
    // shown during a new DNI look-up. The label is hidden for RUC even if text remains.
    const QString aviso = m_parte.dniLoading() ? QStringLiteral("Detectando datos…") : m_parte.dniInfo().value_or(QString());
    m_aviso->setText(aviso);
    m_aviso->setVisible(dni && !aviso.isEmpty());
    // Locking works in degrees. A motive that fixes the party disables catalogue, type and number
    // but leaves the name editable, while sending disables all of them. The number is also locked
    // during a look-up, so it cannot be edited while the reply is pending.
    const bool libre = !m_options.enviando && !m_options.bloqueado;
    m_catalogo->setEnabled(libre);
    m_tipo->setEnabled(libre);
    m_numero->setEnabled(libre && !m_parte.buscando());
    m_lookup->setEnabled(!m_options.enviando);
    m_nombre->setEnabled(!m_options.enviando);
}

// Builds both groups at once and keeps the buyer's hidden until needed, so adding a buyer is a
// change of visibility. Only the buyer's look-up is kept as a member, because removing the buyer
// has to reset it.
GuiaDestinatarioSection::GuiaDestinatarioSection(PartyLookup &destinatario, PartyLookup &comprador,
                                                 ClientesController &clientes, QWidget *parent)
    : QWidget(parent)
    , m_compradorParte(comprador)
    , m_hint(new QLabel)
    , m_dest(new GuiaParteFields(destinatario, clientes, {}))
    , m_compBlock(new QWidget)
    , m_comp(new GuiaParteFields(comprador, clientes, {QStringLiteral("Otro comprador"), false, false}))
    , m_agregar(new QToolButton)
    , m_quitar(new QToolButton)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    column->addWidget(m_dest);

    auto *compColumn = new QVBoxLayout(m_compBlock);
    compColumn->setContentsMargins(0, 8, 0, 0);
    compColumn->setSpacing(8);
    auto *header = new QHBoxLayout;
    auto *titulo = new QLabel(QStringLiteral("Comprador"));
    header->addWidget(titulo, 1);
    m_quitar->setToolTip(QStringLiteral("Quitar comprador"));
    m_quitar->setAutoRaise(true);
    header->addWidget(m_quitar);
    compColumn->addLayout(header);
    auto *descripcion = new QLabel(QStringLiteral("Cliente o adquiriente que compró la mercadería."));
    descripcion->setWordWrap(true);
    compColumn->addWidget(descripcion);
    compColumn->addWidget(m_comp);
    column->addWidget(m_compBlock);

    m_agregar->setText(QStringLiteral("Agregar comprador"));
    m_agregar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_agregar->setAutoRaise(true);
    column->addWidget(m_agregar, 0, Qt::AlignLeft);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(FinanzasSheetTheme::groupedSection(this, body, QStringLiteral("person_outline"),
                                                        QStringLiteral("Destinatario")));

    connect(m_agregar, &QToolButton::clicked, this, [this] {
        if (!m_enviando)
            activarComprador();
    });
    connect(m_quitar, &QToolButton::clicked, this, [this] {
        if (!m_enviando)
            quitarComprador();
    });
    // Each text keeps the palette it is styled with, so each follows the theme itself.
    followKorvanTheme(titulo, [this, titulo] { KorvanTheme::of(this).text.labelLarge.withWeight(600).applyTo(titulo); });
    for (QLabel *nota : {descripcion, m_hint})
        followKorvanTheme(nota, [this, nota] {
            const KorvanThemeData theme = KorvanTheme::of(this);
            theme.text.bodySmall.withColor(theme.scheme.onSurfaceVariant).applyTo(nota);
        });
    // The icons are created with a fixed colour, so a theme change requires new ones; restyling
    // the buttons would not recolour them.
    followKorvanTheme(this, [this] {
        const KorvanThemeData theme = KorvanTheme::of(this);
        m_quitar->setIcon(MaterialIcons::icon(QStringLiteral("close"), theme.scheme.onSurfaceVariant));
        m_agregar->setIcon(MaterialIcons::icon(QStringLiteral("add"), theme.scheme.primary));
    });
    sync();
}

// Applies a new motive. A buyer added under a motive that allowed one is removed and its values
// reset, not merely hidden, so they cannot reappear if the user returns to that motive.
void GuiaDestinatarioSection::setMotivo(const QString &codigo)
{
    m_motivo = codigo;
    // Only motive "03" has a buyer apart.
    if (!GuiaRemisionCatalogo::permiteCompradorDistinto(codigo) && m_compradorActivo)
        quitarComprador();
    sync();
}

void GuiaDestinatarioSection::setEnviando(bool enviando)
{
    m_enviando = enviando;
    sync();
}

// Does nothing when the buyer is already active, so listeners get one signal per real change.
void GuiaDestinatarioSection::activarComprador()
{
    if (m_compradorActivo)
        return;
    m_compradorActivo = true;
    sync();
    emit compradorActivoCambiado(true);
}

// The look-up is reset even if the buyer was inactive, but the signal is sent only on a real
// change. The flag is updated before the signal, so a listener calling compradorActivo() reads the
// new state.
void GuiaDestinatarioSection::quitarComprador()
{
    m_compradorParte.reset();
    const bool estaba = m_compradorActivo;
    m_compradorActivo = false;
    sync();
    if (estaba)
        emit compradorActivoCambiado(false);
}

void GuiaDestinatarioSection::sync()
{
    // One-character codes get a leading zero so the comparisons below work for both spellings: " 4
    // " becomes "04", "13" stays as it is, and an empty code stays empty.
    const QString motivo = m_motivo.trimmed().size() == 1 ? QStringLiteral("0") + m_motivo.trimmed() : m_motivo.trimmed();
    QString hint;
    if (motivo == QLatin1String("02"))
        hint = QStringLiteral("Motivo Compra: el destinatario es tu empresa (mismo RUC emisor).");
    else if (motivo == QLatin1String("04"))
        hint = QStringLiteral("Motivo 04: el destinatario es tu empresa (mismo RUC emisor).");
    else
        hint = GuiaRemisionCatalogo::hintCompradorDistinto(motivo).value_or(QString());
    m_hint->setText(hint);
    m_hint->setVisible(!hint.isEmpty());
    const bool bloqueado = motivo == QLatin1String("02") || motivo == QLatin1String("04");
    // Both groups receive options on each pass, so a change of motive or of the sending flag
    // reaches them by the same route. The buyer is never locked by motive, only by sending.
    m_dest->setOptions({QStringLiteral("Otro destinatario"), bloqueado, m_enviando});
    m_comp->setOptions({QStringLiteral("Otro comprador"), false, m_enviando});
    // When the motive allows a buyer, exactly one of the block and the add button is shown;
    // otherwise both are hidden.
    const bool permite = GuiaRemisionCatalogo::permiteCompradorDistinto(motivo);
    m_compBlock->setVisible(permite && m_compradorActivo);
    m_agregar->setVisible(permite && !m_compradorActivo);
    m_agregar->setEnabled(!m_enviando);
    m_quitar->setEnabled(!m_enviando);
}
