#pragma once

#include "features/modules/declaraciones/domain/guia_llenado_sunat_items.h"

#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QToolButton;
class QVBoxLayout;

// The card that says what to type box by box in SUNAT's form: the accounting
// mode (form 621's boxes) or, when the data's "modo" is "sire", each book's
// base, IGV and total with a switch per book. Its alert is the button that
// shows SUNAT's column; the column's visibility survives new data.
class GuiaLlenadoSunat : public QWidget
{
    Q_OBJECT
public:
    explicit GuiaLlenadoSunat(QWidget *parent = nullptr);

    void setDatos(const QJsonObject &datos);
    // SIRE mode: the books selected (none: selected) and the switches'
    // callbacks (a switch is hidden without its state or its callback).
    void setLibros(std::optional<bool> incluyeVentas, std::optional<bool> incluyeCompras,
                   std::function<void(bool)> onIncluyeVentas, std::function<void(bool)> onIncluyeCompras);
    bool mostrarSunat() const { return m_mostrarSunat; }
    const GuiaLlenado &guia() const { return m_guia; }
    // The header's button (none while every line agrees).
    QToolButton *botonAlerta() const { return m_alerta; }
    QCheckBox *interruptor(bool compras) const { return compras ? m_swCompras : m_swVentas; }

private:
    void reconstruir();
    QWidget *construirSeccion(QWidget *parent, const GuiaSeccion &s);
    QWidget *construirLinea(QWidget *parent, const GuiaItem &i);

    QJsonObject m_datos;
    std::optional<bool> m_incluyeVentas;
    std::optional<bool> m_incluyeCompras;
    std::function<void(bool)> m_onVentas;
    std::function<void(bool)> m_onCompras;
    bool m_mostrarSunat = false;
    GuiaLlenado m_guia;
    QVBoxLayout *m_raiz = nullptr;
    QWidget *m_cuerpo = nullptr;
    QToolButton *m_alerta = nullptr;
    QCheckBox *m_swVentas = nullptr;
    QCheckBox *m_swCompras = nullptr;
};
