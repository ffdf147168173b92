/*
 * Builds the e-invoicing card once, then keeps it in step with EmpresaFiscalState: refresh() runs
 * at the end of the constructor and again on the state's changed() signal. Input travels the other
 * way, since typed text goes straight into the state's facturacion and tecnico structs and clicks
 * call its methods, so the card holds no form values of its own. Uploading a certificate and
 * switching between BETA and PROD are coroutines that first ask the user for a file or a password
 * and then leave the work to a detached task of the state. Both dialogs can be replaced through
 * the constructor.
 */
#include "features/modules/empresa/ui/empresa_facturacion_electronica_card.h"

#include "core/api/json_readers.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/io/local_document.h"
#include "features/modules/empresa/ui/empresa_fiscal_state.h"
#include "features/modules/empresa/ui/empresa_fiscal_widgets.h"
#include "features/modules/empresa/ui/empresa_password_confirm_dialog.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/dual_pill_toggle.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/sheet_layout_parts.h"
#include "widgets/window_resize_watcher.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>



namespace {

// Passed to startDetached with each task the card launches, so they share one tag whichever button
// began them.
const QString kFacturacionElectronicaCardTag = QStringLiteral("[EmpresaScreen]");

// One requirement icon: the text for its tooltip and the field of the service's status object that
// decides whether it is met.
struct Requisito
{
    // Holds accented UTF-8 text, so refresh() reads it with fromUtf8; the keys are plain ASCII and
    // go through fromLatin1.
    const char *label;
    const char *key;
};
// The order matters: the constructor appends one icon per entry to m_requisitos, and refresh()
// pairs icon i with entry i. A new entry needs no other change to get its icon.
constexpr Requisito kRequisitos[] = {
    {"Alta Fiscora", "provisioning_activo"},
    {"Usuario técnico", "credenciales_tecnicas_listas"},
    {"Emisor enlazado", "emisor_fiscal_resuelto"},
};

// The file-open dialog for a signing certificate (.p12, .pfx, .pem), its bytes read off the GUI thread.
QCoro::Task<std::optional<CertificadoElegido>> elegirCertificadoConDialogo(QWidget *parent)
{
    // Blocks in the dialog's own event loop until the user answers. The filter lists each
    // extension in both cases because some platforms match file patterns case-sensitively.
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Certificado digital"), QString(),
                                                      QStringLiteral("Certificado (*.p12 *.pfx *.pem *.P12 *.PFX *.PEM)"));
    // Cancelling leaves the path empty. The nullopt returned here makes elegirYSubirCertificado()
    // stop without a message.
    if (path.isEmpty())
        co_return std::nullopt;
    PlatformFile file{QFileInfo(path).fileName(), path, std::nullopt};
    QCoro::Task<std::optional<QByteArray>> lectura = readPlatformFileBytes(file);
    const std::optional<QByteArray> bytes = co_await std::move(lectura);
    // A failed read gives an empty byte array with the file name still set, so nullopt keeps the
    // single meaning that no file was chosen.
    CertificadoElegido elegido{bytes.value_or(QByteArray()), file.name};
    co_return elegido;
}

} // namespace

