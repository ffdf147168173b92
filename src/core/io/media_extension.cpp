/*
 * Loads the library when a part is first asked for and keeps its entry function, so later requests
 * are only a call by name. Features reach the loader through mediaExtension(), which gives the
 * program's own unless a ScopedMediaExtensionLoader has put another in the shared pointer. A mutex
 * in each loader lets several threads share one load. When no part comes back, the searched paths
 * are logged and the user's message is thrown.
 */
#include "core/io/media_extension.h"

#include "core/errors/app_exception.h"
#include "core/io/media_extension_location.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <atomic>
#include <mutex>

// `candidates` is set in the constructor and only read afterwards; the mutex guards `entry` and
// `loadedFrom`. A null `entry` means nothing is loaded yet.
struct MediaExtensionLoader::State
{
    QStringList candidates;
    mutable std::mutex mutex;
    MediaExtensionEntry entry = nullptr;
    QString loadedFrom;
};

namespace {

std::atomic<MediaExtensionLoader *> overridingLoader{nullptr};

} // namespace

QString mediaExtensionMissingText()
{
    return QStringLiteral("No se pudo cargar el componente de PDF, imágenes y ZIP del programa. "
                          "Vuelve a instalar korvanDAltrum.");
}

MediaExtensionLoader::MediaExtensionLoader(QStringList candidates) : m_state(std::make_unique<State>())
{
    m_state->candidates = std::move(candidates);
}

// Defined here because State is complete only in this file, and the unique_ptr needs that to
// delete it.
MediaExtensionLoader::~MediaExtensionLoader() = default;

QString MediaExtensionLoader::libraryFileName()
{
    return QString::fromUtf8(kMediaExtensionFileName);
}

QStringList MediaExtensionLoader::programCandidates()
{
    return {QDir(QCoreApplication::applicationDirPath()).filePath(libraryFileName()),
            QString::fromUtf8(kMediaExtensionBuildPath)};
}

const void *MediaExtensionLoader::part(const char *name)
{
    // Held during the load and the entry call, so two first uses cannot both load. The mutex is
    // not recursive: the library must not ask this loader for a part while answering.
    std::lock_guard lock(m_state->mutex);
    if (!m_state->entry) {
        // A failure is not kept: the next use looks again.
        for (const QString &path : std::as_const(m_state->candidates)) {
            if (!QFileInfo(path).isAbsolute() || !QFileInfo::exists(path))
                continue;
            // Never unloaded: the parts it handed out live as long as the program.
            QLibrary library(path);
            // Resolves every symbol at load time, so a missing one shows up here and not in the
            // middle of a feature.
            library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
            // resolve() loads the library if needed, so null means either that it would not load
            // or that it lacks the function; the next candidate is then tried.
            const auto entry = reinterpret_cast<MediaExtensionEntry>(library.resolve(kMediaExtensionEntry));
            if (!entry) {
                qWarning().noquote() << QStringLiteral("[MediaExtension] ") + path + QStringLiteral(": ")
                                            + library.errorString();
                continue;
            }
            m_state->entry = entry;
            m_state->loadedFrom = path;
            break;
        }
    }
    // The entry may also answer null for a name it does not know, which ends in the same exception
    // as a failed load.
    const void *found = m_state->entry ? m_state->entry(name) : nullptr;
    if (!found) {
        qWarning().noquote() << QStringLiteral("[MediaExtension] no se pudo cargar ") + QString::fromLatin1(name)
                                    + QStringLiteral(" (buscada en ") + m_state->candidates.join(QStringLiteral(", "))
                                    + QLatin1Char(')');
        throw AppException(mediaExtensionMissingText());
    }
    return found;
}

QString MediaExtensionLoader::loadedFrom() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->loadedFrom;
}

MediaExtensionLoader &mediaExtension()
{
    if (MediaExtensionLoader *loader = overridingLoader.load())
        return *loader;
    // Built on first use, since the candidates need the application object to exist.
    static MediaExtensionLoader program(MediaExtensionLoader::programCandidates());
    return program;
}

// Keeps the loader it displaces, so scopes can nest as long as they end in reverse order. `loader`
// must outlive the scope, as only its address is stored.
ScopedMediaExtensionLoader::ScopedMediaExtensionLoader(MediaExtensionLoader &loader)
    : m_previous(overridingLoader.exchange(&loader))
{
}

ScopedMediaExtensionLoader::~ScopedMediaExtensionLoader()
{
    overridingLoader.store(m_previous);
}
