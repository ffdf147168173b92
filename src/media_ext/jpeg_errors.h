#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// libjpeg reports a fatal error by calling error_exit, which must not return:
// the encoder and the decoder jump back to their setjmp with the message
// kept, and drop warnings. Private to the extension's JPEG code.
struct JpegErrors
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Sets `errors` up and returns the manager to give to libjpeg.
inline jpeg_error_mgr *installJpegErrors(JpegErrors &errors)
{
    jpeg_std_error(&errors.base);
    errors.base.error_exit = [](j_common_ptr info) {
        auto *self = reinterpret_cast<JpegErrors *>(info->err);
        (*info->err->format_message)(info, self->message);
        std::longjmp(self->jump, 1);
    };
    errors.base.emit_message = [](j_common_ptr, int) {};
    errors.message[0] = '\0';
    return &errors.base;
}
