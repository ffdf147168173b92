/*
 * Fills the inline panel's confirmation form for a carrier guide and decides whether it may be
 * confirmed. The work centres on build, which copies the sheet's ids into the gaps of the panel,
 * narrows client and rate, refreshes the views, and finally hands the panel a ready flag and the
 * action to run. Each of client, rate and executing company is shown either as a combo or as fixed
 * text, depending on whether the sheet's form already holds its id. The panel keeps the choices
 * between builds, so the order inside build matters: the client must be settled before its rates
 * are looked up.
 */
#include "features/modules/servicios/ui/servicio_sheet_confirm_transportista.h"

#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_general.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/general/text_normalizers.h"
#include "widgets/module_sheet_fields.h"

#include <QComboBox>
#include <QVBoxLayout>

// Keeps the service date the sheet had when the form was created. build compares the form's date
// with it to tell whether the user changed it: if it was 3 May and is now 5 May, no guide date is
// sent; if it is still 3 May, the guide's date is.
InlineConfirmPanelTransportistaExt::InlineConfirmPanelTransportistaExt(InlineConfirmPanel &panel,
                                                                       ServicioSheet &sheet, QWidget *parent)
    : InlineGuiaConfirmPanel(panel, sheet, parent)
    , m_fechaServicioInicial(sheet.fechaServicio())
{
    setObjectName(QStringLiteral("inlineFormTransportista"));
    m_layout->addWidget(section(QStringLiteral("route"), QStringLiteral("Cliente y flete"), m_clienteFleteBody));
    m_layout->addWidget(section(QStringLiteral("local_shipping_outlined"), QStringLiteral("Ejecución y transporte"),
                                m_ejecucionBody));
    // Created once here rather than in build, so a number typed by the user outlives each refresh.
    // It is used only when no number was extracted.
    m_numeroFaltante = new ServicioTextController(this);
}

bool InlineConfirmPanelTransportistaExt::manual() const
{
    return m_sheet.transportistaSoloAdjunto();
}

// This and the two checks below look at the sheet's form, not at the panel, so a choice made in
// the panel keeps its combo open. build relies on them: where one is false, it dereferences the
// matching id without a further check.
bool InlineConfirmPanelTransportistaExt::clienteEditable() const
{
    return !m_sheet.form().idCliente().has_value();
}

bool InlineConfirmPanelTransportistaExt::fleteEditable() const
{
    return !m_sheet.form().idFlete().has_value();
}

bool InlineConfirmPanelTransportistaExt::ejecutoraEditable() const
{
    return !m_sheet.form().idEjecutora().has_value();
}

// Compares the guide number cited by the document with the one in the sheet, both normalised and
// trimmed. A missing number on either side is not a mismatch, so confirmation is blocked only when
// two real values differ.
bool InlineConfirmPanelTransportistaExt::guiaRemitenteNoCoincide() const
{
    const QString citada =
        TextNormalizers::normCodeUpper(m_panel.extracted().numeroGuiaRemisionRelacionado).value_or(QString()).trimmed();
    const QString servicio =
        TextNormalizers::normCodeUpper(m_sheet.form().numeroGuiaRemision().text()).value_or(QString()).trimmed();
    return !citada.isEmpty() && !servicio.isEmpty() && citada != servicio;
}

// The key joins label and value, for instance "Cliente|ID 42", and is empty when there is no
// value; build passes empty arguments to clear the fixed view when the combo is in use. The lambda
// captures by reference, so it is valid only during this call.
void InlineConfirmPanelTransportistaExt::refreshFijo(QWidget *host, QString &key, const QString &label,
                                                     const QString &icon, const QString &value)
{
    replaceHost(host, key, value.isEmpty() ? QString() : label + QLatin1Char('|') + value,
                [&] { return servicioMetaField(label, icon, value, false, host); });
}

