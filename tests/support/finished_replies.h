#pragma once

#include "core/api/http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <utility>

// Counts the replies to one path that the program's network manager has
// finished (aborted ones included): how a test knows a late answer was taken in.
class FinishedReplies : public QObject
{
public:
    explicit FinishedReplies(QString path) : m_path(std::move(path))
    {
        connect(&networkManager(), &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
            if (reply->url().path() == m_path)
                ++m_count;
        });
    }
    int count() const { return m_count; }

private:
    QString m_path;
    int m_count = 0;
};
