#pragma once

#include <QByteArray>
#include <QString>

#include <QList>

#include <memory>
#include <optional>

// One entry of a ZIP's directory, as the archive states it.
struct ZipEntryHeader
{
    // UTF-8 when the entry says so; else from an Info-ZIP Unicode Path field
    // that matches its bytes, else CP437 (what archivers without the flag write).
    QString name;
    quint64 uncompressedSize = 0;
    bool encrypted = false;
    bool symbolicLink = false;
};

// A ZIP open for reading, walked entry by entry. One thread at a time.
class ZipArchive
{
public:
    virtual ~ZipArchive() = default;

    virtual int entryCount() const = 0;
    virtual bool goToFirst() = 0;
    virtual bool goToNext() = 0;
    // False when the walk stopped on an error rather than at the end.
    virtual bool walkedWithoutError() const = 0;
    // The current entry's header; none when it cannot be read.
    virtual std::optional<ZipEntryHeader> current() = 0;

    // The current entry's bytes: open, read until empty, close. Closing is
    // false when a read failed or, once every declared byte was read, the CRC
    // does not match.
    virtual bool openCurrent() = 0;
    virtual QByteArray read(qint64 most) = 0;
    virtual bool closeCurrent() = 0;
};

// One entry to write: its name inside the archive and its bytes.
struct ZipWriteEntry
{
    QString name;
    QByteArray bytes;
};

// The media extension's ZIP reader and writer (core/io/media_extension.h).
class ZipPart
{
public:
    static constexpr char kPartName[] = "zip/2";
    // None when the file or bytes do not open as a ZIP.
    virtual std::unique_ptr<ZipArchive> openFile(const QString &path) const = 0;
    virtual std::unique_ptr<ZipArchive> openBytes(const QByteArray &bytes) const = 0;
    // A new archive in memory: the entries in their order, deflated, names in
    // UTF-8, stamped with the current time. None when QuaZip fails.
    virtual std::optional<QByteArray> writeBytes(const QList<ZipWriteEntry> &entries) const = 0;

protected:
    ~ZipPart() = default;
};
