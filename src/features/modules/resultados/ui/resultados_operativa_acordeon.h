#pragma once

#include "features/modules/resultados/domain/rentabilidad_viaje_engine.h"
#include "features/modules/economicos/models/economico.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class EconomicosController;
class GastosEventualesApi;
class QPainter;
class QVBoxLayout;

// Where an open row loads its expense lines from.
struct OperativaLineasFuentes
{
    GastosEventualesApi *gastos = nullptr;
    EconomicosController *economicos = nullptr;
};

// A line's name: the concept's specific, else its generic, else the
// description (each trimmed), else "Gasto".
QString labelEconomico(const Economico *concepto, const std::optional<QString> &descripcion);
// The tag's letter: the first grapheme of the trimmed name in upper case; "·" for a blank name.
QString inicialEjecutora(const QString &nombre);
// The colour of a unit's tag, from its id.
QColor colorEjecutora(qint64 idEjecutora);
// A line's amount: a number as it is, a text read as a decimal number, else 0.
Decimal montoLineaGasto(const QJsonValue &valor);

struct OperativaGastoLinea
{
    QString label;
    Decimal monto;

    bool operator==(const OperativaGastoLinea &) const = default;
};

// The recurring expense lines of one service, loaded when it is made and
// again for another service (a change of total alone reloads nothing). A
// failed load says so in a line of its own; closing and opening the row
// loads again. An answer for a service no longer shown is dropped.
class OperativaGastosLineas : public QWidget
{
    Q_OBJECT
public:
    OperativaGastosLineas(Servicio servicio, Decimal total, OperativaLineasFuentes fuentes, QWidget *parent = nullptr);

    void setServicio(Servicio servicio, Decimal total);
    bool cargando() const { return m_cargando; }
    bool fallo() const { return m_fallo; }
    const QList<OperativaGastoLinea> &lineas() const { return m_lineas; }

signals:
    void cargaTerminada();

private:
    void cargar();
    QCoro::Task<void> cargarLineas(qint64 idServicio, quint64 generacion);
    void construir();

    Servicio m_servicio;
    Decimal m_total;
    OperativaLineasFuentes m_fuentes;
    bool m_cargando = true;
    bool m_fallo = false;
    QList<OperativaGastoLinea> m_lineas;
    quint64 m_generacion = 0;
    QVBoxLayout *m_columna;
    QWidget *m_contenido = nullptr;
};

// The body of an open row: "Ingreso", "Gastos" (or "Gastos · no restan") and "Resultado".
class OperativaDesgloseUnico : public QWidget
{
    Q_OBJECT
public:
    OperativaDesgloseUnico(const RentabilidadViajeResult &resultado, OperativaLineasFuentes fuentes,
                           QWidget *parent = nullptr);

    OperativaGastosLineas *lineas() const { return m_lineas; }

private:
    OperativaGastosLineas *m_lineas;
};

// The header of one service's row, as the operative table paints it.
struct ResultadosOperativaAcordeonRow
{
    static constexpr int kAltoCabecera = 72;

    RentabilidadViajeResult resultado;
    bool expandido = false;
    std::optional<QString> ejecutoraNombre;

    // The code trimmed, else "Srv. " and the id.
    QString titulo() const;
    bool completo() const;
    QString chipEstado() const;
    QColor colorEstado() const;
    // The client trimmed, else "—".
    QString segundaLinea() const;
    QColor colorResultado() const;
    // Operating profit over freight with one decimal and "%"; 0.0 without freight.
    QString margenTexto() const;
    // Paints the header into `rect`: title, state pill, client, unit tag,
    // amount and margin, chevron; `context` gives the theme.
    void pintar(QPainter &p, const QRect &rect, const QWidget *context) const;
};