// Creates the widgets, connects them to the state and ends with a first refresh(). Visibility,
// enabled flags and field contents are left to refresh(), so a new widget that depends on the
// state needs a line there as well.
EmpresaFacturacionElectronicaCard::EmpresaFacturacionElectronicaCard(EmpresaFiscalState &state, EmpresaFiscalDialogs dialogs,
                                                                     QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_dialogs(std::move(dialogs))
{
    // Each empty dialog is filled in on its own, so a caller can replace the file picker and keep
    // the real password prompt, or the reverse.
    if (!m_dialogs.elegirCertificado)
        m_dialogs.elegirCertificado = [this] { return elegirCertificadoConDialogo(this); };
    if (!m_dialogs.pedirPassword)
        m_dialogs.pedirPassword = [this](QString title, QString message) {
            return pedirPasswordConfirmacion(this, std::move(title), std::move(message));
        };
    setObjectName(QStringLiteral("empresaFacturacionElectronica"));
    // Has no parent yet; it is filled first and handed to sectionCard() at the end of the
    // constructor.
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The spinner and m_body sit in the same column, and refresh() shows exactly one of them.
    m_spinner = empresa_ui::spinnerBox(content, 24, 28);
    col->addWidget(m_spinner);

    m_body = new QWidget(content);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    // The environment switch and the requirement icons.
    auto *fila = new QHBoxLayout;
    fila->setSpacing(10);
    // m_state is a reference and cannot tell when the state is gone. The QPointer turns null at
    // that moment, so the handler that captures it does nothing instead of calling into a
    // destroyed object.
    QPointer<EmpresaFiscalState> st(&m_state);
    // The pills take plain callbacks, not signal connections with a context object, so Qt does not
    // drop them when the card is destroyed. The null check on self does that job.
    QPointer<EmpresaFacturacionElectronicaCard> self(this);
    DualPillToggleButton::Options pillOptions;
    pillOptions.disableTapWhenSelected = true;
    pillOptions.padding = QMargins(4, 8, 4, 8);
    const KorvanColorScheme &scheme = KorvanTheme::of(this).scheme;
    m_beta = new DualPillToggleButton(
        scheme.tertiary, QStringLiteral("science_outlined"), QStringLiteral("BETA"),
        [self] {
            if (self)
                startDetached(self->cambiarModo(false), kFacturacionElectronicaCardTag);
        },
        true, pillOptions);
    m_beta->setObjectName(QStringLiteral("empresaModoBeta"));
    m_prod = new DualPillToggleButton(
        scheme.primary, QStringLiteral("verified_outlined"), QStringLiteral("PROD"),
        [self] {
            if (self)
                startDetached(self->cambiarModo(true), kFacturacionElectronicaCardTag);
        },
        false, pillOptions);
    m_prod->setObjectName(QStringLiteral("empresaModoProd"));
    auto *shell = new DualPillToggleShell(m_beta, m_prod, m_body);
    shell->setFixedWidth(168);
    fila->addWidget(shell);
    fila->addStretch(1);
    for (const Requisito &r : kRequisitos) {
        auto *icon = new QLabel(m_body);
        // Built from the key, not the label: the first icon is named
        // empresaRequisito_provisioning_activo. Renaming a key therefore renames the widget too.
        icon->setObjectName(QStringLiteral("empresaRequisito_") + QString::fromLatin1(r.key));
        icon->setFixedSize(20, 20);
        m_requisitos.append(icon);
        fila->addWidget(icon);
    }
    body->addLayout(fila);
    body->addSpacing(10);

    m_certificado = new EmpresaUploaderToggle(QStringLiteral("verified_user_outlined"), QStringLiteral("Certificado digital"), m_body);
    m_certificado->setObjectName(QStringLiteral("empresaCertificadoToggle"));
    m_certificado->setMetrics({.badge = 20, .top = 6, .right = 8, .icon = 22}, {.badge = 18, .top = 4, .right = 6, .icon = 20});
    m_certificado->setToolTip(QStringLiteral("Certificado digital .p12 / .pfx para firmar comprobantes electrónicos"));
    connect(m_certificado, &QPushButton::clicked, &m_state, &EmpresaFiscalState::toggleCertificadoPanel);
    body->addWidget(m_certificado);

    m_certPanel = new QWidget(m_body);
    auto *cp = new QVBoxLayout(m_certPanel);
    cp->setContentsMargins(0, 16, 0, 0);
    cp->setSpacing(12);
    // The first field takes the password when no certificate is configured and shows a mask once
    // there is one. The second appears when a configured certificate is being replaced.
    m_certPassword = new EmpresaSecretField(QStringLiteral("Contraseña del certificado"), true, m_certPanel);
    m_certNueva = new EmpresaSecretField(QStringLiteral("Nueva contraseña del certificado"), true, m_certPanel);
    // Both fields write to the same certPassword and share one hidden flag. That works because
    // refresh() makes just one of them editable for a given value of certConfigured.
    for (EmpresaSecretField *f : {m_certPassword, m_certNueva}) {
        // Stores the text without calling notify(), so typing does not trigger a refresh of the
        // whole card.
        connect(f, &EmpresaSecretField::textEdited, this, [this](const QString &t) { m_state.facturacion.certPassword = t; });
        // Unlike typing, this has to notify: the field changes between hidden and readable text
        // only when refresh() passes it the new flag.
        connect(f, &EmpresaSecretField::visibilityToggled, this, [this] {
            m_state.facturacion.certPasswordHidden = !m_state.facturacion.certPasswordHidden;
            m_state.notify();
        });
        connect(f, &EmpresaSecretField::editRequested, &m_state, &EmpresaFiscalState::editarCertificado);
    }
    cp->addWidget(m_certPassword);
    cp->addWidget(m_certNueva);
    m_upload = new QPushButton(QStringLiteral("Elegir archivo y subir"), m_certPanel);
    m_upload->setObjectName(QStringLiteral("empresaCertificadoSubir"));
    setKorvanStyleVariant(m_upload, KorvanStyleVariant::filledButton);
    applyModuleSaveFilledButtonStyle(m_upload);
    // The click carries no password check of its own; the coroutine makes it before it opens the
    // picker.
    connect(m_upload, &QPushButton::clicked, this,
            [this] { startDetached(elegirYSubirCertificado(), kFacturacionElectronicaCardTag); });
    cp->addWidget(m_upload);
    m_certCancel = new QPushButton(QStringLiteral("Cancelar"), m_certPanel);
    m_certCancel->setObjectName(QStringLiteral("empresaCertificadoCancelar"));
    applyEmpresaSectionSecondaryActionStyle(m_certCancel);
    m_certCancel->setIcon(MaterialIcons::icon(QStringLiteral("close")));
    connect(m_certCancel, &QPushButton::clicked, &m_state, &EmpresaFiscalState::cerrarCertificadoPanel);
    cp->addWidget(m_certCancel);
    body->addWidget(m_certPanel);
    body->addSpacing(12);

    m_validar = new EmpresaUploaderToggle(QStringLiteral("receipt_long_outlined"), QStringLiteral("Validar requisitos"), m_body);
    m_validar->setObjectName(QStringLiteral("empresaValidarRequisitos"));
    m_validar->setToolTip(QStringLiteral("Check verde = listo para facturar según el servidor (incluye certificado). "
                                         "Los íconos de arriba son solo un desglose parcial de los requisitos."));
    connect(m_validar, &QPushButton::clicked, this, [st] {
        if (st)
            startDetached(st->validarRequisitos(), kFacturacionElectronicaCardTag);
    });
    body->addWidget(m_validar);

    // Needs m_body as parent, so it runs after m_body is created, and it sets the m_tile and
    // m_tec... members that refresh() reads.
    m_tecnico = buildTechnicalPanel();
    body->addWidget(m_tecnico);
    col->addWidget(m_body);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(2);
    layout->addWidget(
        empresa_ui::sectionCard(QStringLiteral("receipt_long_outlined"), QStringLiteral("Facturación electrónica"), content));
    // Connected and called last on purpose. The widget members are raw pointers without initial
    // values, so a refresh before all of them are created would follow garbage pointers.
    connect(&m_state, &EmpresaFiscalState::changed, this, &EmpresaFacturacionElectronicaCard::refresh);
    refresh();
}

// Builds the collapsible support panel: a checkable header, then a body with the notice, a spinner
// and the credentials form. It returns the panel for the caller to place and stores the inner
// widgets in members as it goes. Whether the panel shows, and whether it is open, is decided in
// refresh().
QWidget *EmpresaFacturacionElectronicaCard::buildTechnicalPanel()
{
    auto *panel = new QWidget(m_body);
    panel->setObjectName(QStringLiteral("empresaPanelTecnico"));
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 16, 0, 0);
    v->setSpacing(0);
    v->addWidget(dividerLine());
    m_tile = new QToolButton(panel);
    m_tile->setObjectName(QStringLiteral("empresaPanelTecnicoTile"));
    m_tile->setText(QStringLiteral("Configuración técnica (soporte)"));
    m_tile->setCheckable(true);
    m_tile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_tile->setAutoRaise(true);
    m_tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followKorvanTheme(m_tile, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_tile);
        t.text.titleSmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_tile);
        // A tile header, not a pressed button: muted text on the card, open or closed.
        QColor hover = t.scheme.onSurface;
        // HexArgb writes the alpha first, so 0.06 becomes the prefix 0f: a colour #1c1b1f goes
        // into the style sheet as #0f1c1b1f. The default name() format would drop the alpha and
        // paint a solid hover.
        hover.setAlphaF(0.06);
        m_tile->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; color: %1; padding: 8px 0px; }"
                                             "QToolButton:hover { background: %2; }")
                                  .arg(t.scheme.onSurfaceVariant.name(QColor::HexArgb), hover.name(QColor::HexArgb)));
    });
    // toggled is also emitted when code changes the check state, not just on a click. Comparing
    // with the state first stops a change that came from the state from being sent back to it.
    connect(m_tile, &QToolButton::toggled, this, [this](bool on) {
        if (on != m_state.tecnico.expanded)
            m_state.setTecnicoExpanded(on);
    });
    v->addWidget(m_tile);

    m_tileBody = new QWidget(panel);
    auto *tb = new QVBoxLayout(m_tileBody);
    tb->setContentsMargins(0, 8, 0, 12);
    tb->setSpacing(12);
    // The notice is the service's own text for support staff.
    auto *aviso = new EmpresaWrappedText(QStringLiteral("Solo soporte o entornos con KORVANDALTRUM_ALLOW_TECHNICAL_FISCAL_UI. "
                                             "No compartas estas credenciales con usuarios finales."),
                              [](const QWidget *w) {
                                  return KorvanTheme::of(w).text.bodySmall.withColor(KorvanTheme::of(w).scheme.error);
                              },
                              m_tileBody);
    tb->addWidget(aviso);
    m_tecSpinner = empresa_ui::spinnerBox(m_tileBody, 16, 24);
    tb->addWidget(m_tecSpinner);

    m_tecForm = new QWidget(m_tileBody);
    auto *f = new QVBoxLayout(m_tecForm);
    f->setContentsMargins(0, 0, 0, 0);
    f->setSpacing(12);
    // Makes one labelled line edit bound to one string of Tecnico. The edit is assigned through a
    // reference to the card's member pointer, and the pointer to member tells the handler where to
    // store the text. With Tecnico::email, typing "a" sets m_state.tecnico.email to "a".
    const auto campo = [this, f](QLineEdit *&edit, const QString &name, const QString &label, QString EmpresaFiscalState::Tecnico::*member) {
        edit = new QLineEdit;
        edit->setObjectName(name);
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString &t) { m_state.tecnico.*member = t; });
        f->addWidget(moduleMasterSheetInputDecoration(edit, label));
    };
    campo(m_tecEmail, QStringLiteral("empresaTecnicoEmail"), QStringLiteral("Usuario Fiscora (correo)"),
          &EmpresaFiscalState::Tecnico::email);
    // Has to follow the campo() call, which is what creates the line edit.
    m_tecEmail->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    campo(m_tecUrl, QStringLiteral("empresaTecnicoUrl"), QStringLiteral("URL del servicio de facturación"),
          &EmpresaFiscalState::Tecnico::baseUrl);
    m_tecUrl->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_tecPassword = new EmpresaSecretField(QStringLiteral("Contraseña"), false, m_tecForm);
    connect(m_tecPassword, &EmpresaSecretField::textEdited, this, [this](const QString &t) { m_state.tecnico.password = t; });
    connect(m_tecPassword, &EmpresaSecretField::visibilityToggled, this, [this] {
        m_state.tecnico.passwordHidden = !m_state.tecnico.passwordHidden;
        m_state.notify();
    });
    f->addWidget(m_tecPassword);
    campo(m_tecCompany, QStringLiteral("empresaTecnicoCompany"), QStringLiteral("Company ID (fiscal)"),
          &EmpresaFiscalState::Tecnico::companyId);
    campo(m_tecBranch, QStringLiteral("empresaTecnicoBranch"), QStringLiteral("Branch ID (fiscal)"),
          &EmpresaFiscalState::Tecnico::branchId);
    // Hints guide input methods such as on-screen keyboards and do not validate. A hardware
    // keyboard can still enter letters, so companyId and branchId are not guaranteed to be
    // numeric.
    for (QLineEdit *id : {m_tecCompany, m_tecBranch})
        id->setInputMethodHints(Qt::ImhDigitsOnly);
    // One row; below 400 px the two labels no longer fit side by side, so they stack.
    auto *botones = new QBoxLayout(QBoxLayout::LeftToRight);
    botones->setSpacing(12);
    new WindowResizeWatcher(m_tecForm, [this, botones] {
        botones->setDirection(KorvanTheme::windowWidthAtLeast(m_tecForm, KorvanBreakpoint::sectionHeaderWidth)
                                  ? QBoxLayout::LeftToRight
                                  : QBoxLayout::TopToBottom);
    });
    m_probar = new QPushButton(QStringLiteral("Probar conexión"), m_tecForm);
    m_probar->setObjectName(QStringLiteral("empresaTecnicoProbar"));
    applyEmpresaSectionSecondaryActionStyle(m_probar);
    followKorvanTheme(m_probar, [this] {
        m_probar->setIcon(MaterialIcons::icon(QStringLiteral("verified_user_outlined"), KorvanTheme::brandIconColor(m_probar)));
    });
    QPointer<EmpresaFiscalState> st(&m_state);
    connect(m_probar, &QPushButton::clicked, this, [st] {
        if (st)
            startDetached(st->probarConexionFiscora(), kFacturacionElectronicaCardTag);
    });
    botones->addWidget(m_probar, 1);
    // Created without an action; refresh() installs it and takes it away again while a test or a
    // save is running.
    m_tecSave = moduleMasterSheetSaveButton(m_tecForm, false, {}, QStringLiteral("save_outlined"));
    m_tecSave->setObjectName(QStringLiteral("empresaTecnicoGuardar"));
    botones->addWidget(m_tecSave, 1);
    f->addSpacing(4);
    f->addLayout(botones);
    tb->addWidget(m_tecForm);
    v->addWidget(m_tileBody);
    return panel;
}

