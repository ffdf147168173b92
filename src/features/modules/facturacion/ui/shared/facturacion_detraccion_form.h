#pragma once

#include "features/lookups/ubigeo_pick.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class FacturacionCatalogoCombo;
class GuiaRutaPuntoField;
class KorvanMoneyField;
class OneShotTimer;
class QLineEdit;
class UbigeosApi;

struct FacturacionDetraccionFormInputs
{
    QString codigo;
    bool enabled = true;
    std::optional<UbigeoPick> origen;
    std::optional<UbigeoPick> destino;
    // The owner draws the route itself.
    bool hideRoute = false;
};

// The detraction block of the issuing forms: the catalogue 54 code, the
// percentage and, for the transport codes, origin and destination. The
// owner keeps every value and sets the percentage when the code changes;
// the form never writes it.
class FacturacionDetraccionForm : public QWidget
{
    Q_OBJECT
public:
    using PuntoChanged = std::function<void(const QString &codigoUbigeo, const UbigeoPick &pick)>;

    // The three inputs are the owner's; the form keeps its fields equal to them.
    FacturacionDetraccionForm(UbigeosApi &api, QLineEdit *porcentaje, QLineEdit *lugarOrigen, QLineEdit *lugarDestino,
                              QWidget *parent = nullptr);
    ~FacturacionDetraccionForm() override;

    void setOnCodigoChanged(std::function<void(const QString &)> onChanged) { m_onCodigo = std::move(onChanged); }
    void setOnOrigenChanged(PuntoChanged onChanged) { m_onOrigen = std::move(onChanged); }
    void setOnDestinoChanged(PuntoChanged onChanged) { m_onDestino = std::move(onChanged); }
    void setInputs(const FacturacionDetraccionFormInputs &inputs);

    FacturacionCatalogoCombo *codigoBox() const { return m_codigo; }
    QLineEdit *porcentajeField() const { return m_porcentaje; }
    KorvanMoneyField *porcentajeMoneyField() const { return m_porcentajeField; }
    // Null until a route code is shown.
    GuiaRutaPuntoField *origenField() const { return m_origen; }
    GuiaRutaPuntoField *destinoField() const { return m_destino; }
    bool routeShown() const;

private:
    void ensureRoute();

    UbigeosApi *m_api;
    QPointer<QLineEdit> m_porcentajeOwner;
    QLineEdit *m_lugarOrigen;
    QLineEdit *m_lugarDestino;
    FacturacionDetraccionFormInputs m_inputs;
    QList<std::pair<QString, QVariant>> m_items;
    std::function<void(const QString &)> m_onCodigo;
    PuntoChanged m_onOrigen;
    PuntoChanged m_onDestino;
    FacturacionCatalogoCombo *m_codigo;
    KorvanMoneyField *m_porcentajeField;
    QLineEdit *m_porcentaje;
    QWidget *m_route;
    GuiaRutaPuntoField *m_origen = nullptr;
    GuiaRutaPuntoField *m_destino = nullptr;
    bool m_syncing = false;
    std::unique_ptr<OneShotTimer> m_report;
};