void InlineConfirmPanelTransportistaExt::build()
{
    // Stays set until the last line of build. An early return added in between would have to clear
    // it as well.
    m_refreshing = true;
    ServicioSheet &sheet = m_sheet;
    InlineConfirmPanel &panel = m_panel;
    const bool esManual = manual();
    const bool cEdit = clienteEditable(), fEdit = fleteEditable(), eEdit = ejecutoraEditable();

    // The sheet's values fill whatever the panel lacks.
    const auto fill = [](std::optional<qint64> &mine, const std::optional<qint64> &sheets) {
        // A value already in the panel wins, so a rebuild does not undo what was chosen there.
        if (!mine)
            mine = sheets;
    };
    fill(panel.idCliente, sheet.form().idCliente());
    fill(panel.idFlete, sheet.form().idFlete());
    fill(panel.idEjecutora, sheet.form().idEjecutora());
    fill(panel.idConductor, sheet.form().idConductor());
    fill(panel.idVehiculo, sheet.form().idVehiculo());
    fill(panel.idVehiculoSecundario, sheet.form().idVehiculoSecundario());
    const QList<Cliente> clientes = InlineConfirmShared::clientesActivos(sheet);
    // The sender's RUC is tried only when neither panel nor sheet gave a client.
    if (cEdit && !panel.idCliente)
        panel.idCliente = inline_confirm::clientePorRuc(clientes, panel.extracted().remitenteRuc);
    const QList<Flete> delCliente = InlineConfirmShared::fletesDelCliente(sheet, panel.idCliente);
    // With no rates listed for the client, the panel's current rate is left untouched. The route
    // state below is computed after this step so that it sees the adjusted rate.
    if (fEdit && panel.idCliente && !delCliente.isEmpty())
        panel.idFlete = inline_confirm::fleteAjustado(panel.idFlete, delCliente);
    const inline_confirm::RutaEstado ruta = inline_confirm::rutaEstado(panel.idCliente, delCliente.size(),
                                                                       panel.idFlete, panel.idClienteFletes, fEdit);

    // Identification.
    const QJsonObject extra =
        panel.extra().isEmpty() ? ServicioSheetAutofill::mapExtraidosFromGuia(panel.extracted()) : panel.extra();
    QString numeroExtraido;
    // The sheet's extraction comes first and the panel's is the fallback. A number made only of
    // spaces becomes empty after trimming and counts as missing.
    if (sheet.transportistaExtraido() && sheet.transportistaExtraido()->numeroGuiaTransportista)
        numeroExtraido = sheet.transportistaExtraido()->numeroGuiaTransportista->trimmed();
    if (numeroExtraido.isEmpty() && panel.extracted().numeroGuiaTransportista)
        numeroExtraido = panel.extracted().numeroGuiaTransportista->trimmed();
    // Manual mode edits the panel's own controller, a missing number uses the local one, and an
    // extracted number gives null. Null later means that no typed number is required or sent.
    ServicioTextController *numeroCtrl = esManual ? panel.manualNumeroGuiaTransportistaCtrl()
                                         : numeroExtraido.isEmpty() ? m_numeroFaltante
                                                                    : nullptr;
    refreshGuiaCell(inline_confirm::guiaTextoExtraido(extra, inline_confirm::numeroKeysTransportista()), numeroCtrl,
                    QStringLiteral("N° guía transportista *"), QStringLiteral("p. ej. EG04-123"));
    // The date callbacks may run after the panel or sheet is gone, so they hold guarded pointers
    // and check them first.
    const QPointer<InlineConfirmPanel> panelPtr(&panel);
    const QPointer<ServicioSheet> sheetPtr(&sheet);
    const std::optional<QDate> fechaGuia = panel.extracted().fecha;
    if (esManual) {
        // Today is only what is displayed when no date is set; the readiness check further down
        // still asks for a stored date.
        const QDate fecha =
            panel.manualFechaGuiaTransportista ? panel.manualFechaGuiaTransportista->date() : QDate::currentDate();
        refreshExpedienteYFecha(QStringLiteral("Fecha guía *"), fechaTexto(fecha), [panelPtr] {
            if (panelPtr)
                startDetached(InlineConfirmShared::pickManualFechaGuiaTransportista(panelPtr),
                              QStringLiteral("[InlineConfirmPanel]"));
        });
    } else {
        const std::optional<QDate> fecha = sheet.form().fechaServicio();
        refreshExpedienteYFecha(QStringLiteral("Fecha"), fecha ? fechaTexto(*fecha) : QStringLiteral("\u2014"),
                                [panelPtr, sheetPtr, fechaGuia] {
                                    if (panelPtr && sheetPtr)
                                        startDetached(InlineConfirmShared::pickFechaServicioInlineConfirm(
                                                          panelPtr, sheetPtr,
                                                          fechaGuia ? fechaGuia : sheetPtr->fechaServicio()),
                                                      QStringLiteral("[InlineConfirmPanel]"));
                                });
    }

    // Client.
    m_clienteField->setVisible(cEdit);
    if (cEdit) {
        refreshClienteCombo(QStringLiteral("Cliente (Remitente a usar) *"), panel.idCliente);
        refreshFijo(m_clienteFijoHost, m_clienteFijoKey, {}, {}, {});
    } else {
        // The id is the fallback label, for instance "ID 42", and stays when the client is not
        // among the active ones.
        QString label = QStringLiteral("ID ") + QString::number(*sheet.form().idCliente());
        for (const Cliente &c : clientes)
            if (c.idCliente == *sheet.form().idCliente())
                label = servicio_general::clienteItemLabel(c);
        refreshFijo(m_clienteFijoHost, m_clienteFijoKey, QStringLiteral("Cliente"), QStringLiteral("business_outlined"),
                    label);
    }

    // Rate.
    const QList<Flete> activos = sheet.fletesActivos();
    m_fleteField->setVisible(fEdit);
    if (fEdit) {
        // The last argument is true only with a client chosen and its routes no longer loading.
        refreshFleteCombo(delCliente, panel.idFlete, panel.idCliente && ruta != inline_confirm::RutaEstado::cargando);
        refreshFijo(m_fleteFijoHost, m_fleteFijoKey, {}, {}, {});
    } else {
        const std::optional<Flete> f = servicio_general::findFleteById(activos, sheet.form().idFlete());
        refreshFijo(m_fleteFijoHost, m_fleteFijoKey, QStringLiteral("Flete"), QStringLiteral("route"),
                    f ? servicio_general::fleteLabelCorto(*f)
                      : QStringLiteral("ID ") + QString::number(*sheet.form().idFlete()));
    }
    // A fixed rate shows no route notice, whatever state was computed.
    refreshCallout(fEdit ? ruta : inline_confirm::RutaEstado::ninguno, delCliente.size());
    refreshFleteCard(servicio_general::findFleteById(activos, fEdit ? panel.idFlete : sheet.form().idFlete()));

    // Unit.
    const QList<Ejecutora> activas = InlineConfirmShared::ejecutorasActivas(sheet);
    m_ejecutoraField->setVisible(eEdit);
    if (eEdit) {
        refreshEjecutoraCombo(
            inline_confirm::ejecutorasParaDropdown(InlineConfirmShared::ejecutorasSugeridas(panel, sheet), activas),
            panel.idEjecutora);
        refreshFijo(m_ejecutoraFijaHost, m_ejecutoraFijaKey, {}, {}, {});
        refreshLogistics(panel.idEjecutora, panel.idConductor, panel.idVehiculo, panel.idVehiculoSecundario);
    } else {
        QString label = QStringLiteral("ID ") + QString::number(*sheet.form().idEjecutora());
        for (const Ejecutora &e : activas)
            if (e.idEjecutora == *sheet.form().idEjecutora())
                label = e.displayName();
        refreshFijo(m_ejecutoraFijaHost, m_ejecutoraFijaKey, QStringLiteral("Ejecutora"),
                    QStringLiteral("business_outlined"), label);
        // With a fixed company, driver and vehicles are read from the sheet's form, not from the
        // panel.
        refreshLogistics(sheet.form().idEjecutora(), sheet.form().idConductor(), sheet.form().idVehiculo(), sheet.form().idVehiculoSecundario());
    }

    // Readiness.
    QString numero;
    if (numeroCtrl)
        numero = numeroCtrl->text().trimmed();
    bool puede = !guiaRemitenteNoCoincide() && ruta != inline_confirm::RutaEstado::sinRutas;
    // Only editable fields can block here; a fixed one already has its id.
    if ((cEdit && !panel.idCliente) || (fEdit && !panel.idFlete) || (eEdit && !panel.idEjecutora))
        puede = false;
    if (numeroCtrl && numero.isEmpty())
        puede = false;
    if (esManual && !panel.manualFechaGuiaTransportista)
        puede = false;
    panel.setPuedeConfirmar(puede);

    std::optional<QString> fechaTextoGuia;
    if (esManual && panel.manualFechaGuiaTransportista)
        fechaTextoGuia = inline_confirm::fmtDateShort(panel.manualFechaGuiaTransportista->date());
    const std::optional<QString> numeroTexto = numeroCtrl ? std::optional(numero) : std::nullopt;
    // A service date picked in this panel wins over the guide's.
    const std::optional<QDate> fechaServicio =
        sheet.form().fechaServicio() != m_fechaServicioInicial ? std::nullopt : fechaGuia;
    // Copied by value into the action, so it sends the ids as they stood in this build. A later
    // change of choice needs another build to reach it.
    const std::optional<qint64> idCliente = panel.idCliente, idEjecutora = panel.idEjecutora, idFlete = panel.idFlete;
    panel.setAccionConfirmar(
        [sheetPtr, panelPtr, fechaServicio, fechaTextoGuia, numeroTexto, idCliente, idEjecutora, idFlete] {
            return sheetPtr->confirmTransportista(panelPtr, fechaServicio, fechaTextoGuia, numeroTexto, idCliente,
                                                  idEjecutora, idFlete);
        });
    m_refreshing = false;
}

// Picks the company only when neither sheet nor panel has one and there is exactly one suggestion;
// with none or several, the choice stays with the user. build does not call it.
void InlineConfirmPanelTransportistaExt::tryAutoPickEjecutoraTransportista()
{
    if (m_sheet.form().idEjecutora() || m_panel.idEjecutora)
        return;
    const QList<Ejecutora> sugeridas = InlineConfirmShared::ejecutorasSugeridas(m_panel, m_sheet);
    if (sugeridas.size() == 1)
        InlineConfirmShared::applyAutoPickEjecutora(m_panel, sugeridas.first());
}
