#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Which stage an inline confirmation is for.
enum class InlineConfirmMode { remitente, transportista, ticket };

// The file an inline confirmation shows beside the extracted data.
struct InlineFilePreview
{
    QString fileName;
    QByteArray bytes;
    std::optional<QString> path;
};
