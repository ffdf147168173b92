#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// The code that needs Qt PDF, QuaZip or libjpeg lives in a library of ours
// (korvan_media_ext) that the program loads when one of those features is
// first used, so starting the program never loads those libraries. The
// library hands out parts by name; each part is an interface declared where
// it is used, with a static `kPartName` (ZipPart, JpegCodecPart,
// PdfContinuousViewPart).

// What the user reads where a feature needs the library and it cannot be loaded.
QString mediaExtensionMissingText();

// Finds the library among fixed absolute paths and loads it once. Safe to use
// from several threads.
class MediaExtensionLoader
{
public:
    // Absolute paths only; anything else is skipped, so nothing is looked up
    // in the working directory or the loader's search path.
    explicit MediaExtensionLoader(QStringList candidates);
    ~MediaExtensionLoader();
    MediaExtensionLoader(const MediaExtensionLoader &) = delete;
    MediaExtensionLoader &operator=(const MediaExtensionLoader &) = delete;

    // The library's file name on this platform.
    static QString libraryFileName();
    // Beside the program (QCoreApplication::applicationDirPath()), then the
    // build's own copy for tests and benches, which live elsewhere.
    static QStringList programCandidates();

    // The part called `name`; fails with AppException(mediaExtensionMissingText())
    // when the library cannot be loaded or does not have the part.
    const void *part(const char *name);
    // The path it was loaded from; empty until it was.
    QString loadedFrom() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The loader the features use: the program's, or one a test put in place.
MediaExtensionLoader &mediaExtension();

// Puts `loader` in place of the program's for as long as it lives.
class ScopedMediaExtensionLoader
{
public:
    explicit ScopedMediaExtensionLoader(MediaExtensionLoader &loader);
    ~ScopedMediaExtensionLoader();
    ScopedMediaExtensionLoader(const ScopedMediaExtensionLoader &) = delete;
    ScopedMediaExtensionLoader &operator=(const ScopedMediaExtensionLoader &) = delete;

private:
    MediaExtensionLoader *m_previous;
};

template <class Part>
const Part &mediaExtensionPart()
{
    return *static_cast<const Part *>(mediaExtension().part(Part::kPartName));
}

// The one function the library exports: its part called `name`, or null.
inline constexpr char kMediaExtensionEntry[] = "korvan_media_ext_part";
using MediaExtensionEntry = const void *(*)(const char *name);
