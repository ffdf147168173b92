/*
 * Backs the confirmation step before a PDF export. cargar() awaits the bank accounts and then the
 * company's contact data, proposes an account and publishes it all at once; elegirCuenta() and
 * setAnexar() change the choice, and confirmar() packs it into a ConfirmExportPdf. Until a load
 * has brought at least one account, puedeConfirmar() stays false. The free functions hold the
 * rules for chips, attachments, proposal and contact line, and keep no state.
 */
#include "features/modules/reportes/forms/reportes_confirm_export_pdf_form.h"

#include "core/errors/app_exception.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"

#include <QPointer>
#include <QSet>

ConfirmExportPdf ConfirmExportPdf::fromCuenta(const CuentaBancaria &cuenta, const QString &contacto, bool anexar)
{
    // Filled by position, so the order must follow the struct's members: six of them are QString,
    // and swapping two would still compile.
    return {cuenta.banco.trimmed(),
            cuenta.tipoCuenta.trimmed(),
            cuenta.numeroCuenta.value_or(QString()).trimmed(),
            cuenta.cci.value_or(QString()).trimmed(),
            cuenta.titular.value_or(QString()).trimmed(),
            contacto,
            anexar};
}

ConfirmExportPdfChips confirmExportPdfChips(const QList<SubsidioDieselLinea> &lineas)
{
    Decimal monto;
    Decimal galones;
    int n = 0;
    for (const SubsidioDieselLinea &l : lineas) {
        if (!l.elegible)
            continue;
        monto += l.montoSubsidio;
        // An eligible line without gallons adds 0 but is still counted: lines with 10.00 and no
        // gallons give "10.00 gal" and "2 facturas".
        galones += l.galones.value_or(Decimal());
        ++n;
    }
    return {monto, galones.toString(2) + QStringLiteral(" gal"),
            QString::number(n) + QStringLiteral(" factura") + (n == 1 ? QString() : QStringLiteral("s"))};
}

int adjuntosDisponibles(const QList<SubsidioDieselLinea> &lineas)
{
    // The set makes lines that share a file count once: ids 7, 7, 0 and none give 1.
    QSet<qint64> ids;
    for (const SubsidioDieselLinea &l : lineas)
        if (l.idArchivo.value_or(0) > 0)
            ids.insert(*l.idArchivo);
    return int(ids.size());
}

std::optional<CuentaBancaria> cuentaPropuesta(const QList<CuentaBancaria> &cuentas)
{
    for (const CuentaBancaria &c : cuentas) {
        const bool pen = c.moneda.trimmed().toUpper() == QLatin1String("PEN");
        const bool conNumero = !c.numeroCuenta.value_or(QString()).trimmed().isEmpty()
                               || !c.cci.value_or(QString()).trimmed().isEmpty();
        if (pen && conNumero)
            return c;
    }
    // first() needs a non-empty list, so this test must stay before it.
    if (cuentas.isEmpty())
        return std::nullopt;
    return cuentas.first();
}

QString contactoEmpresa(const std::optional<QString> &email, const std::optional<QString> &telefono)
{
    QStringList partes;
    for (const std::optional<QString> &p : {email, telefono}) {
        const QString t = p.value_or(QString()).trimmed();
        if (!t.isEmpty())
            partes << t;
    }
    return partes.join(QStringLiteral(" · "));
}

ConfirmExportPdfForm::ConfirmExportPdfForm(EmpresaRepository *empresa, int nAdjuntos, QObject *parent)
    : QObject(parent), m_empresa(empresa), m_nAdjuntos(nAdjuntos)
{
}

QCoro::Task<void> ConfirmExportPdfForm::cargar()
{
    if (m_corriendo)
        co_return;
    // A flag of its own is needed because m_busy is built in the loading stage, before any call
    // has started.
    m_corriendo = true;
    m_busy.setLoading(true);
    m_error.reset();
    emit changed();
    // The form may be destroyed while an await is suspended; self then turns null, and no member
    // may be touched before it is tested after each await.
    QPointer<ConfirmExportPdfForm> self(this);
    EmpresaRepository *empresa = m_empresa;

    QList<CuentaBancaria> cuentas;
    std::optional<QString> error;
    try {
        cuentas = FinanzasCuentaFilters::cuentasOperativas(co_await empresa->listCuentas());
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // Own catch: any failure is the dialog's one message, and the contact still loads.
        cuentas.clear();
        error = QStringLiteral("No se pudieron cargar las cuentas de Empresa.");
    }
    if (!self)
        co_return;
    QString contacto;
    try {
        const EmpresaDatos datos = co_await empresa->getDatos();
        contacto = contactoEmpresa(datos.emailContacto, datos.telefonoContacto);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // Own catch: without the company's data the result carries no contact, without a message.
    }
    if (!self)
        co_return;
    // Members are written only after both awaits, so the view never sees new accounts beside an
    // old contact line. A reload also replaces the user's choice with the proposal.
    m_cuentas = cuentas;
    m_cuentaSel = cuentaPropuesta(cuentas);
    m_contacto = contacto;
    m_error = error;
    m_busy.setLoading(false);
    // Cleared before changed(), so a slot that reads cargando() or calls cargar() again finds the
    // load finished.
    m_corriendo = false;
    emit changed();
}

void ConfirmExportPdfForm::elegirCuenta(qint64 idCuenta)
{
    std::optional<CuentaBancaria> sel;
    for (const CuentaBancaria &c : m_cuentas)
        if (c.idCuenta == idCuenta) {
            sel = c;
            break;
        }
    // Assigned even when the search found nothing: an unknown id drops the earlier choice and
    // blocks confirming.
    m_cuentaSel = sel;
    emit changed();
}

void ConfirmExportPdfForm::setAnexar(bool on)
{
    // Without attachments the switch keeps its initial true. An unchanged value emits nothing, so
    // a view that writes the value back on changed() does not loop.
    if (!anexarEditable() || on == m_anexar)
        return;
    m_anexar = on;
    emit changed();
}

bool ConfirmExportPdfForm::puedeConfirmar() const
{
    return !cargando() && !m_error && m_cuentaSel && !m_cuentas.isEmpty();
}

std::optional<ConfirmExportPdf> ConfirmExportPdfForm::confirmar() const
{
    // Only the selection is tested here; loading and error belong to puedeConfirmar(), which has
    // to be asked first.
    if (!m_cuentaSel)
        return std::nullopt;
    return ConfirmExportPdf::fromCuenta(*m_cuentaSel, m_contacto, m_anexar);
}
