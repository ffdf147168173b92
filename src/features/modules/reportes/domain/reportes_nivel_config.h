#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// One level of a report's hierarchy in its column catalogue.
struct ReportesNivelConfig
{
    QString clave;
    QString titulo;
    QString icono; // a Material icon name, as "receipt_long_outlined"
    QList<QPair<QString, QString>> campos; // (field key, label) in catalogue order
    bool raiz = false;
};

using ReportesCampos = QList<QPair<QString, QString>>;

// The selection rules the three catalogues share; keys compare exactly.
namespace reportes_seleccion {

// The level of an entry: the text before its first dot, or the whole entry.
QString nivelDe(const QString &entrada);
// The list holds the level key or an entry that starts with it and a dot.
bool nivelActivo(const QStringList &lista, const QString &nivel);
bool algunoEmpiezaCon(const QStringList &lista, const QString &prefijo);
void agregarSiFalta(QStringList &lista, const QString &clave);
// Inserts `clave` right after the first `despuesDe`; appends it when that is absent.
void insertarDespues(QStringList &lista, const QString &despuesDe, const QString &clave);
// Keeps the first of each entry, in order.
QStringList sinDuplicados(const QStringList &lista);
// The level keys and field keys of a catalogue.
QSet<QString> clavesConocidas(const QList<ReportesNivelConfig> &catalogo);
// The fields of a level whose keys are in `seleccion`, in catalogue order.
ReportesCampos camposEn(const ReportesNivelConfig &nivel, const QSet<QString> &seleccion);
// Levels of the entries in first appearance, as an insertion-ordered list.
QStringList nivelesEnOrden(const QStringList &seleccion);

} // namespace reportes_seleccion
