#pragma once

#include "features/general/periodo_filtro_utils.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// The month choice of every module, one entry per scope (a module id such as
// "fina_pagos"), kept in memory for the login. A scope first touched (a read
// included) starts at the current month. changed() is emitted synchronously
// after every effective change and never when a call changes nothing.
class FinanzasPeriodoStore : public QObject
{
    Q_OBJECT
public:
    explicit FinanzasPeriodoStore(QObject *parent = nullptr);

    // The scope's single selected month; none while it shows all or several months.
    std::optional<QString> mesYyyyMmPara(const QString &scope) const;
    // The selected month, else the last concrete month chosen in the scope.
    QString mesYyyyMmRequeridoPara(const QString &scope) const;
    // The payroll period "YYYYMM" of "stag_planillas".
    QString periodoYyyymmRequeridoPara() const;
    // The scope's month set; none for all months.
    MesesSeleccion mesesMultiYyyyMmPara(const QString &scope) const;

    void setMesesMultiPara(const QString &scope, const MesesSeleccion &meses);
    void setMesPara(const QString &scope, const std::optional<QString> &mes);
    // All months of an income-tax year in "stag_renta_ejercicio".
    void setMesTodos(int year);

    // Grouped view of the payables list ("fina_pagos").
    bool vistaAgrupadaPara() const;
    void setVistaAgrupadaPara(bool value);
    // View mode 0 to 4 of the purchase-voucher list ("fina_comprobantes").
    int vistaModoComprobantesPara() const;
    void setVistaModoComprobantesPara(int mode);

signals:
    void changed();

private:
    struct PeriodoSesionState
    {
        std::optional<QString> selected;
        QString reference;
    };

    PeriodoSesionState &stateFor(const QString &scope) const;

    // Scopes come into being on first use, reads included.
    mutable QHash<QString, PeriodoSesionState> m_periodos;
    QHash<QString, MesesSeleccion> m_mesesMulti;
    QHash<QString, bool> m_vistaAgrupada;
    QHash<QString, int> m_vistaModo;
};