// Runs in three steps: password from the state, file from the dialog, upload by the state. Leaving
// at either of the first two steps starts no upload.
QCoro::Task<void> EmpresaFacturacionElectronicaCard::elegirYSubirCertificado()
{
    // No file is asked for before the certificate's password is typed.
    const std::optional<QString> password = m_state.passwordCertificadoParaSubir();
    if (!password)
        co_return;
    // The card can be destroyed while the dialog is open. The guard lives in the coroutine frame,
    // so it can still be asked afterwards, when touching this would be invalid.
    const AliveGuard alive(this);
    std::optional<CertificadoElegido> archivo;
    try {
        QCoro::Task<std::optional<CertificadoElegido>> eleccion = m_dialogs.elegirCertificado();
        archivo = co_await std::move(eleccion);
    } catch (...) {
        // An exception from the picker is treated like a cancelled choice: the coroutine ends
        // quietly and the card stays as it was.
        archivo.reset();
    }
    // The alive check has to come before any use of m_state below, because that reference is read
    // through the card itself.
    if (!alive || !archivo)
        co_return;
    // The state sends it on its own: the upload may outlive the card.
    startDetached(m_state.subirCertificadoFiscal(*password, std::move(archivo->bytes), archivo->nombre),
                  kFacturacionElectronicaCardTag);
}

