/*
 * Builds the sender-guide form and decides on each refresh what it shows and whether the service
 * can be confirmed. build() fills in a default client and rate, pushes the panel's ids into the
 * widgets inherited from InlineGuiaConfirmPanel, then gives the panel a readiness flag and a
 * confirm action made from the same values. Edits travel the other way: a widget writes to the
 * panel or to the sheet's form and asks for a rebuild, and m_refreshing keeps build() from setting
 * that off itself.
 */
#include "features/modules/servicios/ui/servicio_sheet_confirm_remitente.h"

#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_autofill.h"
#include "features/modules/servicios/ui/servicio_sheet_general.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_material_field.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>

// The base constructor has already added the identification section and created the client and
// execution bodies, so this one only decides their place. manual() is read here for the cargo
// section; in the other mode m_material and m_materialError stay null.
InlineConfirmPanelRemitenteExt::InlineConfirmPanelRemitenteExt(InlineConfirmPanel &panel, ServicioSheet &sheet,
                                                               QWidget *parent)
    : InlineGuiaConfirmPanel(panel, sheet, parent)
{
    setObjectName(QStringLiteral("inlineFormRemitente"));
    if (manual())
        m_layout->addWidget(section(QStringLiteral("inventory_2_outlined"), QStringLiteral("Material o carga"),
                                    materialCargaManualConCatalogo()));
    m_layout->addWidget(section(QStringLiteral("route"), QStringLiteral("Cliente y flete"), m_clienteFleteBody));
    m_layout->addWidget(section(QStringLiteral("local_shipping_outlined"), QStringLiteral("Ejecución y transporte"),
                                m_ejecucionBody));
    m_numeroFaltante = new ServicioTextController(this);
}

bool InlineConfirmPanelRemitenteExt::manual() const
{
    return m_sheet.remitenteSoloAdjunto();
}

QWidget *InlineConfirmPanelRemitenteExt::materialCargaManualConCatalogo()
{
    auto *box = new QWidget;
    QVBoxLayout *v = column(box, 4);
    MaterialDescripcionCatalogoOverlayField::Options o;
    o.labelText = QStringLiteral("Descripción del material / carga *");
    o.hintText = QStringLiteral("Escribe o elige de la lista");
    o.hintTextCatalogoVacio = QStringLiteral("Escribe la descripción");
    o.hintTextSinCatalogo = QStringLiteral("No se cargó el catálogo; escribe la descripción");
    o.prefixIconInventory = false;
    o.maxLines = 4;
    o.listMaxHeight = 200;
    m_material = new MaterialDescripcionConCatalogoField(m_sheet.servicios(), o, QString(), box);
    m_material->setObjectName(QStringLiteral("inlineMaterial"));
    connect(m_material, &MaterialDescripcionConCatalogoField::changed, this, [this] {
        // build() reads the description from the sheet's form, not from this field, so the form
        // has to be updated before the rebuild is asked for.
        m_sheet.form().descripcionCarga().setText(m_material->text());
        if (!m_refreshing)
            m_panel.rebuild();
        // The editor fits its text one round later; the layouts above keep
        // their cached heights unless told again.
        QTimer::singleShot(0, this, [this] {
            // Goes from this form up to the top-level parent, because a taller editor changes the
            // size hints of the layouts around it.
            for (QWidget *w = this; w; w = w->parentWidget())
                if (QLayout *l = w->layout())
                    l->invalidate();
        });
    });
    v->addWidget(m_material);
    m_materialError = new QLabel(QStringLiteral("Requerido"), box);
    m_materialError->setObjectName(QStringLiteral("inlineMaterialError"));
    followKorvanTheme(m_materialError, [this] {
        m_materialError->setStyleSheet(
            QStringLiteral("color: %1;").arg(KorvanTheme::of(m_materialError).scheme.error.name()));
    });
    m_materialError->hide();
    v->addWidget(m_materialError);
    return box;
}

