#pragma once

#include "widgets/anchored_option_list.h"

#include <QPointer>
#include <QWidget>

class FacturacionUnidadSelector;
class KorvanMoneyField;
class QLabel;
class QPlainTextEdit;
class QStringListModel;

// The editors of one voucher line that the quote editor and the issuing
// wizard both lay out; each sheet adds its own beside them.
struct FacturacionLineaEditores
{
    QWidget *card = nullptr;
    QWidget *divisor = nullptr;
    QLabel *titulo = nullptr;
    QPlainTextEdit *descripcion = nullptr;
    QStringListModel *sugerencias = nullptr;
    // A child of the field until it first opens, then of the window, whose
    // deletion takes it.
    QPointer<AnchoredOptionList> lista;
    FacturacionUnidadSelector *unidad = nullptr;
    KorvanMoneyField *cantidad = nullptr;
    KorvanMoneyField *precio = nullptr;
};

// The shared editors of a sheet's lines by position, for its owner and
// tests; null outside the lines shown.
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
    virtual const FacturacionLineaEditores *lineaEditores(int linea) const = 0;

    template<typename Lineas>
    static const FacturacionLineaEditores *lineaDe(const Lineas &lineas, int linea)
    {
        return linea >= 0 && linea < lineas.size() ? lineas[linea].get() : nullptr;
    }

private:
    template<typename T>
    T *campo(int linea, T *FacturacionLineaEditores::*miembro) const
    {
        const FacturacionLineaEditores *l = lineaEditores(linea);
        return l ? l->*miembro : nullptr;
    }
};