// Switches to production when produccion is true and back to BETA when false, after the user
// confirms with a password. The pills are not touched here: refresh() moves the selection once the
// state's modoProduccion has changed.
QCoro::Task<void> EmpresaFacturacionElectronicaCard::cambiarModo(bool produccion)
{
    // Asked before the prompt, so the user is not made to type a password for a switch that the
    // state would not accept.
    if (!m_state.modoCambiable(produccion))
        co_return;
    const AliveGuard alive(this);
    const QString titulo = produccion ? QStringLiteral("Activar modo PRODUCCIÓN") : QStringLiteral("Volver a modo BETA");
    const QString mensaje =
        produccion ? QStringLiteral("Estás a punto de activar el ambiente de producción. Los comprobantes emitidos "
                                    "serán válidos ante SUNAT.\n\nIngresa tu contraseña para confirmar.")
                   : QStringLiteral("Ingresa tu contraseña para volver al ambiente de pruebas (BETA).");
    std::optional<QString> password;
    {
        QCoro::Task<std::optional<QString>> dialogo = m_dialogs.pedirPassword(titulo, mensaje);
        password = co_await std::move(dialogo);
    }
    // A password of blanks counts as a cancelled prompt. The trim serves this test alone: "   "
    // stops here, while " abc " is passed on with its spaces.
    if (!alive || !password || password->trimmed().isEmpty())
        co_return;
    startDetached(m_state.cambiarModoProduccion(produccion, *password), kFacturacionElectronicaCardTag);
}

