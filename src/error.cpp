// Error messages of the tagged error codes.

#include "ekutil/error.h"

#include <array>
#include <cstdio>

#include "ekutil/str.h"

namespace {

struct ErrorEntry {
    int code;
    const char *message;
};

// Keep the count equal to the number of rows: a larger one would add zeroed entries, and a lookup
// of code 0 would then match one and copy from a null message.
constexpr std::array<ErrorEntry, 15> error_entries{{
    {EKERROR_BSF_NOT_FOUND, "Bitstream filter not found"},
    {EKERROR_BUG, "Internal bug, should not have happened"},
    {EKERROR_BUG2, "Internal bug, should not have happened"},
    {EKERROR_DECODER_NOT_FOUND, "Decoder not found"},
    {EKERROR_DEMUXER_NOT_FOUND, "Demuxer not found"},
    {EKERROR_ENCODER_NOT_FOUND, "Encoder not found"},
    {EKERROR_EOF, "End of file"},
    {EKERROR_EXIT, "Immediate exit requested"},
    {EKERROR_FILTER_NOT_FOUND, "Filter not found"},
    {EKERROR_INVALIDDATA, "Invalid data found when processing input"},
    {EKERROR_MUXER_NOT_FOUND, "Muxer not found"},
    {EKERROR_OPTION_NOT_FOUND, "Option not found"},
    {EKERROR_PATCHWELCOME, "Not yet implemented in Quelto, patches welcome"},
    {EKERROR_PROTOCOL_NOT_FOUND, "Protocol not found"},
    {EKERROR_STREAM_NOT_FOUND, "Stream not found"},
}};

}  // namespace

extern "C" {

// Fills out whether or not the code is known; the result tells which: 0 for a message from the
// table, -1 for the numbered fallback, which codes without a row such as EKERROR(ENOMEM) get.
EK_API int ek_strerror(int code, char *out, uint32_t out_size)
{
    for (const ErrorEntry &entry : error_entries) {
        if (entry.code == code) {
            ek_strlcpy(out, entry.message, out_size);
            return 0;
        }
    }
    // Cuts the text to fit, terminator included: code 5 with out_size 8 leaves "Error n". A size
    // of 0 writes nothing.
    std::snprintf(out, out_size, "Error number %d occurred", code);
    return -1;
}

}  // extern "C"
