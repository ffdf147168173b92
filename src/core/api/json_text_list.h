#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QStringView>

// What only the raw text tells of a list's elements (see json_readers.h).
namespace json_text {

// For the list under the top-level member `listKey` of an object document,
// one flag per element: true when the element is an object whose own member
// `key` is a number written with a fraction or an exponent. Empty when the
// document holds no such list.
QList<bool> nonIntegerMemberPerElement(const QByteArray &document, QStringView listKey, QStringView key);

// The member names of the object reached from the root object of
// `document` through the members named by `path` (each an object), in the
// order they are written: QJsonObject sorts its keys, and some answers mean
// their order. Empty when the path does not lead to an object.
QStringList memberNamesInOrder(const QByteArray &document, const QStringList &path);

} // namespace json_text
