#pragma once

#include "features/modules/empresa/models/empresa_datos.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How the Empresa and Fiscal groups of the company screen read the service's
// raw maps (branches, SUNAT establishments, fiscal state, e-invoicing link)
// and the user's input. Pure functions, so the rules are tested without a window.
namespace empresa_fiscal {

enum class AvisoTipo { success, info, warning, error };

struct Aviso
{
    AvisoTipo tipo = AvisoTipo::info;
    QString texto;
};

// Secrets are never echoed: whatever their length, a stored secret shows as this.
inline const QString kMascaraSecreto = QStringLiteral("************");

// ---- Tax regime ----

// "RER", "MYPE", "GENERAL", in the selector's order.
QStringList regimenesTributarios();
bool regimenConCoeficiente(const std::optional<QString> &regimen);

struct CoeficienteLeido
{
    std::optional<double> valor;
    // The message of a refused text; nothing may be sent then.
    std::optional<QString> error;
};
// The article 85 coefficient typed for the regime: a decimal comma is read as
// a point; only values strictly between 0 and 1 pass. Regimes without a
// coefficient give none whatever the text.
CoeficienteLeido leerCoeficiente(const std::optional<QString> &regimen, const QString &texto);

// "1%", "1.50%", with " · method" and " (period)" when known; "—" without a rate.
QString tasaPagoCuentaTexto(const EmpresaDatos &datos);

// ---- Ubigeo ----

// The option that stands for a stored name: itself, else the first option
// equal to it trimmed and upper-cased; none for a blank name or no options.
std::optional<QString> canonUbigeoOption(const std::optional<QString> &value, const QStringList &options);

// ---- Branches ----

// The first of the keys whose text form is not blank, trimmed; "" otherwise.
QString primerValorMapa(const QJsonObject &map, const QStringList &keys);
// The one reader of a branch's active flag, for its card and its form: none,
// absent or null is active; a number is active unless 0; a text is inactive
// for "false", "0" and "no".
bool leerActivoBranch(const std::optional<QJsonObject> &branch);
// Comma-separated series, trimmed, empty pieces dropped; none when nothing is left.
std::optional<QStringList> parseSeriesField(const QString &text);
// A list joined with ", ", a text trimmed, anything else empty.
QString seriesListToText(const QJsonValue &value);

// The map elements of the branch answer's `items`, in order.
QList<QJsonObject> branchesDeRespuesta(const QJsonObject &answer);
std::optional<QJsonObject> branchPrincipal0000(const QList<QJsonObject> &branches);
// The SUNAT establishment of that code in the fiscal state's `sucursales`.
std::optional<QJsonObject> sucursalFiscalPorCodigo(const std::optional<QJsonObject> &fiscal, const QString &codigo);
// The branch's own values win; SUNAT fills the gaps; for "0000" the company's
// fiscal address fills what is still missing.
QJsonObject enriquecerBranchParaCard(const QJsonObject &branch, const std::optional<QJsonObject> &fiscal,
                                     const std::optional<EmpresaDatos> &datos);
std::optional<QJsonObject> branchPrincipalParaCard(const QList<QJsonObject> &branches,
                                                   const std::optional<QJsonObject> &fiscal,
                                                   const std::optional<EmpresaDatos> &datos);
// "departamento · provincia · distrito" without the blank ones, or "—".
QString ubigeoLineaBranch(const QJsonObject &branch);

// The toast of a SUNAT import answer.
Aviso avisoImportacionSunat(const QJsonObject &answer);

// ---- SUNAT credentials ----

// The message of a failed SIRE test, from the error's text.
QString mensajePruebaSireFallida(const QString &errorText);

// ---- E-invoicing link ----

// `certificado_configurado` when it is a boolean.
std::optional<bool> certificadoConfiguradoDelServicio(const std::optional<QJsonObject> &fiscal);
QString resolverRolTecnicoFiscora(const std::optional<QJsonObject> &tecnico, const std::optional<QJsonObject> &fiscal);
Aviso avisoEstadoFacturacion(const QJsonObject &fiscal);

// ---- Technical credentials ----

QStringList fisCoraPermissionLabels(const std::optional<QJsonObject> &tecnico);
// A whole number of at least 1, or none.
std::optional<qint64> idFiscal(const QString &text);
// The first failed rule's message.
std::optional<QString> validarCredencialesTecnicas(const QString &email, const QString &baseUrl,
                                                   const QString &password, bool passwordConfigurada,
                                                   const QString &companyId, const QString &branchId);

struct PruebaConexion
{
    bool ok = false;
    QString error;
    std::optional<QJsonObject> usuario;
    QJsonValue sync;
    QString hint;
};
PruebaConexion leerPruebaConexion(const QJsonObject &answer);
bool syncActualizado(const QJsonValue &sync);
// The success toast of a passed test, given the user then held.
QString mensajeConexionCorrecta(const PruebaConexion &prueba, const std::optional<QJsonObject> &tecnico);

} // namespace empresa_fiscal
