#pragma once

#include <QString>
#include <QStringList>

class KorvanLabeledField;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

// The small pieces both guide forms lay their sections out with.
namespace guia_piezas {

QVBoxLayout *columna(QWidget *w, int spacing = 0);
// A small muted note (or in the error colour).
QLabel *nota(const QString &texto, bool error = false);
KorvanLabeledField *campoTexto(QWidget *editor, const QString &label);
KorvanLabeledField *campoLista(QWidget *editor, const QString &label, const QString &hint = QString());
// A text the form set, shown without being taken for typing.
void mostrarTexto(QLineEdit *field, const QString &texto);
void mostrarTexto(QPlainTextEdit *field, const QString &texto);
// The series list, refilled only when it or the chosen one changed (`clave` remembers).
void mostrarSeries(QComboBox *box, QString &clave, const QStringList &series, const QString &serie);
QWidget *espacio(int alto);
// A switch row (title, optional subtitle) added to `column`.
QCheckBox *filaSwitch(QVBoxLayout *column, const QString &titulo, const QString &subtitulo);
void marcar(QCheckBox *sw, bool valor, bool enabled);
// Only digits, "." and ",", in the order typed.
QString soloPeso(const QString &texto);
// Once the typing ends, a weight that reads shows as every weight on screen
// ("12,5" becomes "12.5") and reaches the form as if typed so; a text that
// does not read stays for the user to fix.
void mostrarPesoAlTerminar(QLineEdit *peso);

} // namespace guia_piezas
