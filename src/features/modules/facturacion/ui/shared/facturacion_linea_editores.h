#pragma once

#include "core/formatting/number_field_rule.h"
#include "features/modules/facturacion/ui/shared/facturacion_unidad_selector.h"
#include "widgets/anchored_option_list.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class KorvanMoneyField;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStringListModel;
class QVBoxLayout;

// The views of one voucher line.
struct FacturacionLineaEditores
{
    QWidget *card = nullptr;
    QWidget *divisor = nullptr;
    QLabel *titulo = nullptr;
    QAbstractButton *quitar = nullptr;
    // The SUNAT code row, only where the editor offers code modes.
    QComboBox *modo = nullptr;
    QWidget *codigoField = nullptr;
    QLineEdit *codigo = nullptr;
    QPlainTextEdit *descripcion = nullptr;
    QStringListModel *sugerencias = nullptr;
    // A child of the field until it first opens, then of the window, whose
    // deletion takes it.
    QPointer<AnchoredOptionList> lista;
    FacturacionUnidadSelector *unidad = nullptr;
    KorvanMoneyField *cantidad = nullptr;
    KorvanMoneyField *precio = nullptr;
};

// What one line shows, as its sheet's state holds it.
struct FacturacionLineaEstado
{
    QString descripcion;
    FacturacionUnidadSelector::Inputs unidad;
    QString cantidad;
    QString precio;
    int codigoModo = 0;
    bool codigoVisible = false;
    QString codigo;
};

// What the user may do on every line now.
struct FacturacionLineasControles
{
    bool escribibles = true; // the texts and amounts take typing
    bool habilitadas = true; // the texts and amounts are enabled
    bool selectores = true;  // the code mode can be changed
    bool quitarVisible = true;
    bool quitarHabilitado = true;
};

// How a sheet lays out and words its lines.
struct FacturacionLineasOpciones
{
    QString titulo;          // with %1 for the line's number
    int espacio = 12;        // between the cards
    bool quitarConIcono = true; // a flat bin icon; otherwise a small "✕"
    QString quitarTexto;
    // The SUNAT code modes offered above the unit; none: no code row.
    QStringList modosCodigo;
    QString descripcionEtiqueta;
    QString descripcionPista;
    int descripcionRenglones = 1; // shown at least; three at most
    // A description set by the sheet leaves the caret at its end.
    bool cursorAlFinal = false;
    int alturaSugerencias = 200;
    // Unit, quantity and price side by side; otherwise the unit above the
    // description and the quantity beside the price.
    bool unidadEnFila = false;
    QString precioEtiqueta;
    NumberFieldRule reglaCantidad;
    NumberFieldRule reglaPrecio;
    // The descriptions offered for what is typed; none closes the list.
    std::function<QStringList(const QString &)> sugerencias;
};

// The line cards of the quote editor and the issuing wizard: it builds,
// removes and fills them from the sheet's line states and reports what the
// user types, by the line's place.
class FacturacionLineasEditor : public QWidget
{
    Q_OBJECT
public:
    explicit FacturacionLineasEditor(FacturacionLineasOpciones opciones, QWidget *parent = nullptr);
    ~FacturacionLineasEditor() override;

    int cantidadLineas() const { return int(m_lineas.size()); }
    const FacturacionLineaEditores *linea(int indice) const;

    // As many cards as states, in line with them; new cards go at the end.
    void mostrar(const QList<FacturacionLineaEstado> &lineas, const FacturacionLineasControles &controles);
    // Drops the card of a line the sheet removed.
    void quitar(int indice);
    // Drops every card, for a sheet whose lines were replaced.
    void vaciar();
    // Shows why a line's amounts were refused.
    void marcarErrores(int indice);

signals:
    void quitarPedido(int linea);
    void descripcionEscrita(int linea, const QString &texto);
    void sugerenciaElegida(int linea, const QString &texto);
    void unidadElegida(int linea, const QString &unidad);
    void cantidadEscrita(int linea, const QString &texto);
    void precioEscrito(int linea, const QString &texto);
    void modoElegido(int linea, int modo);
    void codigoEscrito(int linea, const QString &texto);

private:
    void agregar();
    void soltar(const std::shared_ptr<FacturacionLineaEditores> &linea);
    void abrirSugerencias(int indice);

    FacturacionLineasOpciones m_opciones;
    QVBoxLayout *m_columna = nullptr;
    QList<std::shared_ptr<FacturacionLineaEditores>> m_lineas;
    bool m_mostrando = false;
};

// A sheet's line views by position, for its owner and tests; null outside
// the lines shown.
class FacturacionLineasEditoresVista
{
public:
    QLabel *lineaTitulo(int linea) const { return campo(linea, &FacturacionLineaEditores::titulo); }
    QPlainTextEdit *descripcionEdit(int linea) const { return campo(linea, &FacturacionLineaEditores::descripcion); }
    KorvanMoneyField *cantidadField(int linea) const { return campo(linea, &FacturacionLineaEditores::cantidad); }
    KorvanMoneyField *precioField(int linea) const { return campo(linea, &FacturacionLineaEditores::precio); }
    AnchoredOptionList *sugerenciasList(int linea) const
    {
        const FacturacionLineaEditores *l = lineaEditores(linea);
        return l ? l->lista.data() : nullptr;
    }

protected:
    ~FacturacionLineasEditoresVista() = default;
    virtual const FacturacionLineasEditor *lineasEditor() const = 0;
    const FacturacionLineaEditores *lineaEditores(int linea) const
    {
        const FacturacionLineasEditor *editor = lineasEditor();
        return editor ? editor->linea(linea) : nullptr;
    }
    template<typename T>
    T *campo(int linea, T *FacturacionLineaEditores::*miembro) const
    {
        const FacturacionLineaEditores *l = lineaEditores(linea);
        return l ? l->*miembro : nullptr;
    }
};
