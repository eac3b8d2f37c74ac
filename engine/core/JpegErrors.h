// libjpeg's error handling for the decoders: a fatal error calls error_exit, which must not return, so it
// keeps libjpeg's message and jumps back to the caller's setjmp. Nothing with a destructor may live in
// the frames such a jump passes over. Include after <cstdio> and <jpeglib.h>.
#pragma once

#include <csetjmp>

namespace engine::jpeg {

struct Errors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

inline void ExitWithMessage(j_common_ptr info) {
    auto* err = reinterpret_cast<Errors*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

inline void Quiet(j_common_ptr) {}   // warnings about odd but readable files are not worth a log line

}  // namespace engine::jpeg