// Index 0 is the email, 1 the URL, 2 the company and 3 the branch. QList::value() returns a null
// pointer for an index outside that range, so callers must stay within 0 to 3 or check the result.
QLineEdit *EmpresaFacturacionElectronicaCard::tecnicoField(int index) const
{
    const QList<QLineEdit *> campos{m_tecEmail, m_tecUrl, m_tecCompany, m_tecBranch};
    return campos.value(index);
}

// Copies the whole state into the widgets and can run any number of times. It must not write to
// the state, since it is itself the answer to the state's changed() signal.
void EmpresaFacturacionElectronicaCard::refresh()
{
    const EmpresaFiscalState::Facturacion &f = m_state.facturacion;
    // The spinner replaces the body during the first load alone. On a later reload loadedOnce is
    // true, so the body stays visible and the user keeps the form.
    const bool soloSpinner = m_state.sunat.loading && !m_state.sunat.loadedOnce;
    m_spinner->setVisible(soloSpinner);
    m_body->setVisible(!soloSpinner);

    m_beta->setSelected(!f.modoProduccion);
    m_prod->setSelected(f.modoProduccion);
    // Both pills are locked while a switch is running, so a second one cannot be requested from
    // here before the first ends.
    m_beta->setEnabled(!f.modeChanging);
    m_prod->setEnabled(!f.modeChanging);
    for (int i = 0; i < m_requisitos.size(); ++i) {
        // With no status yet, or with the key absent, the requirement counts as pending.
        const bool listo = f.estado && json::isTrue(f.estado->value(QString::fromLatin1(kRequisitos[i].key)));
        QLabel *icon = m_requisitos[i];
        const QColor color = listo ? empresa_ui::badgeGreen(icon) : KorvanTheme::of(icon).scheme.outline;
        icon->setPixmap(MaterialIcons::pixmap(listo ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                                              20, color, icon->devicePixelRatioF()));
        icon->setToolTip(QString::fromUtf8(kRequisitos[i].label) + QStringLiteral(": ")
                         + (listo ? QStringLiteral("Listo") : QStringLiteral("Pendiente")));
        // Keeps the outcome readable from outside, as the pixmap does not tell which icon it was
        // drawn from.
        icon->setProperty("listo", listo);
    }

    m_certificado->setEnabled(!f.certUploading);
    m_certificado->setOpen(f.certPanelOpen);
    m_certificado->setBadge(f.certConfigured);
    m_certPanel->setVisible(f.certPanelOpen);
    // With a configured certificate the first field shows only the mask, and a new password goes
    // into the second, visible just while certReplace is set. Without one, the first field itself
    // is editable.
    if (f.certConfigured) {
        m_certPassword->showMask(f.certMask);
        m_certNueva->setVisible(f.certReplace);
        m_certNueva->showEditable(f.certPassword, f.certPasswordHidden);
    } else {
        m_certPassword->showEditable(f.certPassword, f.certPasswordHidden);
        m_certNueva->setVisible(false);
    }
    // Configured and not replacing hides the button; configured and replacing shows it; not
    // configured shows it whatever certReplace says.
    m_upload->setVisible(!f.certConfigured || f.certReplace);
    m_upload->setText(f.certUploading ? QStringLiteral("Subiendo...") : QStringLiteral("Elegir archivo y subir"));
    m_upload->setIcon(f.certUploading ? QIcon() : MaterialIcons::icon(QStringLiteral("upload_file"), KorvanTheme::of(this).scheme.onPrimary));
    m_upload->setEnabled(!f.certUploading);
    m_certCancel->setEnabled(!f.certUploading);

    m_validar->setLabel(f.loading ? QStringLiteral("Validando…") : QStringLiteral("Validar requisitos"));
    m_validar->setBusy(f.loading);
    m_validar->setEnabled(!f.loading);
    // The tick needs a finished check and fiscal_listo set to true, so a tick from an earlier
    // check disappears while a new one runs.
    m_validar->setBadge(!f.loading && f.estado && json::isTrue(f.estado->value(QStringLiteral("fiscal_listo"))));

    // Offered only while the service says so; no build-time switch.
    const bool ofrecido = m_state.technicalPanelOffered();
    m_tecnico->setVisible(ofrecido);
    // The technical widgets keep their last values while the panel is hidden; they are brought up
    // to date by the first refresh after it is offered again.
    if (!ofrecido)
        return;
    const EmpresaFiscalState::Tecnico &t = m_state.tecnico;
    {
        // Keeps setChecked() from emitting toggled, which would run the header's handler in the
        // middle of a refresh. The inner scope lifts the block right after the call.
        const QSignalBlocker block(m_tile);
        m_tile->setChecked(t.expanded);
    }
    m_tile->setIcon(MaterialIcons::icon(t.expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                        KorvanTheme::of(m_tile).scheme.onSurfaceVariant));
    m_tileBody->setVisible(t.expanded);
    m_tecSpinner->setVisible(t.loading);
    m_tecForm->setVisible(!t.loading);
    // setText() moves the cursor to the end and clears the undo history, so it is called only on a
    // real difference. Text being typed is already in the state, compares equal and is left alone.
    for (auto [edit, value] : {std::pair{m_tecEmail, t.email}, std::pair{m_tecUrl, t.baseUrl},
                               std::pair{m_tecCompany, t.companyId}, std::pair{m_tecBranch, t.branchId}})
        if (edit->text() != value)
            edit->setText(value);
    m_tecPassword->setLabel(t.passwordConfigured ? QStringLiteral("Contraseña (dejar vacío para no cambiar)")
                                                 : QStringLiteral("Contraseña"));
    m_tecPassword->showEditable(t.password, t.passwordHidden);
    // Testing and saving exclude each other: while either runs, the test button is disabled and
    // the save button has no action.
    const bool ocupado = t.testing || t.saving;
    m_probar->setText(t.testing ? QStringLiteral("Probando…") : QStringLiteral("Probar conexión"));
    m_probar->setEnabled(!ocupado);
    m_tecSave->setBusy(t.saving);
    QPointer<EmpresaFiscalState> st(&m_state);
    // An empty function removes the action while busy; otherwise the save action is installed anew
    // on each refresh, with st guarding against a state that is gone by the time of the click.
    m_tecSave->setAction(ocupado ? std::function<void()>() : [st] {
        if (st)
            startDetached(st->guardarCredencialesTecnicasFiscora(), kFacturacionElectronicaCardTag);
    });
}
