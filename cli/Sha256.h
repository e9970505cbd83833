#pragma once
// SHA-256 (FIPS 180-4), for the fingerprints of the carried images that
// "info" prints: a person can compare them with the maker's published ones
// or with `sha256sum` of an image file.
#include <cstddef>
#include <cstdint>
#include <string>

/** The digest of the bytes as 64 lower-case hexadecimal digits. */
std::string sha256Hex (const std::uint8_t* data, std::size_t size);
