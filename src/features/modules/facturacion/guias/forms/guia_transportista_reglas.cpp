// The carrier-guide form's step checks.
#include "features/modules/facturacion/guias/forms/guia_transportista_emision_state.h"

#include "features/modules/conductores/controllers/conductores_controller.h"

namespace {

bool vacioGrtr(const QString &t)
{
    return t.trimmed().isEmpty();
}

} // namespace

// The modes are tried in order, and the first that applies decides. Substitute mode ignores the
// step and judges a case worked out afresh from the fields through reevaluar(), not the stored
// evaluacion. Quick mode also ignores the step and runs all three, since its wizard has a single
// page.
std::optional<QString> GuiaTransportistaEmisionSheetState::validateWizardStep(int step)
{
    if (modoGrrSustituta()) {
        if (!reevaluar().puedeConfirmarGrrSustituta())
            return QStringLiteral("La GRR no cumple los requisitos para sustituir la GRT.");
        return std::nullopt;
    }
    if (modoEmisionRapida())
        return validarEmisionCompleta();
    return validarPaso(step);
}

// Gives the first problem of one step, in the order the checks are written; a step outside 0 to 2
// gives none.
std::optional<QString> GuiaTransportistaEmisionSheetState::validarPaso(int step)
{
    if (step == 0) {
        // An unset series counts as empty text, so it fails the same length test as one that is
        // too short: "V001" passes, "V01" does not.
        if (serie.value_or(QString()).trimmed().size() != 4)
            return QStringLiteral("Configura la serie GRT en Empresa › Sucursales fiscales.");
        if (auto e = validarParticipantes())
            return e;
        if (auto e = validarDocumentoRelacionado())
            return e;
        // The weight is none when its text cannot be read as an amount, so that case is tested
        // before the comparison; zero and negative weights are refused too.
        const std::optional<Decimal> valor = pesoTotal();
        if (!valor || *valor <= Decimal())
            return QStringLiteral("Indica un peso total válido.");
        return std::nullopt;
    }
    if (step == 1) {
        // Both the pick and its six-character code are needed at each end, so a code held without
        // a pick still stops the step.
        if (!partidaPick || !llegadaPick || partidaUbigeo.value_or(QString()).trimmed().size() != 6
            || llegadaUbigeo.value_or(QString()).trimmed().size() != 6)
            return QStringLiteral("Completá departamento, provincia y distrito de partida y llegada.");
        if (vacioGrtr(partidaDireccion) || vacioGrtr(llegadaDireccion))
            return QStringLiteral("Indica la dirección de partida y llegada.");
        return std::nullopt;
    }
    if (step == 2) {
        // Until the fleet data has been filled in, the loading text is returned as a problem,
        // which holds back both this step and the complete check.
        if (!logisticaHidratada)
            return QStringLiteral("Cargando catálogos de vehículos y conductores…");
        const QList<Conductor> conductores = m_deps.conductores ? m_deps.conductores->items() : QList<Conductor>();
        if (auto e = logistica.validateConCatalogo(conductores))
            return e;
        if (subcontratado) {
            if (subcontratador().numero().trimmed().size() != 11 || vacioGrtr(subcontratador().nombre()))
                return QStringLiteral("Completa RUC y razón social del subcontratador.");
            // The payer is looked at only inside subcontracting. Eight characters is the floor
            // because a third party may give an 8-digit DNI or an 11-digit RUC.
            if (pagadorFleteTipo == PagadorFlete::tercero
                && (pagador().numero().trimmed().size() < 8 || vacioGrtr(pagador().nombre())))
                return QStringLiteral("Completa los datos del pagador del flete (tercero).");
        }
        return lineas.validar();
    }
    return std::nullopt;
}

// Runs the steps in wizard order and stops at the first problem. Step 0 may already have rewritten
// the related document's number even when a later step fails.
std::optional<QString> GuiaTransportistaEmisionSheetState::validarEmisionCompleta()
{
    for (int paso = 0; paso < 3; ++paso)
        if (std::optional<QString> e = validarPaso(paso))
            return e;
    return std::nullopt;
}

