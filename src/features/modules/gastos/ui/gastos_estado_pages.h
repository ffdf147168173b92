#pragma once

#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

// The error state of the expense pages: error icon and title in the error
// colour, the message and "Reintentar"; the text and the button are named
// `<name>ErrorText` and `<name>Retry`.
struct GastosErrorPage
{
    QWidget *page = nullptr;
    QLabel *text = nullptr;
    QPushButton *retry = nullptr;
};
GastosErrorPage gastosErrorPage(const QString &title, const QString &name);

// The centred empty state of the expense pages: icon 64, title, body and,
// when given, a button under them.
QWidget *gastosEmptyPage(const QString &icon, const QString &title, const QString &body, QPushButton *button = nullptr);

// The button of an empty state that clears the KPI filters: "Limpiar filtros"
// with `icon`, as a text button or outlined.
QPushButton *gastosLimpiarFiltrosButton(const QString &icon, bool outlined, std::function<void()> onClear,
                                        const QString &objectName);