void InlineConfirmPanelRemitenteExt::build()
{
    // Filling the combos below may emit their change signals. The handlers return while this is
    // set; otherwise build() would ask for another rebuild from inside itself.
    m_refreshing = true;
    ServicioSheet &sheet = m_sheet;
    InlineConfirmPanel &panel = m_panel;
    const bool esManual = manual();

    // Defaults: the client by the sender's RUC, then the client's rate.
    if (!panel.idCliente)
        panel.idCliente = inline_confirm::clientePorRuc(InlineConfirmShared::clientesActivos(sheet),
                                                        panel.extracted().remitenteRuc);
    const QList<Flete> delCliente = InlineConfirmShared::fletesDelCliente(sheet, panel.idCliente);
    // An empty list can mean that the rates are still loading, so the chosen rate is left alone
    // until there is something to compare it with.
    if (panel.idCliente && !delCliente.isEmpty())
        panel.idFlete = inline_confirm::fleteAjustado(panel.idFlete, delCliente);
    const inline_confirm::RutaEstado ruta = inline_confirm::rutaEstado(panel.idCliente, delCliente.size(),
                                                                       panel.idFlete, panel.idClienteFletes);
    const std::optional<Flete> flete = servicio_general::findFleteById(delCliente, panel.idFlete);

    // Identification.
    const QJsonObject extra =
        panel.extra().isEmpty() ? ServicioSheetAutofill::mapExtraidosFromGuia(panel.extracted()) : panel.extra();
    // The sheet's own extraction wins over the panel's, and a blank number counts as missing in
    // both.
    QString numeroExtraido;
    if (sheet.remitenteExtraido() && sheet.remitenteExtraido()->numeroGuiaRemision)
        numeroExtraido = sheet.remitenteExtraido()->numeroGuiaRemision->trimmed();
    if (numeroExtraido.isEmpty() && panel.extracted().numeroGuiaRemision)
        numeroExtraido = panel.extracted().numeroGuiaRemision->trimmed();
    // Three cases: manual mode edits the panel's controller, an extracted guide without a number
    // edits m_numeroFaltante, and a guide that has one, say EG07-123, gets nullptr and a read-only
    // cell.
    ServicioTextController *numeroCtrl = esManual ? panel.manualNumeroGuiaRemitenteCtrl()
                                         : numeroExtraido.isEmpty() ? m_numeroFaltante
                                                                    : nullptr;
    refreshGuiaCell(inline_confirm::guiaTextoExtraido(extra, inline_confirm::numeroKeysRemitente()), numeroCtrl,
                    QStringLiteral("N° guía remitente *"), QStringLiteral("p. ej. EG07-123"));
    // A date cell is replaced only when its label or text changes, so a callback can outlive the
    // build that made it. It therefore holds guarded pointers and reads the current date when
    // tapped.
    const QPointer<InlineConfirmPanel> panelPtr(&panel);
    const QPointer<ServicioSheet> sheetPtr(&sheet);
    if (esManual) {
        // Today is only what the cell shows while no date is picked; the readiness test below
        // still asks for manualFechaGuiaRemitente itself.
        const QDate fecha = panel.manualFechaGuiaRemitente ? panel.manualFechaGuiaRemitente->date() : QDate::currentDate();
        refreshExpedienteYFecha(QStringLiteral("Fecha guía *"), fechaTexto(fecha), [panelPtr] {
            if (panelPtr)
                startDetached(InlineConfirmShared::pickManualFechaGuiaRemitente(panelPtr),
                              QStringLiteral("[InlineConfirmPanel]"));
        });
    } else {
        const std::optional<QDate> fecha = sheet.form().fechaServicio();
        refreshExpedienteYFecha(QStringLiteral("Fecha"), fecha ? fechaTexto(*fecha) : QStringLiteral("\u2014"),
                                [panelPtr, sheetPtr] {
                                    if (panelPtr && sheetPtr)
                                        startDetached(InlineConfirmShared::pickFechaServicioInlineConfirm(
                                                          panelPtr, sheetPtr, sheetPtr->fechaServicio()),
                                                      QStringLiteral("[InlineConfirmPanel]"));
                                });
    }

    // Cargo.
    const bool cargaVacia = sheet.form().descripcionCarga().text().trimmed().isEmpty();
    if (m_materialError)
        m_materialError->setVisible(panel.mostrarRequeridos() && cargaVacia);

    // Client, rate and unit.
    refreshClienteCombo(QStringLiteral("Cliente *"), panel.idCliente);
    m_clienteFijoHost->hide();
    m_fleteFijoHost->hide();
    m_ejecutoraFijaHost->hide();
    refreshFleteCombo(delCliente, panel.idFlete, panel.idCliente && ruta != inline_confirm::RutaEstado::cargando);
    refreshCallout(ruta, delCliente.size());
    refreshFleteCard(flete);
    const QList<Ejecutora> sugeridas = InlineConfirmShared::ejecutorasSugeridas(panel, sheet);
    refreshEjecutoraCombo(
        inline_confirm::ejecutorasParaDropdown(sugeridas, InlineConfirmShared::ejecutorasActivas(sheet)),
        panel.idEjecutora);
    refreshLogistics(panel.idEjecutora, panel.idConductor, panel.idVehiculo, panel.idVehiculoSecundario);

    // Readiness.
    QString numero;
    if (numeroCtrl)
        numero = numeroCtrl->text().trimmed();
    // sinRutas is tested as well because idFlete keeps its value when the client's list is empty
    // and would pass on its own.
    bool puede = panel.idCliente && panel.idFlete && panel.idEjecutora && ruta != inline_confirm::RutaEstado::sinRutas;
    // Applies only to a rate found in the client's list. An amount equal to a default Decimal
    // blocks confirmation just as a lower one does.
    if (flete && flete->montoBase <= Decimal())
        puede = false;
    if (numeroCtrl && numero.isEmpty())
        puede = false;
    if (esManual && (!panel.manualFechaGuiaRemitente || cargaVacia))
        puede = false;
    panel.setPuedeConfirmar(puede);

    std::optional<QString> fechaTextoGuia;
    if (esManual && panel.manualFechaGuiaRemitente)
        fechaTextoGuia = inline_confirm::fmtDateShort(panel.manualFechaGuiaRemitente->date());
    // Stays empty when the number cell is read-only, which keeps "nothing to type here" apart from
    // a blank field.
    const std::optional<QString> numeroTexto = numeroCtrl ? std::optional(numero) : std::nullopt;
    const std::optional<qint64> idCliente = panel.idCliente, idEjecutora = panel.idEjecutora, idFlete = panel.idFlete;
    // The action holds copies taken now, so a later edit reaches it only through another build().
    panel.setAccionConfirmar([sheetPtr, panelPtr, fechaTextoGuia, numeroTexto, idCliente, idEjecutora, idFlete] {
        return sheetPtr->confirmRemitente(panelPtr, fechaTextoGuia, numeroTexto, idCliente, idEjecutora, idFlete);
    });
    m_refreshing = false;
}

void InlineConfirmPanelRemitenteExt::tryAutoPickEjecutoraRemitente()
{
    if (m_panel.idEjecutora)
        return;
    const QList<Ejecutora> sugeridas = InlineConfirmShared::ejecutorasSugeridas(m_panel, m_sheet);
    // Several matches are ambiguous and an empty list offers nothing, so in both cases the field
    // waits for the user. The shared call also fills in the driver and vehicles and rebuilds the
    // panel.
    if (sugeridas.size() == 1)
        InlineConfirmShared::applyAutoPickEjecutora(m_panel, sugeridas.first());
}