std::optional<QString> GuiaTransportistaEmisionSheetState::validarParticipantes() const
{
    if (vacioGrtr(remitente().tipoDoc()))
        return QStringLiteral("Seleccioná el tipo de documento del remitente.");
    if (vacioGrtr(remitente().numero()))
        return QStringLiteral("Ingresá el RUC o documento del remitente.");
    if (vacioGrtr(remitente().nombre()))
        return QStringLiteral("Ingresá la razón social del remitente (consultá el RUC si hace falta).");
    if (vacioGrtr(destinatario().tipoDoc()))
        return QStringLiteral("Seleccioná el tipo de documento del destinatario.");
    if (vacioGrtr(destinatario().numero()) || vacioGrtr(destinatario().nombre()))
        return QStringLiteral("Completa los datos del destinatario.");
    return std::nullopt;
}

bool GuiaTransportistaEmisionSheetState::docRelRequiereRucEmisor() const
{
    return GuiaGrtCatalogo::docRelTipoRequiereRucEmisor(docRelTipo);
}

// A blank number gives no format error here; validarDocumentoRelacionado() reports it as missing.
// The type follows the number's prefix, so "B001-5" under type "01" is judged as a "03".
std::optional<QString> GuiaTransportistaEmisionSheetState::docRelNumeroFormatoError() const
{
    const QString numero = docRelNumero.trimmed();
    if (numero.isEmpty())
        return std::nullopt;
    return GuiaGrtCatalogo::validarFormatoNumeroDocRelacionado(
        GuiaGrtCatalogo::tipoDocRelacionadoEfectivo(docRelTipo, numero), numero);
}

void GuiaTransportistaEmisionSheetState::applyDocRelNumeroCanonical()
{
    const std::optional<QString> canonico = GuiaGrtCatalogo::normNumeroDocRelacionado(docRelTipo, docRelNumero);
    // Nothing is written or signalled when the number is already canonical or the form is closed.
    // Typed "f001515" under "01" becomes "F001-515"; a number that cannot be rebuilt stays as
    // typed for the format check to report.
    if (canonico && *canonico != docRelNumero.trimmed() && m_activo) {
        docRelNumero = *canonico;
        emit changed();
    }
}

std::optional<QString> GuiaTransportistaEmisionSheetState::validarDocumentoRelacionado()
{
    // Reads the stored evaluacion rather than a fresh one, so the answer depends on when it was
    // last assigned. Cases other than these two need no related document here.
    const GrtCasoFlujo flujo = evaluacion.flujo();
    if (flujo != GrtCasoFlujo::grtConGrr && flujo != GrtCasoFlujo::grtSinGrr)
        return std::nullopt;
    // This must come before the RUC rule, because that look-up treats an unknown code as "01" and
    // would hide a bad type.
    if (!GuiaGrtCatalogo::esCodigoDocRelacionadoPermitido(docRelTipo))
        return QStringLiteral("Selecciona un tipo de documento relacionado válido.");
    if (vacioGrtr(docRelNumero))
        return QStringLiteral("Indica el número del documento relacionado.");
    // Runs before the format check so that a number lacking only its hyphen is repaired instead of
    // refused.
    applyDocRelNumeroCanonical();
    if (const std::optional<QString> formato = docRelNumeroFormatoError()) {
        if (m_activo) {
            campos.set(GuiaTransportistaCampo::docRelNumero, formato);
            emit changed();
        }
        return formato;
    }
    if (docRelRequiereRucEmisor()) {
        QString digitos;
        for (const QChar c : docRelRucEfectivo())
            if (c.isDigit())
                digitos.append(c);
        if (digitos.size() != 11) {
            if (!docRelEmisorEsRemitente)
                return QStringLiteral("Indica el RUC del emisor del documento (11 dígitos).");
            if (docRelTipo == QLatin1String("09"))
                return QStringLiteral("Indica el RUC del remitente (emisor de la GRR, 11 dígitos).");
            return QStringLiteral("Indica el RUC del remitente (emisor del documento).");
        }
    }
    return std::nullopt;
}
