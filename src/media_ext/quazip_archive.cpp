/*
 * Reads and writes ZIP archives with QuaZip. The part hands out an archive only once it has
 * opened; the caller then walks it with goToFirst() and goToNext(), asks current() for the header,
 * and reads the data between openCurrent() and closeCurrent(). All of these work on the one entry
 * cursor inside m_zip. Writing is a single call that builds the whole archive in memory.
 */
#include "media_ext/quazip_archive.h"

#include "media_ext/zip_entry_name.h"

#include <QBuffer>
#include <QDateTime>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

namespace {

class QuaZipArchive final : public ZipArchive
{
public:
    // QuaZip keeps the device; the buffer lives as long as the archive.
    explicit QuaZipArchive(const QString &path) : m_zip(path) {}
    // m_zip gets the buffer's address while the buffer is still empty; the bytes only have to be
    // there before open().
    explicit QuaZipArchive(const QByteArray &bytes) : m_zip(&m_buffer) { m_buffer.setData(bytes); }

    bool open()
    {
        m_zip.setUtf8Enabled(true);
        return m_zip.open(QuaZip::mdUnzip);
    }

    int entryCount() const override { return m_zip.getEntriesCount(); }
    bool goToFirst() override { return m_zip.goToFirstFile(); }
    bool goToNext() override { return m_zip.goToNextFile(); }
    // goToNext() returns false both at the end of the list and on an error; UNZ_OK here means that
    // the end was reached.
    bool walkedWithoutError() const override { return m_zip.getZipError() == UNZ_OK; }

    std::optional<ZipEntryHeader> current() override
    {
        QuaZipFileInfo64 info;
        if (!m_zip.getCurrentFileInfo(&info))
            return std::nullopt;
        ZipEntryHeader header;
        // The name is read from the raw entry and not taken from info, so that its encoding
        // follows the rules of currentZipEntryName().
        header.name = currentZipEntryName(m_zip);
        if (header.name.isEmpty())
            return std::nullopt;
        header.uncompressedSize = info.uncompressedSize;
        // Bit 0 of the entry's flags marks it as encrypted.
        header.encrypted = info.flags & 0x1;
        header.symbolicLink = info.isSymbolicLink();
        return header;
    }

    bool openCurrent() override
    {
        // Reads the entry the cursor stands on, so goToFirst() or goToNext() must have succeeded
        // before.
        m_entry = std::make_unique<QuaZipFile>(&m_zip);
        return m_entry->open(QIODevice::ReadOnly);
    }

    QByteArray read(qint64 most) override { return m_entry ? m_entry->read(most) : QByteArray(); }

    bool closeCurrent() override
    {
        if (!m_entry)
            return false;
        // Taken before close(), which resets the error state and would hide a failed read.
        const bool readError = m_entry->getZipError() != UNZ_OK;
        m_entry->close(); // checks the CRC, but only once every declared byte was read
        const bool ok = !readError && m_entry->getZipError() == UNZ_OK;
        m_entry.reset();
        return ok;
    }

private:
    // Declared before m_zip, which holds its address. Members are destroyed in reverse order, so
    // the entry goes first, then the archive, then the buffer.
    QBuffer m_buffer;
    QuaZip m_zip;
    std::unique_ptr<QuaZipFile> m_entry;
};

class QuaZipPart final : public ZipPart
{
public:
    std::unique_ptr<ZipArchive> openFile(const QString &path) const override { return opened(std::make_unique<QuaZipArchive>(path)); }
    std::unique_ptr<ZipArchive> openBytes(const QByteArray &bytes) const override
    {
        return opened(std::make_unique<QuaZipArchive>(bytes));
    }

    std::optional<QByteArray> writeBytes(const QList<ZipWriteEntry> &entries) const override
    {
        QByteArray out;
        {
            // The inner block ends the use of `out` by the archive and the buffer before it is
            // returned.
            QBuffer buffer(&out);
            QuaZip zip(&buffer);
            zip.setUtf8Enabled(true);
            if (!zip.open(QuaZip::mdCreate))
                return std::nullopt;
            // One time for the whole archive, so its entries don't differ by how long the writing
            // took.
            const QDateTime now = QDateTime::currentDateTime();
            for (const ZipWriteEntry &entry : entries) {
                QuaZipFile file(&zip);
                QuaZipNewInfo info(entry.name);
                info.dateTime = now;
                if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION))
                    return std::nullopt;
                if (file.write(entry.bytes) != entry.bytes.size())
                    return std::nullopt;
                file.close();
                // close() finishes the entry's compressed data, so an error there shows only
                // afterwards.
                if (file.getZipError() != ZIP_OK)
                    return std::nullopt;
            }
            zip.close();
            // close() writes the central directory, without which the archive cannot be read, so
            // its result counts as much as the entries'.
            if (zip.getZipError() != ZIP_OK)
                return std::nullopt;
        }
        return out;
    }

private:
    static std::unique_ptr<ZipArchive> opened(std::unique_ptr<QuaZipArchive> archive)
    {
        if (!archive->open())
            return nullptr;
        return archive;
    }
};

} // namespace

const ZipPart &quazipPart()
{
    static const QuaZipPart part;
    return part;
}
