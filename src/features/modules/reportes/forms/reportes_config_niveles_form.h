#pragma once

#include "features/modules/reportes/domain/reportes_nivel_config.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

// One report's member of the level-configuration family: its catalogue, its
// cleaning rule, its texts and which levels a level needs above it and takes
// with it when it goes.
struct ReportesConfigFamilia
{
    QString titulo;
    QString subtituloActivos;
    QList<ReportesNivelConfig> niveles;
    std::function<QStringList(const QStringList &)> normalizar;
    // The ancestors appended, in this order, when a level is activated.
    QHash<QString, QStringList> ancestros;
    // The levels removed with a level (itself included); a level not listed takes only itself.
    QHash<QString, QStringList> dependientes;

    const ReportesNivelConfig &raiz() const;
    const ReportesNivelConfig *nivel(const QString &clave) const;

    static const ReportesConfigFamilia &servicios();
    static const ReportesConfigFamilia &eventuales();
    static const ReportesConfigFamilia &cuentas();
};

// The level-configuration dialog's working selection without widgets. It
// starts from the report's cleaned selection; every action changes it and
// notifies; nothing is stored or sent. The result is the cleaned selection.
class ReportesConfigNivelesForm : public QObject
{
    Q_OBJECT
public:
    ReportesConfigNivelesForm(const ReportesConfigFamilia &familia, const QStringList &seleccionInicial,
                              QObject *parent = nullptr);

    const ReportesConfigFamilia &familia() const { return m_familia; }
    const QStringList &seleccion() const { return m_seleccion; }
    // What "Guardar" hands back.
    QStringList resultado() const;

    bool campoActivo(const QString &campo) const;
    bool grupoActivo(const QString &nivel) const;
    // The level's fields that are (or are not) selected, in catalogue order.
    ReportesCampos camposSeleccionados(const ReportesNivelConfig &nivel) const;
    ReportesCampos camposDisponibles(const ReportesNivelConfig &nivel) const;
    // The levels that have a section in "Activos": the root, and every active
    // level with at least one selected field.
    QList<const ReportesNivelConfig *> nivelesConSeccionActiva() const;

    void activarCampo(const QString &campo, const QString &nivel);
    void activarTodoNivel(const QString &nivel);
    void desactivarCampo(const QString &campo, const QString &nivel);
    // "Limpiar" on the root, "Quitar" on any other level.
    void desactivarTodoNivel(const QString &nivel);
    void quitarGrupo(const QString &nivel);

signals:
    void changed();

private:
    void asegurarPadresDe(const QString &nivel);
    void quitarConDependientes(const QString &nivel);
    bool esRaiz(const QString &nivel) const;

    const ReportesConfigFamilia &m_familia;
    QStringList m_seleccion;
};
