#pragma once

#include "core/api/issue_once.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class ComprobantesGastosFuente;
class ComprobantesListadoModel;
class FinanzasTesoreriaSync;

// How a closing by exception ended, for the view to show as a toast.
struct CierreExcepcionFin
{
    enum class Aviso { ninguno, exito, advertencia, error };
    Aviso aviso = Aviso::ninguno;
    QString texto;
    // The expenses the service closed (0 unless it closed any).
    int cerrados = 0;

    bool exito() const { return aviso == Aviso::exito; }
};

// Closes the justification of the chosen expenses by exception, sent once:
// the chosen expenses are read before the send; a lost answer keeps
// "Aplicar excepción" closed while they are read again, until they show
// closed (done), stay open through the look-up (open again) or nobody can
// tell (`enDuda`, and `comprobarDeNuevo` looks once more). A refusal, also
// one inside a 2xx, opens it again with the service's words.
class ComprobantesCierreExcepcionControl : public QObject
{
    Q_OBJECT
public:
    static const QString kSinElegibles;
    static const QString kNadaCerrado;

    // `model`, when given, has its selection emptied and both lists reloaded
    // after a closing; `tesoreria` is told the expenses changed.
    ComprobantesCierreExcepcionControl(ComprobantesGastosFuente &fuente, ComprobantesListadoModel *model = nullptr,
                                       FinanzasTesoreriaSync *tesoreria = nullptr, QObject *parent = nullptr);

    // How long a lost answer is looked for (tests shorten it).
    void setVentanaBusqueda(std::chrono::milliseconds ventana) { m_ventana = ventana; }

    bool ocupado() const { return m_ocupado; }
    bool enDuda() const { return bool(m_comprobar); }
    bool aplicarHabilitado() const { return !m_ocupado && !enDuda(); }
    bool comprobarHabilitado() const { return !m_ocupado && enDuda(); }
    // While a lost answer is looked for: the routine's text.
    const QString &comprobando() const { return m_comprobando; }
    // What the last run left to read beside the action (the refusal, the
    // not-issued or unknown text); empty after a closing.
    const QString &textoResultado() const { return m_resultado; }

    // `idsGasto`: the eligible expenses of the selection; `motivo`: the
    // reason the exception dialog returned.
    QCoro::Task<CierreExcepcionFin> aplicar(QList<qint64> idsGasto, QString motivo);
    QCoro::Task<CierreExcepcionFin> comprobarDeNuevo();

    // "Rendición cerrada por excepción…", singular for one expense.
    static QString textoExito(int cerrados);
    static IssueWords palabras();

signals:
    void changed();

private:
    // Closed or not, by expense id, of the chosen expenses as listed.
    using Estados = QHash<qint64, bool>;
    using Resultado = IssueResult<QList<qint64>>;

    QCoro::Task<CierreExcepcionFin> correr(std::function<QCoro::Task<Resultado>()> trabajo);
    QCoro::Task<Estados> leerEstados(QList<qint64> ids);
    QCoro::Task<void> refrescar();
    void setOcupado(bool on);

    ComprobantesGastosFuente &m_fuente;
    QPointer<ComprobantesListadoModel> m_model;
    QPointer<FinanzasTesoreriaSync> m_tesoreria;
    std::optional<std::chrono::milliseconds> m_ventana;
    bool m_ocupado = false;
    QString m_comprobando;
    QString m_resultado;
    std::function<QCoro::Task<Resultado>(const QObject *)> m_comprobar;
};
