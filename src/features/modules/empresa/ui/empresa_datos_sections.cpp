/*
 * Builds three cards about the company: identification, contact, and tax regime. The first two are
 * read-only: dataRow makes each line and hands back its value label, and refresh fills the labels
 * from EmpresaDatosState whenever that signals a change. The tax card draws on two sources, the
 * stored data for its summary and EmpresaFiscalState for an edit form that opens in place. Edits
 * go into the fiscal state, and its changed signal brings the button, the form and the save action
 * up to date. Each constructor ends with a refresh, so a card does not wait for the first signal
 * to show its values.
 */
#include "features/modules/empresa/ui/empresa_datos_sections.h"

#include "core/async/async.h"
#include "features/modules/empresa/controllers/empresa_datos_state.h"
#include "features/modules/empresa/models/empresa_fiscal_rules.h"
#include "features/modules/empresa/ui/empresa_fiscal_state.h"
#include "features/modules/empresa/ui/empresa_fiscal_widgets.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/sheet_layout_parts.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>



namespace {

const QString kDatosSectionsTag = QStringLiteral("[EmpresaScreen]");

// Text that is empty or only spaces becomes a dash, so a row never looks blank; other text is
// shown trimmed.
QString oGuion(const QString &value)
{
    const QString t = value.trimmed();
    return t.isEmpty() ? QStringLiteral("—") : t;
}

// The rows' rule, fainter than a plain divider.
QWidget *divider()
{
    return dividerLine(nullptr, 0.6);
}

// One read-only row: icon, the label in the meta style over the value in heavy
// weight (selectable, at most three lines).
QWidget *dataRow(const QString &icon, const QString &label, QLabel **valueOut)
{
    // The row has no parent until the caller adds it to a layout. The label stored in valueOut
    // belongs to the row, so it is valid only as long as the row exists.
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(10);
    auto *ic = new QLabel(row);
    followKorvanTheme(ic, [ic, icon] {
        ic->setPixmap(MaterialIcons::pixmap(icon, 18, KorvanTheme::brandIconColor(ic), ic->devicePixelRatioF()));
    });
    h->addWidget(ic, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(empresa_ui::themedLabel(label, [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); }, row));
    auto *value = empresa_ui::themedLabel(QStringLiteral("—"),
                              [](const QWidget *w) {
                                  // A copy of the theme's style, so the heavier weight stays with
                                  // this label and does not alter the shared one.
                                  KorvanTextStyle s = KorvanTheme::of(w).text.bodyMedium;
                                  s.weight = 800;
                                  return s.withColor(KorvanTheme::of(w).scheme.onSurface);
                              },
                              row);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The cap is a height in pixels taken from the font at this moment: with a line spacing of 18
    // it is 18 x 3 + 4 = 58. Text that needs more is cut off in the display, while the label still
    // holds all of it.
    value->setMaximumHeight(value->fontMetrics().lineSpacing() * 3 + 4);
    col->addWidget(value);
    h->addLayout(col, 1);
    *valueOut = value;
    return row;
}

QWidget *glassCardOf(QWidget *content)
{
    return KorvanPanels::serviciosGlassCard(nullptr, content, QMargins(12, 12, 12, 12), 18, false,
                                            KorvanTheme::of(content).scheme.primary);
}

} // namespace

