#pragma once

#include "features/modules/empresa/models/empresa_datos.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class EmpresaRepository;

// The texts the company data puts in the identity and contact fields.
struct EmpresaCamposDatos
{
    QString ruc;
    QString razonSocial;
    QString nombreComercial;
    QString domicilioFiscal;
    QString emailContacto;
    QString telefonoContacto;
    std::optional<QString> regimenTributario;
    // Four decimals; empty when the company has none.
    QString coeficienteRenta;
    std::optional<qint64> idUbigeo;
};

// The company record as the company screen shows it: the record and its
// field texts, whether it is loading or failed, and the two roles shown with
// it (the user's app role and the e-invoicing link's technical role), kept
// per organisation. The screen, its sections and the Fiscal and Finanzas
// states read it here and reload it through it; it knows none of them.
class EmpresaDatosState : public QObject
{
    Q_OBJECT
public:
    // `serviceBaseUrl`: where the user's profile is read (the app role).
    EmpresaDatosState(EmpresaRepository &repository, QString serviceBaseUrl, QObject *parent = nullptr);

    static QString coeficienteTexto(const std::optional<double> &coeficiente);

    // True from the start until the first load ends, and during every reload.
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<EmpresaDatos> &datos() const { return m_datos; }
    const EmpresaCamposDatos &campos() const { return m_campos; }
    const QString &rolUsuarioApp() const { return m_rolUsuarioApp; }
    const QString &rolFiscora() const { return m_rolFiscora; }

    // Loads the company record; never throws. After a success the app role is read again.
    QCoro::Task<void> cargarDatos();
    // The roles last shown for the organisation, until the loads say otherwise.
    void hydrateRolesFromCache();
    // The technical role the e-invoicing link resolves, kept per organisation.
    void setRolFiscora(const QString &rol);

signals:
    void changed();
    // After each successful load of the record, once changed() has been told.
    void cargados();

private:
    QCoro::Task<void> cargarRolUsuarioApp();
    void persistRolesCache() const;

    EmpresaRepository &m_repository;
    QString m_serviceBaseUrl;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<EmpresaDatos> m_datos;
    EmpresaCamposDatos m_campos;
    QString m_rolUsuarioApp;
    QString m_rolFiscora;
};
