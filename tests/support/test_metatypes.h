#ifndef KORVAN_TEST_METATYPES_H
#define KORVAN_TEST_METATYPES_H

#include <QDate>
#include <QMetaType>
#include <QString>
#include <optional>

// Column types that tests of many folders share; declared once here, since
// the tests of a folder compile together and a type may be declared only once.
// The test precompiled headers hold it, so no test sees these types undeclared.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QDate>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<int>)

#endif