// The rows come before the connection and the first refresh because dataRow is what sets the three
// label pointers that refresh writes through. The data is taken as const: this card only reads it.
EmpresaIdentificacionSection::EmpresaIdentificacionSection(const EmpresaDatosState &datos, QWidget *parent)
    : QWidget(parent)
    , m_datos(datos)
{
    setObjectName(QStringLiteral("empresaIdentidad"));
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(dataRow(QStringLiteral("badge_outlined"), QStringLiteral("RUC"), &m_ruc));
    col->addWidget(divider());
    col->addWidget(dataRow(QStringLiteral("business_outlined"), QStringLiteral("Razón social"), &m_razon));
    col->addWidget(divider());
    col->addWidget(dataRow(QStringLiteral("storefront_outlined"), QStringLiteral("Nombre comercial"), &m_nombre));
    m_ruc->setObjectName(QStringLiteral("empresaIdentidadRuc"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(empresa_ui::sectionCard(QStringLiteral("info_outlined"), QStringLiteral("Identificación de la Empresa"),
                                              glassCardOf(content)));
    connect(&m_datos, &EmpresaDatosState::changed, this, &EmpresaIdentificacionSection::refresh);
    refresh();
}

void EmpresaIdentificacionSection::refresh()
{
    const EmpresaCamposDatos &c = m_datos.campos();
    m_ruc->setText(oGuion(c.ruc));
    m_razon->setText(oGuion(c.razonSocial));
    m_nombre->setText(oGuion(c.nombreComercial));
}

EmpresaContactoSection::EmpresaContactoSection(const EmpresaDatosState &datos, QWidget *parent)
    : QWidget(parent)
    , m_datos(datos)
{
    setObjectName(QStringLiteral("empresaContacto"));
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(dataRow(QStringLiteral("storefront_outlined"), QStringLiteral("Nombre comercial"), &m_nombre));
    col->addWidget(divider());
    auto *fila1 = new QHBoxLayout;
    fila1->setSpacing(12);
    // The stretch factors 2 and 1 share the width left after the spacing: of 312 pixels, 12 go to
    // the gap, 200 to the email and 100 to the phone, as long as the minimum widths allow it.
    fila1->addWidget(dataRow(QStringLiteral("alternate_email"), QStringLiteral("Email de contacto"), &m_email), 2);
    fila1->addWidget(dataRow(QStringLiteral("phone_outlined"), QStringLiteral("Teléfono / WhatsApp"), &m_telefono), 1);
    col->addLayout(fila1);
    col->addWidget(divider());
    auto *fila2 = new QHBoxLayout;
    fila2->setSpacing(12);
    fila2->addWidget(dataRow(QStringLiteral("person_outline"), QStringLiteral("Rol usuario app"), &m_rolApp), 2);
    fila2->addWidget(dataRow(QStringLiteral("admin_panel_settings_outlined"), QStringLiteral("Rol Fiscora"), &m_rolFiscora), 1);
    col->addLayout(fila2);
    m_rolFiscora->setObjectName(QStringLiteral("empresaContactoRolFiscora"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(empresa_ui::sectionCard(QStringLiteral("contact_mail_outlined"), QStringLiteral("Contacto y documentos"),
                                              glassCardOf(content)));
    connect(&m_datos, &EmpresaDatosState::changed, this, &EmpresaContactoSection::refresh);
    refresh();
}

void EmpresaContactoSection::refresh()
{
    const EmpresaCamposDatos &c = m_datos.campos();
    m_nombre->setText(oGuion(c.nombreComercial));
    m_email->setText(oGuion(c.emailContacto));
    m_telefono->setText(oGuion(c.telefonoContacto));
    // The two roles come from the state's own getters, not from the company fields used above.
    m_rolApp->setText(oGuion(m_datos.rolUsuarioApp()));
    m_rolFiscora->setText(oGuion(m_datos.rolFiscora()));
}

// Puts a summary, an edit button and a form in one column and leaves it to refresh to decide which
// of them is shown. Both states are held by reference and not owned, so they must outlive the
// card.
EmpresaRegimenTributarioSection::EmpresaRegimenTributarioSection(const EmpresaDatosState &datos, EmpresaFiscalState &state,
                                                                 QWidget *parent)
    : QWidget(parent)
    , m_datos(datos)
    , m_state(state)
{
    setObjectName(QStringLiteral("empresaRegimen"));
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto *resumenContent = new QWidget;
    auto *rc = new QVBoxLayout(resumenContent);
    rc->setContentsMargins(0, 0, 0, 0);
    rc->addWidget(dataRow(QStringLiteral("gavel_outlined"), QStringLiteral("Régimen tributario"), &m_resumenRegimen));
    rc->addWidget(divider());
    rc->addWidget(dataRow(QStringLiteral("percent"), QStringLiteral("Tasa pago a cuenta"), &m_resumenTasa));
    m_resumenRegimen->setObjectName(QStringLiteral("empresaRegimenResumen"));
    m_resumenTasa->setObjectName(QStringLiteral("empresaRegimenTasa"));
    m_resumenTasa->setWordWrap(true);
    // m_resumen is the shell around both summary rows, so refresh can hide the rows, their divider
    // and the frame with one call.
    m_resumen = KorvanPanels::empresaInlineFormShell(content, resumenContent);
    col->addWidget(m_resumen);

    m_edit = new QPushButton(content);
    m_edit->setObjectName(QStringLiteral("empresaRegimenEditar"));
    applyUploaderButtonStyle(m_edit);
    followKorvanTheme(m_edit, [this] {
        m_edit->setIcon(MaterialIcons::icon(QStringLiteral("add_chart"), KorvanTheme::brandIconColor(m_edit)));
    });
    connect(m_edit, &QPushButton::clicked, &m_state, &EmpresaFiscalState::abrirFormTributario);
    col->addWidget(m_edit);

    auto *formContent = new QWidget;
    auto *fc = new QVBoxLayout(formContent);
    fc->setContentsMargins(0, 0, 0, 0);
    fc->setSpacing(12);
    m_regimen = new QComboBox(formContent);
    m_regimen->setObjectName(QStringLiteral("empresaRegimenSelector"));
    m_regimen->addItems(empresa_fiscal::regimenesTributarios());
    // activated fires only for a choice made by the user. The setCurrentIndex in refresh does not
    // trigger it, so a refresh cannot pass a regime back to the state as if it had been picked.
    connect(m_regimen, &QComboBox::activated, this, [this](int index) {
        m_state.elegirRegimen(m_regimen->itemText(index));
    });
    fc->addWidget(moduleMasterSheetDropdownDecoration(m_regimen, QStringLiteral("Régimen tributario"),
                                                      QStringLiteral("gavel_outlined")));
    m_coeficiente = new QLineEdit(formContent);
    m_coeficiente->setObjectName(QStringLiteral("empresaRegimenCoeficiente"));
    m_coeficiente->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(m_coeficiente, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.regimen.coeficiente = t; });
    ModuleMasterSheetInputOptions opts;
    opts.prefixIcon = QStringLiteral("percent");
    // Kept in its own type for the moment, because labelView is needed below to let the label
    // wrap.
    KorvanLabeledField *coeficiente =
        moduleMasterSheetInputDecoration(m_coeficiente, QStringLiteral("Coeficiente art. 85 (opcional, ej. 0.0117)"), opts);
    // The long label wraps rather than widen a narrow window.
    coeficiente->labelView()->setWordWrap(true);
    m_coeficienteRow = coeficiente;
    fc->addWidget(m_coeficienteRow);
    auto *botones = new QHBoxLayout;
    botones->setSpacing(12);
    // Made idle and with an empty action; the refresh at the end of the constructor supplies the
    // real one.
    m_save = moduleMasterSheetSaveButton(formContent, false, {});
    m_save->setObjectName(QStringLiteral("empresaRegimenGuardar"));
    botones->addWidget(m_save, 1);
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), formContent);
    cancelar->setObjectName(QStringLiteral("empresaRegimenCancelar"));
    applyEmpresaSectionSecondaryActionStyle(cancelar);
    cancelar->setIcon(MaterialIcons::icon(QStringLiteral("close")));
    connect(cancelar, &QPushButton::clicked, &m_state, &EmpresaFiscalState::cerrarFormTributario);
    botones->addWidget(cancelar, 1);
    fc->addLayout(botones);
    m_form = KorvanPanels::empresaInlineFormShell(content, formContent);
    col->addWidget(m_form);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(empresa_ui::sectionCard(QStringLiteral("account_balance_wallet_outlined"),
                                              QStringLiteral("Régimen Tributario"), content));
    // Either state can change alone: opening the form touches only the fiscal state, while newly
    // loaded data alters the summary. Both signals therefore lead to the same full refresh.
    connect(&m_state, &EmpresaFiscalState::changed, this, &EmpresaRegimenTributarioSection::refresh);
    connect(&m_datos, &EmpresaDatosState::changed, this, &EmpresaRegimenTributarioSection::refresh);
    refresh();
}

void EmpresaRegimenTributarioSection::refresh()
{
    const bool registrado = m_state.tieneTributarioRegistrado();
    const std::optional<EmpresaDatos> &datos = m_datos.datos();
    m_resumen->setVisible(registrado);
    // Missing data, an unset regime and one made of spaces all give the same text. The check for
    // datos comes first, as the optional must not be dereferenced while empty.
    m_resumenRegimen->setText(datos && !datos->regimenTributario.value_or(QString()).trimmed().isEmpty()
                                  ? datos->regimenTributario->trimmed()
                                  : QStringLiteral("No configurado"));
    m_resumenTasa->setText(datos ? empresa_fiscal::tasaPagoCuentaTexto(*datos) : QStringLiteral("—"));
    m_edit->setText(registrado ? QStringLiteral("Editar configuración tributaria")
                               : QStringLiteral("Agregar configuración tributaria"));
    const EmpresaFiscalState::Regimen &r = m_state.regimen;
    // Disabled while the form is open, so a second click cannot open it again in the middle of an
    // edit.
    m_edit->setEnabled(!r.formOpen);
    m_form->setVisible(r.formOpen);
    // No choice gives -1, and so does a regime that is not in the list, since indexOf returns -1
    // for it. In both cases the box shows no selection instead of the first entry.
    const int index = r.eleccion ? empresa_fiscal::regimenesTributarios().indexOf(*r.eleccion) : -1;
    m_regimen->setCurrentIndex(index);
    m_coeficienteRow->setVisible(empresa_fiscal::regimenConCoeficiente(r.eleccion));
    // setText moves the cursor to the end and clears the undo history. While the user types, the
    // state already holds the same text, so skipping equal values lets a digit be inserted in the
    // middle of 0.0117 without the cursor jumping.
    if (m_coeficiente->text() != r.coeficiente)
        m_coeficiente->setText(r.coeficiente);
    m_save->setBusy(r.saving);
    // The button keeps the action after this method returns. The QPointer turns null when the
    // state is destroyed, so a late click then does nothing instead of reaching a dead object.
    QPointer<EmpresaFiscalState> state(&m_state);
    // During a save the action is empty, so a further click cannot start a second one; the refresh
    // after saving ends puts it back. The explicit std::function gives both branches of the
    // conditional a common type.
    m_save->setAction(r.saving ? std::function<void()>() : [state] {
        if (state)
            startDetached(state->guardarDatosTributarios(), kDatosSectionsTag);
    });
}
