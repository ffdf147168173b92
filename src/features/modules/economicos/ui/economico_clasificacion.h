#pragma once

#include "features/modules/economicos/models/economico.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// How the catalogue's screens read a concept's stored classification texts.
// The list card and the tree share these, so one concept never reads
// differently in the two views.
namespace EconomicoClasificacion {

// Income when the folded transaction holds "ingreso"; anything else (none
// included) is an expense.
bool esIngreso(const Economico &economico);
// Eventual when the folded frequency holds "eventual".
bool esEventual(const Economico &economico);
// The folded area is "administrativo" or "administracion", or starts with "admin".
bool ambitoEsAdministrativo(const QString &ambito);

// "Administración" / "Operación", "Ingreso" / "Gasto", "Eventual" / "Recurrente".
QString areaLabel(const Economico &economico);
QString transaccionLabel(const Economico &economico);
QString frecuenciaLabel(const Economico &economico);

// N followed by " clasificador", with "es" unless N is 1.
QString clasificadores(int count);

} // namespace EconomicoClasificacion

// One row of the hierarchy tree: a node's header card, or a concept's leaf.
struct EconomicoTreeRow
{
    // area … especifica for headers; `leaf` for a concept.
    enum class Level { area, transaccion, frecuencia, grupo, generica, especifica, leaf };

    Level level = Level::area;
    int depth = 0;
    // The node's key; empty for leaves.
    QString key;
    bool open = false;
    QString title;
    // The labels under the title; at the transaction level the first one is
    // the transaction word in its colour.
    QStringList labels;
    QString secondLine;
    // The concept's index in the items given (leaves only).
    int item = -1;
};

// The rows of the tree for the concepts and open keys: the áreas, and below
// every open node its children, siblings in character-code order of their
// labels. Only rows of open nodes are produced.
QList<EconomicoTreeRow> economicoTreeRows(const QList<Economico> &items, const QSet<QString> &expandedKeys);
