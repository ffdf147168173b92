#include "core/ui/external_url.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace {

bool copyToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    // Some platforms drop the text silently; read it back to be sure.
    return clipboard->text() == text;
}

} // namespace

QCoro::Task<bool> openExternalUrl(QString text, std::function<void(const QString &)> onError, ExternalUrlOpener open)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) {
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            // A link from a record must not start programs or open local files.
            if (onError)
                onError(kMensajeEnlaceNoPermitido);
            co_return false;
        }
        const bool opened = !url.host().isEmpty() && (open ? open(url) : QDesktopServices::openUrl(url));
        if (opened)
            co_return true;
    }
    co_return copyToClipboard(trimmed);
}
