/*
 * Splits a multipart body at the boundary named in its content-type header and gives one text for
 * each named part: a file by its name and type, a plain field as "name=value".
 */
#pragma once

#include "fake_service.h"

#include <QStringList>

namespace test_support {

// The multipart parts of a request body in the order sent: "name" or "name=filename (type)".
inline QStringList multipartParts(const FakeRequest &request)
{
    const QByteArray type = request.header("content-type");
    QByteArray marker = type.mid(type.indexOf("boundary=") + 9);
    // The boundary may be sent in quotes, which are not part of the marker in the body.
    if (marker.startsWith('"'))
        marker = marker.mid(1, marker.size() - 2);
    const QByteArray boundary = "--" + marker;
    QStringList out;
    qsizetype at = 0;
    while ((at = request.body.indexOf(boundary, at)) >= 0) {
        at += boundary.size();
        const qsizetype headEnd = request.body.indexOf("\r\n\r\n", at);
        // No blank line follows the closing boundary, which ends the loop here.
        if (headEnd < 0)
            break;
        const QByteArray head = request.body.mid(at, headEnd - at);
        // The first match counts, so the name has to come before the filename, whose key ends in
        // the same text.
        const qsizetype nameAt = head.indexOf("name=\"");
        if (nameAt < 0)
            continue;
        const QByteArray name = head.mid(nameAt + 6, head.indexOf('"', nameAt + 6) - nameAt - 6);
        const qsizetype next = request.body.indexOf(boundary, headEnd);
        // The 6 is the blank line's 4 bytes plus the line break before the next boundary: with
        // headEnd 100 and next 111 the value is the 5 bytes from 104.
        const QByteArray value = request.body.mid(headEnd + 4, next - headEnd - 6);
        const qsizetype fileAt = head.indexOf("filename=\"");
        if (fileAt >= 0) {
            const QByteArray file = head.mid(fileAt + 10, head.indexOf('"', fileAt + 10) - fileAt - 10);
            const qsizetype typeAt = head.toLower().indexOf("content-type: ");
            const QByteArray partType = typeAt >= 0 ? head.mid(typeAt + 14).split('\r').first() : QByteArray("-");
            out << QString::fromUtf8(name + "=" + file + " (" + partType + ")");
        } else {
            out << QString::fromUtf8(name + "=" + value);
        }
    }
    return out;
}

} // namespace test_support
