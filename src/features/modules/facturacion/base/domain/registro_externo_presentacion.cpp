/*
 * Turns the linking state of a voucher found in the SIRE register into the label, help, icon and
 * colour shown for it. registroExternoPresentacion decides in order: a detected number, then the
 * candidate count, and last the state's own texts taken from
 * RegistroComprobanteExternoEstadoUi::of.
 */
#include "features/modules/facturacion/base/domain/registro_externo_presentacion.h"

QString toString(RegistroComprobanteExternoEstado estado)
{
    switch (estado) {
    case RegistroComprobanteExternoEstado::yaEmitida:
        return QStringLiteral("RegistroComprobanteExternoEstado.yaEmitida");
    case RegistroComprobanteExternoEstado::vinculado:
        return QStringLiteral("RegistroComprobanteExternoEstado.vinculado");
    case RegistroComprobanteExternoEstado::completo:
        break;
    }
    // completo breaks out of the switch to reach this return, which also covers a value outside
    // the enum, so every path yields a text.
    return QStringLiteral("RegistroComprobanteExternoEstado.completo");
}

RegistroComprobanteExternoEstadoUi RegistroComprobanteExternoEstadoUi::of(RegistroComprobanteExternoEstado estado)
{
    switch (estado) {
    case RegistroComprobanteExternoEstado::yaEmitida:
        return {QStringLiteral("Ya emitida"),
                QStringLiteral("Comprobante en libro SIRE. Vinculalo al servicio para cerrar el registro."),
                QStringLiteral("receipt_long_outlined"), 0xFF1565C0};
    case RegistroComprobanteExternoEstado::vinculado:
        return {QStringLiteral("Vinculado"),
                QStringLiteral("Vinculado al servicio. Adjuntá el PDF u omitilo para finalizar."),
                QStringLiteral("link_rounded"), 0xFF0EA5E9};
    case RegistroComprobanteExternoEstado::completo:
        break;
    }
    // completo shares label, icon and colour with vinculado; only the help differs, as it no
    // longer asks for the PDF.
    return {QStringLiteral("Vinculado"), QStringLiteral("Comprobante vinculado al servicio desde libro SIRE."),
            QStringLiteral("link_rounded"), 0xFF0EA5E9};
}

std::optional<std::pair<QString, QString>> registroExternoPresentacion(int candidatos,
                                                                       RegistroComprobanteExternoEstado estado,
                                                                       const std::optional<QString> &numeroDetectado)
{
    // Trimmed first, so a number made of spaces counts as none and the state decides.
    if (const QString n = numeroDetectado.value_or(QString()).trimmed(); !n.isEmpty())
        return std::pair{n, QStringLiteral("Comprobante detectado en libro SIRE: ") + n};
    if (estado == RegistroComprobanteExternoEstado::yaEmitida) {
        if (candidatos <= 0)
            return std::nullopt;
        // One candidate gives "Elegir SIRE", three give "3 en SIRE"; zero or fewer has already
        // returned no chip.
        const QString label =
            candidatos == 1 ? QStringLiteral("Elegir SIRE") : QStringLiteral("%1 en SIRE").arg(candidatos);
        return std::pair{label, QStringLiteral("Hay %1 comprobante(s) en libro SIRE. Elegí cuál vincular.").arg(candidatos)};
    }
    const RegistroComprobanteExternoEstadoUi ui = RegistroComprobanteExternoEstadoUi::of(estado);
    return std::pair{ui.label, ui.ayuda};
}
