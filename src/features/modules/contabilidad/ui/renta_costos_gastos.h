#pragma once

#include "features/modules/contabilidad/ui/renta_flujo_anual.h"

class QLabel;

// One expense generic of a box: it opens onto its documents.
class GenericaGastoAcordeon : public RentaDesplegable
{
    Q_OBJECT
public:
    GenericaGastoAcordeon(const renta::GrupoGenericaGasto &grupo, const RentaFormatoMonto &fmt, QWidget *parent = nullptr);
};

// One box of form 710 (462, 468, 473): it opens onto its generics, when it has any.
class CasillaCostoGastoAcordeon : public RentaDesplegable
{
    Q_OBJECT
public:
    struct Datos
    {
        QString titulo;
        QString casilla;
        QString montoTexto;
        QString icono;
        renta::CasillaGastoRenta caja = renta::CasillaGastoRenta::costoVentas;
        QList<QJsonObject> meses;
        std::optional<QString> nota;
    };
    CasillaCostoGastoAcordeon(const Datos &datos, const RentaFormatoMonto &fmt, QWidget *parent = nullptr);
    int genericas() const { return m_genericas; }
    // The note, on the closed row of a box that never opens.
    QLabel *notaCerrada() const { return m_notaCerrada; }

private:
    int m_genericas = 0;
    QLabel *m_notaCerrada = nullptr;
};

// What was paid against what vouchers document.
class BarraPagadoVsCostosAviso : public QWidget
{
    Q_OBJECT
public:
    BarraPagadoVsCostosAviso(Decimal pagado, Decimal documentado, Decimal porcentaje, bool exceso, const RentaFormatoMonto &fmt,
                             QWidget *parent = nullptr);
    const renta::BarraPagado &reglas() const { return m_reglas; }
    renta_ui::RentaBarra *barra() const { return m_barra; }
    QLabel *documentado() const { return m_documentado; }
    QLabel *leyenda() const { return m_leyenda; }

private:
    renta::BarraPagado m_reglas;
    renta_ui::RentaBarra *m_barra;
    QLabel *m_documentado;
    QLabel *m_leyenda;
};

// The costs-and-expenses step: the total, and opened, the three boxes and the bar.
class FlujoCostosGastosEjercicio : public RentaDesplegable
{
    Q_OBJECT
public:
    struct Datos
    {
        QString total;
        bool modoMes = false;
        Decimal costoVentas;
        Decimal gastosOperativos;
        Decimal gastosAdministrativos;
        QList<QJsonObject> meses;
        Decimal pagado;
        Decimal documentado;
        Decimal porcentaje;
        bool exceso = false;

        // The step's inputs as the flow's figures hold them.
        static Datos de(const renta::RentaFlujoFiguras &f);
    };
    explicit FlujoCostosGastosEjercicio(const Datos &datos, QWidget *parent = nullptr);
};
