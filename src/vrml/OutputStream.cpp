/*
 * Moves text from a fixed buffer to one of three places: memory, the compressor or the staged
 * file. flush is the one way out of the buffer; complete adds the end of the data and syncs it,
 * and finish commits the result under the target name.
 */
#include "vrml/OutputStream.h"

#include "base/ErrorText.h"
#include "vrml/GzipCompressor.h"

#include <cerrno>

namespace brushlight {

OutputStream::OutputStream(const std::string& path, bool compress)
    : path_(path), file_(std::in_place, path, StagedFile::Targets::regularFileOrDevice),
      buffer_(new char[compress ? kBufferSize : kPlainBufferSize])
{
    // Set in the body because pos_ and end_ are declared before buffer_, and so would be
    // initialized before it exists.
    pos_ = buffer_.get();
    end_ = buffer_.get() + (compress ? kBufferSize : kPlainBufferSize);
    if (compress)
        compressor_ = std::make_unique<GzipCompressor>(path_);
    if (!file_->created())
        throwSystemError(file_->error(), "Can't create file %s", path_.c_str());
}

OutputStream::OutputStream() : buffer_(new char[kBufferSize])
{
    pos_ = buffer_.get();
    end_ = buffer_.get() + kBufferSize;
}

std::string OutputStream::takeText()
{
    flush();
    std::string text;
    text.swap(memory_);
    return text;
}

// Defined here because GzipCompressor is only declared in the header, and unique_ptr needs the
// whole type to delete it.
OutputStream::~OutputStream() = default;

void OutputStream::flush()
{
    std::size_t n = static_cast<std::size_t>(pos_ - buffer_.get());
    if (n == 0)
        return;
    // Reset before the bytes are handed on, so that the buffer has room again even if that throws.
    pos_ = buffer_.get();
    if (!file_)
        memory_.append(buffer_.get(), n);
    else if (compressor_)
        compressor_->compress(reinterpret_cast<const unsigned char*>(buffer_.get()), n);
    else if (!file_->write(buffer_.get(), n))
        throwSystemError(errno, "Error writing file %s. Disk full.", path_.c_str());
    byteCount_ += static_cast<std::uint32_t>(n);
}

void OutputStream::complete()
{
    if (completed_ || !file_)
        return;
    flush();
    if (compressor_)
        compressor_->finishCompress(file_->descriptor());
    if (!file_->sync())
        throwSystemError(file_->error(), "Error writing file %s. Disk full.", path_.c_str());
    // Set only after the sync succeeds; from then on finish can call complete again without ending
    // the gzip member twice.
    completed_ = true;
}

void OutputStream::finish()
{
    if (!file_ || file_->committed())
        return;
    complete();
    if (!file_->commit())
        throwSystemError(file_->error(), "Can't create file %s", path_.c_str());
}

std::uint32_t OutputStream::fileSize() const noexcept
{
    return compressor_ ? compressor_->written() : byteCount_;
}

} // namespace brushlight
