#pragma once

#include <QStringList>

// The texts without repeats, each first occurrence staying at its place
// (the comparison is exact).
inline QStringList listDistinct(QStringList textos)
{
    textos.removeDuplicates();
    return textos;
}
