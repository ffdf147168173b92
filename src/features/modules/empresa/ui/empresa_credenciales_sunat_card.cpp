/*
 * Builds a card that edits two sets of SUNAT credentials, SIRE and Clave SOL, as a view over the
 * Sunat part of EmpresaFiscalState. The widgets are created once in the constructor; typing and
 * clicks go to the state, and its changed() signal runs refresh(), which sets texts, visibility,
 * badges and labels from the state again. Validating and saving are coroutines of the state,
 * started detached so the click handler returns at once. The state is held by reference, so it has
 * to outlive the card's use of it.
 */
#include "features/modules/empresa/ui/empresa_credenciales_sunat_card.h"

#include "core/async/async.h"
#include "features/modules/empresa/ui/empresa_fiscal_state.h"
#include "features/modules/empresa/ui/empresa_fiscal_widgets.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/window_resize_watcher.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kCredencialesSunatCardTag = QStringLiteral("[EmpresaScreen]");
}

EmpresaCredencialesSunatCard::EmpresaCredencialesSunatCard(EmpresaFiscalState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("empresaCredencialesSunat"));
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_spinner = empresa_ui::spinnerBox(content, 24, 28);
    col->addWidget(m_spinner);

    m_body = new QWidget(content);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto *toggles = new QHBoxLayout;
    toggles->setSpacing(12);
    m_sire = new EmpresaUploaderToggle(QStringLiteral("receipt_long_outlined"), QStringLiteral("SIRE"), m_body);
    m_sire->setObjectName(QStringLiteral("empresaSunatToggleSire"));
    m_sol = new EmpresaUploaderToggle(QStringLiteral("lock_outlined"), QStringLiteral("Clave SOL"), m_body);
    m_sol->setObjectName(QStringLiteral("empresaSunatToggleSol"));
    m_sol->setIconColor([](const QWidget *) { return QColor(0x1E, 0x88, 0xE5); });
    // The section toggles: badge 4 px from the top and 6 from the right, smaller when narrow.
    for (EmpresaUploaderToggle *t : {m_sire, m_sol})
        t->setMetrics({.badge = 20, .top = 4, .right = 6, .icon = 22}, {.badge = 18, .top = 4, .right = 6, .icon = 20});
    // The click only asks the state to toggle; the section itself is shown or hidden in refresh(),
    // from openSection.
    connect(m_sire, &QPushButton::clicked, this, [this] { m_state.toggleSeccionSunat(QStringLiteral("sire")); });
    connect(m_sol, &QPushButton::clicked, this, [this] { m_state.toggleSeccionSunat(QStringLiteral("clave_sol")); });
    toggles->addWidget(m_sire, 1);
    toggles->addWidget(m_sol, 1);
    body->addLayout(toggles);
    body->addSpacing(12);
    m_validar = new EmpresaUploaderToggle(QStringLiteral("verified_user_outlined"), QStringLiteral("Validar credenciales"), m_body);
    m_validar->setObjectName(QStringLiteral("empresaSunatValidar"));
    m_validar->setToolTip(QStringLiteral("Valida credenciales SIRE y obtiene token"));
    connect(m_validar, &QPushButton::clicked, this, [this] { startDetached(m_state.probarCredencialesSire(), kCredencialesSunatCardTag); });
    body->addWidget(m_validar);

    // Builds either section with the same wiring. The member pointers come in by reference so that
    // the lambda can fill them, while `sire` is captured by value in the handlers because they run
    // long after this call has returned.
    const auto seccion = [this](QLineEdit *&idField, const QString &idLabel, const QString &idName,
                                EmpresaSecretField *&secret, EmpresaSecretField *&nuevo, const QString &secretLabel,
                                const QString &nuevoLabel, bool sire) {
        auto *w = new QWidget(m_body);
        auto *v = new QVBoxLayout(w);
        // The 20 px gap is a margin inside the section, not spacing in the body layout, so it
        // disappears together with a closed section.
        v->setContentsMargins(0, 20, 0, 0);
        v->setSpacing(12);
        idField = new QLineEdit;
        idField->setObjectName(idName);
        QLineEdit *edit = idField;
        // textEdited fires for user typing but not for setText(), so the writes made by refresh()
        // don't come back here as edits.
        connect(edit, &QLineEdit::textEdited, this, [this, sire](const QString &t) {
            (sire ? m_state.sunat.clientId : m_state.sunat.usuarioSol) = t;
        });
        v->addWidget(moduleMasterSheetInputDecoration(idField, idLabel));
        secret = new EmpresaSecretField(secretLabel, true, w);
        nuevo = new EmpresaSecretField(nuevoLabel, true, w);
        // Both fields write to the same pending secret. That works because refresh() makes just
        // one of them editable: the first while nothing is saved, the second when a saved secret
        // is being replaced.
        for (EmpresaSecretField *f : {secret, nuevo}) {
            connect(f, &EmpresaSecretField::textEdited, this, [this, sire](const QString &t) {
                (sire ? m_state.sunat.nuevoClientSecret : m_state.sunat.nuevaClaveSol) = t;
            });
            connect(f, &EmpresaSecretField::visibilityToggled, this, [this, sire] {
                // One flag per section serves both of its fields. It is changed directly on the
                // state, hence the explicit notify().
                bool &hidden = sire ? m_state.sunat.sireHidden : m_state.sunat.solHidden;
                hidden = !hidden;
                m_state.notify();
            });
            connect(f, &EmpresaSecretField::editRequested, this, [this, sire] {
                m_state.editarSecretoSunat(sire ? QStringLiteral("sire") : QStringLiteral("clave_sol"));
            });
        }
        v->addWidget(secret);
        v->addWidget(nuevo);
        return w;
    };
    m_sireSection = seccion(m_clientId, QStringLiteral("Client ID"), QStringLiteral("empresaSunatClientId"), m_sireSecret,
                            m_sireNuevo, QStringLiteral("Client Secret"), QStringLiteral("Nuevo Client Secret"), true);
    m_solSection = seccion(m_usuarioSol, QStringLiteral("Usuario SOL"), QStringLiteral("empresaSunatUsuarioSol"), m_solSecret,
                           m_solNuevo, QStringLiteral("Clave SOL"), QStringLiteral("Nueva Clave SOL"), false);
    body->addWidget(m_sireSection);
    body->addWidget(m_solSection);

    m_buttons = new QWidget(m_body);
    auto *botones = new QBoxLayout(QBoxLayout::LeftToRight, m_buttons);
    botones->setContentsMargins(0, 16, 0, 0);
    // Created without an action; refresh() supplies it, since what it saves depends on the open
    // section.
    m_save = moduleMasterSheetSaveButton(m_buttons, false, {}, QStringLiteral("save_outlined"));
    m_save->setObjectName(QStringLiteral("empresaSunatGuardar"));
    m_save->setLoadingLabel(QStringLiteral("Guardando..."));
    botones->addWidget(m_save, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), m_buttons);
    m_cancel->setObjectName(QStringLiteral("empresaSunatCancelar"));
    applyEmpresaSectionSecondaryActionStyle(m_cancel);
    m_cancel->setIcon(MaterialIcons::icon(QStringLiteral("close")));
    // Cancel closes by toggling the section that is open. openSection can be empty, so it is
    // checked before being dereferenced.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_state.sunat.openSection)
            m_state.toggleSeccionSunat(*m_state.sunat.openSection);
    });
    botones->addWidget(m_cancel, 1);
    body->addWidget(m_buttons);
    col->addWidget(m_body);
    // Below 600 px: toggles closer together, save above cancel at full width.
    new WindowResizeWatcher(this, [toggles, botones, this] {
        const bool narrow = !KorvanTheme::windowWidthAtLeast(this, KorvanBreakpoint::periodWidth);
        toggles->setSpacing(narrow ? 8 : 12);
        // Only the direction of the one layout changes; save was added first, so it ends up on top
        // when stacked.
        botones->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        botones->setSpacing(narrow ? 10 : 12);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(empresa_ui::sectionCard(QStringLiteral("lock_outlined"), QStringLiteral("Credenciales SUNAT"), content));
    connect(&m_state, &EmpresaFiscalState::changed, this, &EmpresaCredencialesSunatCard::refresh);
    // The signal covers later changes only, so the first fill from the state is done by hand,
    // after all the widgets exist.
    refresh();
}

void EmpresaCredencialesSunatCard::refresh()
{
    const EmpresaFiscalState::Sunat &s = m_state.sunat;
    // The spinner replaces the form only on the first load. With loading and loadedOnce both true
    // this is false, so a reload leaves the form on screen.
    const bool soloSpinner = s.loading && !s.loadedOnce;
    m_spinner->setVisible(soloSpinner);
    m_body->setVisible(!soloSpinner);
    // openSection holds a single value, so at most one section is open; when it is empty both
    // flags are false and the buttons are hidden too.
    const bool sireOpen = s.openSection == QStringLiteral("sire");
    const bool solOpen = s.openSection == QStringLiteral("clave_sol");
    m_sire->setOpen(sireOpen);
    m_sol->setOpen(solOpen);
    m_sire->setBadge(s.sireSaved);
    m_sol->setBadge(s.solSaved);
    m_validar->setLabel(s.validating ? QStringLiteral("Validando…") : QStringLiteral("Validar credenciales"));
    m_validar->setBusy(s.validating);
    m_validar->setEnabled(!s.validating && !s.saving);
    // During a new validation the badge is hidden even if `validated` still holds true from the
    // previous one.
    m_validar->setBadge(s.validated && !s.validating);
    m_sireSection->setVisible(sireOpen);
    m_solSection->setVisible(solOpen);
    m_buttons->setVisible(sireOpen || solOpen);
    // setText() moves the cursor to the end, so the text is written only when it differs.
    // Otherwise a refresh while the user edits mid-text would make the cursor jump.
    if (m_clientId->text() != s.clientId)
        m_clientId->setText(s.clientId);
    if (m_usuarioSol->text() != s.usuarioSol)
        m_usuarioSol->setText(s.usuarioSol);
    // Saved without replace shows the mask alone; saved with replace adds the second field below
    // it, holding the pending text; not saved makes the first field itself the input and hides the
    // second.
    const auto secretos = [](EmpresaSecretField *secret, EmpresaSecretField *nuevo, bool saved, bool replace,
                             const QString &mask, const QString &text, bool hidden) {
        if (saved) {
            secret->showMask(mask);
            nuevo->setVisible(replace);
            nuevo->showEditable(text, hidden);
        } else {
            secret->showEditable(text, hidden);
            nuevo->setVisible(false);
        }
    };
    secretos(m_sireSecret, m_sireNuevo, s.sireSaved, s.sireReplace, s.sireMask, s.nuevoClientSecret, s.sireHidden);
    secretos(m_solSecret, m_solNuevo, s.solSaved, s.solReplace, s.solMask, s.nuevaClaveSol, s.solHidden);
    // With no section open this falls to the SIRE label, which isn't seen because the button row
    // is hidden.
    m_save->setLabel(solOpen ? QStringLiteral("Guardar Clave SOL") : QStringLiteral("Guardar SIRE"));
    m_save->setBusy(s.saving);
    QPointer<EmpresaFiscalState> state(&m_state);
    // While saving, the action is an empty function, so there is no second save to start.
    // Otherwise it captures solOpen by value, which is why it is set anew on each refresh, and the
    // QPointer turns null if the state is destroyed first.
    m_save->setAction(s.saving ? std::function<void()>() : [state, solOpen] {
        if (state)
            startDetached(solOpen ? state->guardarCredencialesClaveSol() : state->guardarCredencialesSire(), kCredencialesSunatCardTag);
    });
}
