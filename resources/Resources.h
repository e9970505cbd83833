#pragma once
// The carried data of the program. Each block is generated at build time
// into a constant array; this header is the one place that declares them.
#include <cstddef>

namespace varnok::resources
{
/** A view on one carried blob. */
struct Blob
{
    const unsigned char* data;
    std::size_t size;
};
} // namespace varnok::resources

#define VARNOK_DECLARE_BLOB(symbol)                    \
    extern "C++" const unsigned char symbol[];         \
    extern "C++" const std::size_t symbol##_size;
