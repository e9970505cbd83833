#pragma once
// The firmware-update checksum: CRC-16/CCITT-FALSE (poly 0x1021, initial
// value 0xFFFF, MSB first, no reflection, no final XOR). It guards the .fwu
// header and range records and answers the unit's checksum requests, so the
// unit and this program must agree on it bit for bit.
#include <stddef.h>
#include <stdint.h>

/** Initial value of every checksum; also the checksum of zero bytes. */
#define FWU_CRC_INIT 0xFFFFu

/** Continues a checksum over count more bytes (start with FWU_CRC_INIT). */
uint16_t FwuCrcUpdate(uint16_t crc, const uint8_t* data, size_t count);

/** Checksum of one buffer, started afresh. */
uint16_t FwuCrc(const uint8_t* data, size_t count);
