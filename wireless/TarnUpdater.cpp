/*
 * Builds the firmware version query and checks its answer, both as little-endian words in raw mail
 * bytes. The component record routes the answer mail to the device manager's handler; sending
 * returns without waiting for it.
 */
#include "wireless/TarnUpdater.h"

#include "rtx/gf/GfMail.h"
#include "wireless/RTXDeviceManager.h"

namespace
{
// Assembled bytewise, so neither alignment nor host byte order matters: 0x67, 0xF0 gives 0xF067.
std::uint16_t read16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

void write16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

const GfMailHandlerEntry tarnUpdaterMails[] = {
    { RTX_EAP_HW_TEST_CFM, &RTXDeviceManager::handleVersionReply },
    { 0, nullptr },
};
} // namespace

// Both link pointers start at the record's own link, making it a list of one.
GfComponentClass TarnUpdater = {
    { GF_BASE_COMPONENT, GF_COMPONENT_BASE_VERSION, 0x40, "TarnUpdater", 0x100, 0x40, nullptr, nullptr, 3,
      { &TarnUpdater.common.link, &TarnUpdater.common.link } },
    nullptr,
    nullptr,
    tarnUpdaterMails,
    nullptr,
    0,
};

bool TarnParseVersionReply(const std::uint8_t* mail, std::uint16_t length, std::uint16_t* version)
{
    // The length test must precede the reads, which reach offset 7.
    if (mail == nullptr || length < RTX_EAP_HW_TEST_CFM_VERSION_LENGTH || read16(mail) != RTX_EAP_HW_TEST_CFM
        || read16(mail + 2) != RTX_EAP_HW_TEST_FIRMWARE_VERSION)
        return false;
    // A null version only checks the mail.
    if (version != nullptr)
        *version = read16(mail + 6);
    return true;
}

void TarnSendVersionQuery()
{
    std::uint8_t* mail = GfMailAlloc(GF_TASK_HOST, GF_TASK_EAP, RTX_EAP_HW_TEST_REQ_LENGTH);
    // Without a mail the query is dropped, and the caller isn't told.
    if (mail == nullptr)
        return;
    write16(mail, RTX_EAP_HW_TEST_REQ);
    write16(mail + 2, 0);
    write16(mail + 4, RTX_EAP_HW_TEST_FIRMWARE_VERSION);
    write16(mail + 6, 0);
    GfMailSend(mail);
}
