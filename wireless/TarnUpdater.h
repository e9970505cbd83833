#pragma once
// TarnUpdater: the program's own component of the radio framework. It has no
// work of its own beyond one mail: the module's answer to the firmware version
// query, which it hands to the wireless device manager.
//
// The query (sent by the manager once the framework runs):
//   RTX_EAP_HW_TEST_REQ, 8 bytes: primitive 0xF066, 0, test code 0x16, 0
// The answer:
//   RTX_EAP_HW_TEST_CFM: primitive 0xF067 at 0, test code at 2, version word
//   at 6 (all little-endian), so at least 8 bytes.
#include "rtx/gf/GfClassDescriptor.h"

#include <cstdint>

constexpr std::uint16_t RTX_EAP_HW_TEST_REQ = 0xF066;
constexpr std::uint16_t RTX_EAP_HW_TEST_CFM = 0xF067;
/** The test code that asks for the module's firmware version. */
constexpr std::uint16_t RTX_EAP_HW_TEST_FIRMWARE_VERSION = 0x16;
constexpr std::uint16_t RTX_EAP_HW_TEST_REQ_LENGTH = 8;
constexpr std::uint16_t RTX_EAP_HW_TEST_CFM_VERSION_LENGTH = 8;

/** The component record: base "GfComponent", class "TarnUpdater", order 3,
    one mail handler (RTX_EAP_HW_TEST_CFM), no other entries. */
extern GfComponentClass TarnUpdater;

/** The version word of a firmware version answer. False (and version
    untouched) for a mail that is not RTX_EAP_HW_TEST_CFM, is too short to hold
    the version word, or answers another test code. */
bool TarnParseVersionReply(const std::uint8_t* mail, std::uint16_t length, std::uint16_t* version);

/** Allocates and sends the firmware version query (source task 2, destination
    task 0). Needs the framework; a query sent while no device is present is
    dropped by the framework. */
void TarnSendVersionQuery();
