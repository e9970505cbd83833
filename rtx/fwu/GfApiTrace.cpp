/*
 * Turns API mails into readable trace text and primitives into names. GfApiTrace bundles the name
 * table, a primitive range and the format callback into one descriptor. Through that callback
 * apiTraceFormat tries the decoders in order until one writes text; FwuTraceDecode picks a layout
 * by primitive and appends labelled fields one after another. Names take a separate path:
 * GfApiTraceName searches a sorted table that covers many more primitives than the decoder does.
 * Mails are only read, and parameters are fetched after a length test, so a truncated mail gives a
 * short-mail note or a partial list.
 */
#include "rtx/fwu/GfApiTrace.h"

#include "rtx/fwu/FwuMail.h"
#include "rtx/fwu/FwuNames.h"
#include "rtx/gf/GfStatus.h"
#include "rtx/gf/GfTrace.h"

namespace
{
// Sorted by primitive: looked up by bisection.
const GfPrimitiveName apiTraceNames[] = {
    { 0x0000, "DUMMY_DATA" },
    { 0x0001, "KEY_MESSAGE" },
    { 0x0002, "KEY_RELEASE" },
    { 0x0003, "KEY_PRESS" },
    { 0x0004, "TIMEOUT" },
    { 0x0005, "HELLO_STATE_ind" },
    { 0x0006, "GOODBYE_STATE_ind" },
    { 0x0007, "INITTASK" },
    { 0x0008, "TERMINATETASK" },
    { 0x0009, "TEST_PRIMITIVE" },
    { 0x000A, "ROS_PM_WAKEUP_ind" },
    { 0x000B, "ROS_PM_SUSPEND_ind" },
    { 0x0010, "RTX_EAI_MAIL2TX" },
    { 0x003A, "EE_WRITE_DEFAULT_req" },
    { 0x4000, "API_FP_RESET_REQ" },
    { 0x4001, "API_FP_RESET_IND" },
    { 0x4002, "API_FP_GET_FW_VERSION_REQ" },
    { 0x4003, "API_FP_GET_FW_VERSION_CFM" },
    { 0x407F, "API_FP_SET_CRADLE_STATUS_REQ" },
    { 0x4080, "API_FP_CRADLE_DETECT_REQ" },
    { 0x4081, "API_FP_CRADLE_DETECT_IND" },
    { 0x4082, "API_FP_SET_TIME_REQ" },
    { 0x4083, "API_FP_SET_TIME_CFM" },
    { 0x4084, "API_FP_GET_TIME_REQ" },
    { 0x4085, "API_FP_GET_TIME_CFM" },
    { 0x4086, "API_FP_SET_TIME_IND" },
    { 0x4087, "API_FP_SYNC_TIME_REQ" },
    { 0x40A0, "API_FP_SET_FEATURES_REQ" },
    { 0x40A1, "API_FP_SET_FEATURES_CFM" },
    { 0x40A2, "API_FP_GET_FEATURES_REQ" },
    { 0x40A3, "API_FP_GET_FEATURES_CFM" },
    { 0x4F00, "API_FWU_ENABLE_REQ" },
    { 0x4F01, "API_FWU_ENABLE_CFM" },
    { 0x4F02, "API_FWU_DEVICE_NOTIFY_IND" },
    { 0x4F03, "API_FWU_UPDATE_REQ" },
    { 0x4F04, "API_FWU_UPDATE_CFM" },
    { 0x4F05, "API_FWU_UPDATE_IND" },
    { 0x4F06, "API_FWU_UPDATE_RES" },
    { 0x4F07, "API_FWU_GET_BLOCK_IND" },
    { 0x4F08, "API_FWU_GET_BLOCK_RES" },
    { 0x4F09, "API_FWU_GET_CRC_IND" },
    { 0x4F0A, "API_FWU_GET_CRC_RES" },
    { 0x4F0B, "API_FWU_COMPLETE_IND" },
    { 0x4F0C, "API_FWU_STATUS_IND" },
    { 0x4F0D, "API_FWU_MULTI_CRC_IND" },
    { 0x4F0E, "API_FWU_MULTI_CRC_RES" },
    { 0x4F10, "API_FWU_SET_FEATURES_REQ" },
    { 0x4F11, "API_FWU_SET_FEATURES_CFM" },
    { 0x4F12, "API_FWU_GET_FEATURES_REQ" },
    { 0x4F13, "API_FWU_GET_FEATURES_CFM" },
    { 0x5200, "API_PP_GET_FW_VERSION_REQ" },
    { 0x5201, "API_PP_GET_FW_VERSION_CFM" },
    { 0x5202, "API_PP_RESET_REQ" },
    { 0x5203, "API_PP_RESET_IND" },
    { 0x5204, "API_PP_POWER_OFF_REQ" },
    { 0x5205, "API_PP_CRADLE_DETECT_REQ" },
    { 0x5206, "API_PP_CRADLE_DETECT_IND" },
    { 0x5207, "API_PP_SET_TIME_REQ" },
    { 0x5208, "API_PP_SET_TIME_CFM" },
    { 0x5209, "API_PP_GET_TIME_REQ" },
    { 0x520A, "API_PP_GET_TIME_CFM" },
    { 0x520B, "API_PP_SYNC_TIME_REQ" },
    { 0xF000, "RTX_EAP_TRACE_START_REQ" },
    { 0xF001, "RTX_EAP_TRACE_START_CFM" },
    { 0xF002, "RTX_EAP_TRACE_STOP_REQ" },
    { 0xF003, "RTX_EAP_TRACE_STOP_CFM" },
    { 0xF004, "RTX_EAP_TRACE_DOWNLOAD_REQ" },
    { 0xF005, "RTX_EAP_TRACE_DOWNLOAD_CFM" },
    { 0xF006, "RTX_EAP_TRACE_DOWNLOAD_START_REQ" },
    { 0xF007, "RTX_EAP_TRACE_START_TIMER_IND" },
    { 0xF008, "RTX_EAP_TRACE_STOP_TIMER_IND" },
    { 0xF009, "RTX_EAP_TRACE_OUTPUT_MAIL_IND" },
    { 0xF00A, "RTX_EAP_TRACE_INPUT_MAIL_IND" },
    { 0xF00B, "RTX_EAP_TRACE_COMMENT_IND" },
    { 0xF00C, "RTX_EAP_TRACE_STOP_IND" },
    { 0xF00D, "RTX_EAP_TRACE_PDU_IND" },
    { 0xF00E, "RTX_EAP_TRACE_FUNCTION_IND" },
    { 0xF00F, "RTX_EAP_TRACE_DATA_IND" },
    { 0xF010, "RTX_EAP_TRACE_IND" },
    { 0xF011, "RTX_EAP_RUNTIME_ERROR_IND" },
    { 0xF012, "RTX_EAP_ASSERT_IND" },
    { 0xF013, "RTX_EAP_TRACE_TIME_INPUT_MAIL_IND" },
    { 0xF014, "RTX_EAP_TRACE_TIME_OUTPUT_MAIL_IND" },
    { 0xF015, "RTX_EAP_RESERVED_MAIL_2" },
    { 0xF016, "RTX_EAP_TRACE_TIME_START_TIMER_IND" },
    { 0xF017, "RTX_EAP_TRACE_TIME_STOP_TIMER_IND" },
    { 0xF018, "RTX_EAP_RESERVED_MAIL_1" },
    { 0xF019, "RTX_EAP_TARGET_TIME_INFO_IND" },
    { 0xF01A, "RTX_EAP_TRACE_COMMENT2_IND" },
    { 0xF01B, "RTX_EAP_TRACE_TIME_COMMENT2_IND" },
    { 0xF020, "RTX_EAP_AFIELD_START_REQ" },
    { 0xF021, "RTX_EAP_AFIELD_START_CFM" },
    { 0xF022, "RTX_EAP_AFIELD_STOP_REQ" },
    { 0xF023, "RTX_EAP_AFIELD_STOP_CFM" },
    { 0xF024, "RTX_EAP_AFIELD_DATA_FP_RX_IND" },
    { 0xF025, "RTX_EAP_AFIELD_DATA_FP_TX_IND" },
    { 0xF026, "RTX_EAP_AFIELD_DATA_PP_RX_IND" },
    { 0xF027, "RTX_EAP_AFIELD_DATA_PP_TX_IND" },
    { 0xF028, "RTX_EAP_A_B_FULL_SLOT_DATA_FP_RX_IND" },
    { 0xF029, "RTX_EAP_A_B_FULL_SLOT_DATA_FP_TX_IND" },
    { 0xF02A, "RTX_EAP_A_B_FULL_SLOT_DATA_PP_RX_IND" },
    { 0xF02B, "RTX_EAP_A_B_FULL_SLOT_DATA_PP_TX_IND" },
    { 0xF02C, "RTX_EAP_A_B_DOUBLE_SLOT_DATA_FP_RX_IND" },
    { 0xF02D, "RTX_EAP_A_B_DOUBLE_SLOT_DATA_FP_TX_IND" },
    { 0xF02E, "RTX_EAP_A_B_DOUBLE_SLOT_DATA_PP_RX_IND" },
    { 0xF02F, "RTX_EAP_A_B_DOUBLE_SLOT_DATA_PP_TX_IND" },
    { 0xF030, "RTX_EAP_RAM_WRITE_REQ" },
    { 0xF031, "RTX_EAP_RAM_READ_REQ" },
    { 0xF032, "RTX_EAP_RAM_READ_CFM" },
    { 0xF033, "RTX_EAP_RAM_WRITE_CFM" },
    { 0xF034, "RTX_EAP_RAM_MEMSET_REQ" },
    { 0xF035, "RTX_EAP_RAM_MEMSET_CFM" },
    { 0xF036, "RTX_EAP_MEMORY_WRITE_WORD_REQ" },
    { 0xF037, "RTX_EAP_MEMORY_WRITE_WORD_CFM" },
    { 0xF03C, "RTX_EAP_TRACE_INPUT_MAIL2_IND" },
    { 0xF03D, "RTX_EAP_TRACE_TIME_INPUT_MAIL2_IND" },
    { 0xF040, "RTX_EAP_BMC_TRACE_START_REQ" },
    { 0xF041, "RTX_EAP_BMC_TRACE_START_CFM" },
    { 0xF042, "RTX_EAP_BMC_TRACE_STOP_REQ" },
    { 0xF043, "RTX_EAP_BMC_TRACE_STOP_CFM" },
    { 0xF044, "RTX_EAP_BMC_TRACE_MSG_IND" },
    { 0xF045, "RTX_EAP_BMC_TRACE_START_REQ_MULTIBEARER" },
    { 0xF046, "RTX_EAP_BMC_TRACE_MSG_IND_MULTIBEARER" },
    { 0xF047, "RTX_EAP_BMC_TIME_TRACE_MSG_IND" },
    { 0xF048, "RTX_EAP_BMC_TIME_TRACE_MSG_IND_MULTIBEARER" },
    { 0xF049, "TEST_RSSIVUM_TRACE_START_REQ" },
    { 0xF04A, "TEST_RSSIVUM_TRACE_START_CFM" },
    { 0xF04B, "TEST_RSSIVUM_TRACE_STOP_REQ" },
    { 0xF04C, "TEST_RSSIVUM_TRACE_STOP_CFM" },
    { 0xF04D, "TEST_RSSIVUM_TRACE_MSG_IND" },
    { 0xF04E, "TEST_RSSIVUM_TRACE_ERRS_MSG_IND" },
    { 0xF04F, "RTX_EAP_BMC_TRACE_EVENT_IND" },
    { 0xF050, "RTX_EAP_BMC_TRACE_TIME_EVENT_IND" },
    { 0xF051, "RTX_EAP_BMC_TRACE_START_REQ_FP_SYNC" },
    { 0xF054, "RTX_EAP_TRACE_TIME_START_EXTIMER_IND" },
    { 0xF055, "RTX_EAP_TRACE_START_EXTIMER_IND" },
    { 0xF056, "RTX_EAP_TRACE_TIME_STOP_EXTIMER_IND" },
    { 0xF057, "RTX_EAP_TRACE_STOP_EXTIMER_IND" },
    { 0xF060, "RTX_EAP_MODULE_TEST_START_REQ" },
    { 0xF061, "RTX_EAP_MODULE_TEST_STOP_REQ" },
    { 0xF062, "RTX_EAP_PROJECT_TEST_REQ" },
    { 0xF063, "RTX_EAP_PROJECT_TEST_CFM" },
    { 0xF064, "RTX_EAP_RF_TEST_REQ" },
    { 0xF065, "RTX_EAP_RF_TEST_CFM" },
    { 0xF066, "RTX_EAP_HW_TEST_REQ" },
    { 0xF067, "RTX_EAP_HW_TEST_CFM" },
    { 0xF068, "RTX_EAP_SW_TEST_REQ" },
    { 0xF069, "RTX_EAP_SW_TEST_CFM" },
    { 0xF06A, "RTX_EAP_AUDIO_IND" },
    { 0xF070, "RTX_EAP_PRINTF_START_REQ" },
    { 0xF071, "RTX_EAP_PRINTF_START_REQ_NO_CFM" },
    { 0xF072, "RTX_EAP_PRINTF_START_CFM" },
    { 0xF073, "RTX_EAP_PRINTF_STOP_REQ" },
    { 0xF074, "RTX_EAP_PRINTF_STOP_CFM" },
    { 0xF075, "RTX_EAP_PRINTF_IND" },
    { 0xF076, "RTX_EAP_CLEAR_SCREEN_IND" },
    { 0xF077, "RTX_EAP_SCREEN_GOTOXY_IND" },
    { 0xF0B4, "RTX_EAP_TRACE_TIME_AFIELD_DATA_FP_RX_IND" },
    { 0xF0B5, "RTX_EAP_TRACE_TIME_AFIELD_DATA_FP_TX_IND" },
    { 0xF0B6, "RTX_EAP_TRACE_TIME_AFIELD_DATA_PP_RX_IND" },
    { 0xF0B7, "RTX_EAP_TRACE_TIME_AFIELD_DATA_PP_TX_IND" },
    { 0xF0B8, "RTX_EAP_TRACE_TIME_A_B_FULL_SLOT_DATA_FP_RX_IND" },
    { 0xF0B9, "RTX_EAP_TRACE_TIME_A_B_FULL_SLOT_DATA_FP_TX_IND" },
    { 0xF0BA, "RTX_EAP_TRACE_TIME_A_B_FULL_SLOT_DATA_PP_RX_IND" },
    { 0xF0BB, "RTX_EAP_TRACE_TIME_A_B_FULL_SLOT_DATA_PP_TX_IND" },
    { 0xF0BC, "RTX_EAP_TRACE_TIME_A_B_DOUBLE_SLOT_DATA_FP_RX_IND" },
    { 0xF0BD, "RTX_EAP_TRACE_TIME_A_B_DOUBLE_SLOT_DATA_FP_TX_IND" },
    { 0xF0BE, "RTX_EAP_TRACE_TIME_A_B_DOUBLE_SLOT_DATA_PP_RX_IND" },
    { 0xF0BF, "RTX_EAP_TRACE_TIME_A_B_DOUBLE_SLOT_DATA_PP_TX_IND" },
    { 0xF0C0, "RTX_EAP_TRACE_TIME_PDU_IND" },
    { 0xF0C1, "RTX_EAP_TRACE_TIME_FUNCTION_IND" },
    { 0xF0C2, "RTX_EAP_TRACE_TIME_DATA_IND" },
    { 0xF0C3, "RTX_EAP_TRACE_TIME_IND" },
    { 0xF0C4, "RTX_EAP_TRACE_TIME_A_B_LONG_SLOT_DATA_FP_RX_IND" },
    { 0xF0C5, "RTX_EAP_TRACE_TIME_A_B_LONG_SLOT_DATA_FP_TX_IND" },
    { 0xF0C6, "RTX_EAP_TRACE_TIME_A_B_LONG_SLOT_DATA_PP_RX_IND" },
    { 0xF0C7, "RTX_EAP_TRACE_TIME_A_B_LONG_SLOT_DATA_PP_TX_IND" },
    { 0xF0C8, "RTX_EAP_A_B_LONG_SLOT_DATA_FP_RX_IND" },
    { 0xF0C9, "RTX_EAP_A_B_LONG_SLOT_DATA_FP_TX_IND" },
    { 0xF0CA, "RTX_EAP_A_B_LONG_SLOT_DATA_PP_RX_IND" },
    { 0xF0CB, "RTX_EAP_A_B_LONG_SLOT_DATA_PP_TX_IND" },
    { 0xF0E0, "RTX_EAP_MEMORY_READ_REQ" },
    { 0xF0E1, "RTX_EAP_MEMORY_READ_CFM" },
    { 0xF0E2, "RTX_EAP_MEMORY_WRITE_REQ" },
    { 0xF0E3, "RTX_EAP_MEMORY_WRITE_CFM" },
    { 0xF0E4, "RTX_EAP_MEMORY_MEMSET_REQ" },
    { 0xF0E5, "RTX_EAP_MEMORY_MEMSET_CFM" },
    { 0xF0E6, "RTX_EAP_MEMORY_SET_DEFAULT_REQ" },
    { 0xF0E7, "RTX_EAP_MEMORY_SET_DEFAULT_CFM" },
    { 0xF0F0, "RTX_EAP_VERSION_REQ" },
    { 0xF0F1, "RTX_EAP_VERSION_CFM" },
    { 0xF0F2, "RTX_EAP_SW_BUILD_INFO_REQ" },
    { 0xF0F3, "RTX_EAP_SW_BUILD_INFO_CFM" },
    { 0xF0F4, "RTX_EAP_TARGET_RESET_IND" },
    { 0xF0F5, "RTX_EAP_PACKET_CFM" },
    { 0xF0F6, "RTX_EAP_PACKET_ERROR_IND" },
    { 0xF117, "RTX_EAP_NVS_CACHE_EMPTY_REQ" },
    { 0xF118, "RTX_EAP_NVS_CACHE_EMPTY_CFM" },
    { 0xF119, "RTX_EAP_NVS_SET_DEFAULT_REQ" },
    { 0xF11A, "RTX_EAP_NVS_SET_DEFAULT_CFM" },
    { 0xF11B, "RTX_EAP_NVS_READ_REQ" },
    { 0xF11C, "RTX_EAP_NVS_READ_CFM" },
    { 0xF11D, "RTX_EAP_NVS_WRITE_REQ" },
    { 0xF11E, "RTX_EAP_NVS_WRITE_CFM" },
    { 0xF11F, "RTX_EAP_NVS_SET_DOMAIN_REQ" },
    { 0xF120, "RTX_EAP_NVS_SET_DOMAIN_CFM" },
    { 0xF121, "RTX_EAP_NVS_GET_DOMAIN_SIZE_REQ" },
    { 0xF122, "RTX_EAP_NVS_GET_DOMAIN_SIZE_CFM" },
    { 0xF180, "RTX_EAP_TRACESERVER_GET_LIST_REQ" },
    { 0xF181, "RTX_EAP_TRACESERVER_GET_LIST_CFM" },
    { 0xF182, "RTX_EAP_TRACESERVER_SELECT_TARGET_REQ" },
    { 0xF183, "RTX_EAP_TRACESERVER_SELECT_TARGET_CFM" },
    { 0xF184, "RTX_EAP_TRACESERVER_SELECT_TARGET_REJ" },
    { 0xF185, "RTX_EAP_TRACESERVER_TARGET_DESC_IND" },
    { 0xF186, "RTX_EAP_TRACESERVER_CONNECT_TARGET_REQ" },
    { 0xF187, "RTX_EAP_TRACESERVER_CONNECT_TARGET_CFM" },
    { 0xF188, "RTX_EAP_TRACESERVER_CONNECT_TARGET_REJ" },
    { 0xF1A0, "RTX_EAP_TRACE_CREATE_RT_TIMER_IND" },
    { 0xF1A1, "RTX_EAP_TRACE_DESTROY_RT_TIMER_IND" },
    { 0xF1A2, "RTX_EAP_TRACE_START_RT_TIMER_IND" },
    { 0xF1A3, "RTX_EAP_TRACE_STOP_RT_TIMER_IND" },
    { 0xF1B0, "RTX_EAP_TRACE_MEM_ALLOC_IND" },
    { 0xF1B1, "RTX_EAP_TRACE_MEM_FREE_IND" },
    { 0xF1B2, "RTX_EAP_TRACE_ADD_WATCH_IND" },
    { 0xF1B3, "RTX_EAP_GRAPH_DATA_IND" },
    { 0xF1B4, "RTX_EAP_GRAPH_UPDATE_IND" },
    { 0xF1B5, "RTX_EAP_KEY_PRESS_REQ" },
    { 0xF1B6, "RTX_EAP_KEY_PRESS_CFM" },
    { 0xF1B7, "RTX_EAP_ADD_GRAPH_IND" },
    { 0xF1B8, "RTX_EAP_ADD_LINE_TO_GRAPH_IND" },
    { 0xF1B9, "RTX_EAP_REMOVE_GRAPH_IND" },
    { 0xF1BA, "RTX_EAP_FPSYNC_SLAVE_DBG_START_CFM" },
    { 0xF1BB, "RTX_EAP_FPSYNC_SLAVE_DBG_START_REJ" },
    { 0xF1BC, "RTX_EAP_FPSYNC_SLAVE_DBG_INFO_REQ" },
    { 0xF1BD, "RTX_EAP_FPSYNC_SLAVE_DBG_INFO_CFM" },
    { 0xF1BE, "RTX_EAP_FPSYNC_SLAVE_DBG_UPDATE_IND" },
    { 0xF1BF, "RTX_EAP_FPSYNC_SLAVE_DBG_START_REQ" },
    { 0xF1C0, "RTX_EAP_FPSYNC_SLAVE_DBG_STOP_REQ" },
    { 0xF1C1, "RTX_EAP_FPSYNC_SLAVE_DBG_STOP_CFM" },
    { 0xFF00, "RTX_EAP_TEST_CONNECTION_PING_PONG_IND" },
};
constexpr uint32_t apiTraceNameCount = sizeof apiTraceNames / sizeof apiTraceNames[0];
// Checks the number of rows but not their order. A row inserted out of sequence would still
// compile once the number is adjusted, yet the bisection in GfApiTraceName could then miss it or
// its neighbours.
static_assert(apiTraceNameCount == 240, "the API name table holds 240 primitives");

// Covers the 0x4F00 block that FwuTraceDecode handles, but not every row of the name table: the
// rows from 0x0000 to 0x003A and from 0xF000 up lie outside it. GfApiTraceName does not consult
// this range, so those names can still be looked up.
const GfPrimitiveRange apiTraceRanges[] = { { 0x4000, 0x6FFF } };

// Tried from first to last by apiTraceFormat, where the first one to produce text wins. A further
// decoder only has to be added here, and it must return 0 for mails it does not know so that later
// ones get their turn.
const GfApiDecoder apiTraceDecoders[] = { FwuTraceDecode };

/** Appends the link-date piece "LD=20yymmdd hh:mm ". */
size_t appendLinkDate(char* text, size_t room, size_t used, const uint8_t* d)
{
    // Each byte is printed as two hex digits, so the date reads correctly when the bytes hold
    // packed decimal digits: 0x24 0x03 0x15 0x10 0x30 gives "LD=20240315 10:30 ". The century is a
    // fixed part of the text and is not in the mail.
    return GfTextAppend(text, room, used, "LD=20%02X%02X%02X %02X:%02X ", d[0], d[1], d[2], d[3], d[4]);
}

/** The fields a unit's notification and update indication share. */
size_t appendUnit(char* text, size_t room, size_t used, const FwuUnitMail& m)
{
    // The position is handed from call to call, so each piece starts where the last one ended;
    // dropping an assignment to used would make the next piece overwrite the previous one. A unit
    // with mode 0x11 and range 0x100, 0x2000 contributes "Mode=11=Main+AUX " and, after the link
    // date, "Range=100:2000 ".
    used = GfTextAppend(text, room, used, "ID=%08X ", m.deviceId);
    used = GfTextAppend(text, room, used, "Offset=%X ", m.targetData);
    used = GfTextAppend(text, room, used, "Mode=%X=%s ", m.fwuMode, FwuModeText(m.fwuMode));
    used = appendLinkDate(text, room, used, m.linkDate);
    return GfTextAppend(text, room, used, "Range=%X:%X ", m.rangeStart, m.rangeSize);
}

// Stands in for the parameters when a mail is shorter than its fixed part. Because it writes text
// instead of giving up, the mail still counts as decoded and the trace line shows how many bytes
// were really delivered.
size_t appendShort(char* text, size_t room, size_t used, uint16_t length)
{
    return GfTextAppend(text, room, used, ": <short mail of %u bytes> ", length);
}

// The format callback of the descriptor. It relies on a decoder's return value alone: a length
// above zero means text was written, zero means the mail was not recognised or has no parameters
// to show. The descriptor argument and the last argument are unused.
RsStatusType apiTraceFormat(GfClassDescriptor*, char* text, size_t room, uint32_t* colour, uint8_t sourceTask,
                            uint8_t destinationTask, const uint8_t* mail, uint16_t length, uint8_t)
{
    // The decoders take the length before the mail pointer, the reverse of this function's own
    // parameter order, so the arguments are swapped here on purpose.
    for (GfApiDecoder decode : apiTraceDecoders)
        if (decode(sourceTask, destinationTask, length, mail, text, room, colour) > 0)
            return RSS_SUCCESS;
    // Also reached for a known primitive without parameters, such as API_FWU_GET_FEATURES_REQ, for
    // which the decoder returns 0. Not found therefore means that there is no parameter text, not
    // that the primitive has no name.
    return RSS_NOT_FOUND;
}
} // namespace

// The descriptor is built entirely from constants. Both link pointers hold the address of its own
// link, which makes it a ring of one node that is in no other list yet. The literal 1 ahead of
// apiTraceRanges is the number of ranges and is written by hand, so it has to grow with that
// array, whereas the name count follows the table by itself.
GfTraceClass GfApiTrace = {
    { GF_BASE_TRACE, GF_TRACE_BASE_VERSION, sizeof(GfTraceClass), "GfApiTrace", 0x100, sizeof(GfTraceClass), nullptr,
      nullptr, 4, { &GfApiTrace.common.link, &GfApiTrace.common.link } },
    nullptr,
    apiTraceFormat,
    1,
    apiTraceRanges,
    apiTraceNameCount,
    apiTraceNames,
};

// Finds the name of a primitive, or nullptr when the table has no row for it, so a caller must
// test the result before printing it. The returned string is a literal and stays valid for the
// life of the program.
const char* GfApiTraceName(uint16_t primitive)
{
    uint32_t low = 0, high = apiTraceNameCount;
    while (low < high)
    {
        // Every step keeps the rows before low below the wanted primitive and the rows from high
        // on at or above it, so low ends on the first candidate. With 240 rows the first middle is
        // 120. Adding half the distance to low, instead of halving a sum, keeps the arithmetic
        // from overflowing for any table size.
        const uint32_t middle = low + (high - low) / 2;
        if (apiTraceNames[middle].primitive < primitive)
            low = middle + 1;
        else
            high = middle;
    }
    // The bound comes first because a primitive above 0xFF00 leaves low at 240, one past the last
    // row. The comparison then rejects gaps: 0x4F0F has no row, so the search stops at 0x4F10 and
    // the result is nullptr.
    return low < apiTraceNameCount && apiTraceNames[low].primitive == primitive ? apiTraceNames[low].name : nullptr;
}

// Writes the parameters of one firmware-update mail into text and returns the length used, or 0
// when there is nothing to show. The two task numbers are ignored, as the primitive alone selects
// the layout. The colour is stored before any test, so colour must point to a valid variable and
// is changed even when 0 is returned.
size_t FwuTraceDecode(uint8_t, uint8_t, uint16_t length, const uint8_t* mail, char* text, size_t room,
                      uint32_t* colour)
{
    *colour = FWU_TRACE_COLOUR;
    // Two bytes are the least that can hold a primitive, and without room not even a short note
    // could be written. These cases return 0, so apiTraceFormat treats them as not decoded.
    if (mail == nullptr || length < 2 || room == 0)
        return 0;
    const uint16_t primitive = FwuGetLe16(mail);
    size_t used = 0;
    // Compares against the fixed part of a layout only. Cases with a variable list bound that list
    // separately, entry by entry or by a computed number of entries.
    auto needs = [&](size_t fixed) { return length >= fixed; };

    switch (primitive)
    {
        case API_FWU_ENABLE_REQ:
            if (!needs(FWU_ENABLE_REQ_LENGTH))
                return appendShort(text, room, used, length);
            used = GfTextAppend(text, room, used, ": Enable=%X ", mail[2]);
            used = GfTextAppend(text, room, used, "Features=%X=", mail[3]);
            // The raw value is printed first, so bits without a name remain visible. A features
            // byte of 3 gives "Features=3=Standard,Multi-CRC,", while 0 leaves nothing after the
            // second equals sign.
            if (mail[3] & FWU_FEATURE_STANDARD)
                used = GfTextAppend(text, room, used, "Standard,");
            if (mail[3] & FWU_FEATURE_MULTI_CRC)
                used = GfTextAppend(text, room, used, "Multi-CRC,");
            return used;

        case API_FWU_ENABLE_CFM:
            if (!needs(FWU_ENABLE_CFM_LENGTH))
                return appendShort(text, room, used, length);
            return GfTextAppend(text, room, used, ": Status=%s ", GfStatusName(mail[2]));

        case API_FWU_DEVICE_NOTIFY_IND:
        {
            FwuUnitMail m;
            // The engine's own reader is used here, so the offsets of this layout are kept in one
            // place. It leaves m unfilled when it refuses the mail, which is why the short note is
            // returned before m is touched.
            if (!FwuReadDeviceNotifyInd(mail, length, &m))
                return appendShort(text, room, used, length);
            used = GfTextAppend(text, room, used, ": #%X ", m.deviceNr);
            // Any non-zero flag counts as present. The remaining fields are printed for an absent
            // unit too, since the mail carries them either way.
            used = GfTextAppend(text, room, used, m.present ? "Present " : "Absent ");
            return appendUnit(text, room, used, m);
        }

        case API_FWU_UPDATE_REQ:
            if (!needs(FWU_UPDATE_REQ_LENGTH))
                return appendShort(text, room, used, length);
            used = GfTextAppend(text, room, used, ": #%X ", FwuGetLe16(mail + 2));
            return GfTextAppend(text, room, used, "Mode=%X=%s ", mail[4], FwuModeText(mail[4]));

        case API_FWU_UPDATE_CFM:
            if (!needs(FWU_UPDATE_CFM_LENGTH))
                return appendShort(text, room, used, length);
            used = GfTextAppend(text, room, used, ": #%X ", FwuGetLe16(mail + 2));
            return GfTextAppend(text, room, used, "Status=%s ", GfStatusName(mail[4]));

        case API_FWU_UPDATE_IND:
        {
            FwuUnitMail m;
            if (!FwuReadUpdateInd(mail, length, &m))
                return appendShort(text, room, used, length);
            // The reader sets present to 1 for this mail because the layout has no such flag, so
            // it is left out of the text here.
            used = GfTextAppend(text, room, used, ": #%X ", m.deviceNr);
            return appendUnit(text, room, used, m);
        }

        case API_FWU_UPDATE_RES:
        {
            if (!needs(FWU_UPDATE_RES_LENGTH))
                return appendShort(text, room, used, length);
            // This count is a full 32-bit value taken from the mail and may exceed what was
            // delivered. It is printed as announced, so a mismatch with the ranges listed after it
            // can be seen.
            const uint32_t count = FwuGetLe32(mail + 13);
            used = GfTextAppend(text, room, used, ": #%X Ctx=%X ", FwuGetLe16(mail + 2), FwuGetLe32(mail + 9));
            used = appendLinkDate(text, room, used, mail + 4);
            used = GfTextAppend(text, room, used, "Ranges[%u]: ", count);
            // Only the ranges the mail really holds are shown.
            const uint32_t present = (length - FWU_UPDATE_RES_LENGTH) / 8u;
            // The needs test above guarantees that the subtraction for present cannot go below
            // zero. A mail of 40 bytes announcing 5 ranges gives (40 - 17) / 8 = 2, so two ranges
            // are printed and the 7 bytes left over are ignored. The same bound keeps a huge count
            // from running the loop far past the mail.
            for (uint32_t i = 0; i < count && i < present; ++i)
                used = GfTextAppend(text, room, used, "%X:%X, ", FwuGetLe32(mail + 17 + 8 * i),
                                    FwuGetLe32(mail + 21 + 8 * i));
            return used;
        }

        case API_FWU_GET_BLOCK_IND:
        case API_FWU_GET_CRC_IND:
        case API_FWU_GET_BLOCK_RES:
            // One length serves all three, because the block response has the same 16-byte head as
            // the two requests: device number, context, address and size. The data that follows in
            // a block response is neither printed nor checked against its announced size.
            if (!needs(FWU_GET_BLOCK_IND_LENGTH))
                return appendShort(text, room, used, length);
            used = GfTextAppend(text, room, used, ": #%X Ctx=%X ", FwuGetLe16(mail + 2), FwuGetLe32(mail + 4));
            return GfTextAppend(text, room, used, "Adr=%X:%X ", FwuGetLe32(mail + 8), FwuGetLe32(mail + 12));

        case API_FWU_GET_CRC_RES:
            if (!needs(FWU_GET_CRC_RES_LENGTH))
                return appendShort(text, room, used, length);
            // The first 16 bytes match the request layout, so the response repeats the address and
            // size it answers, and a trace reader can pair the two lines. The checksum follows at
            // offset 16 and is padded to four digits.
            used = GfTextAppend(text, room, used, ": #%X Ctx=%X ", FwuGetLe16(mail + 2), FwuGetLe32(mail + 4));
            used = GfTextAppend(text, room, used, "Adr=%X:%X ", FwuGetLe32(mail + 8), FwuGetLe32(mail + 12));
            return GfTextAppend(text, room, used, "CRC=%04X ", FwuGetLe16(mail + 16));

        case API_FWU_COMPLETE_IND:
            if (!needs(FWU_COMPLETE_IND_LENGTH))
                return appendShort(text, room, used, length);
            return GfTextAppend(text, room, used, ": Ctx=%X ", FwuGetLe32(mail + 2));

        case API_FWU_STATUS_IND:
        {
            if (!needs(FWU_STATUS_IND_LENGTH))
                return appendShort(text, room, used, length);
            const uint16_t busy = FwuGetLe16(mail + 2);
            // The device number is a 16-bit field, and the value 0xFF in it is shown as idle
            // instead of as a busy device. Any other value, zero included, is printed as the busy
            // device.
            used = busy == 0xFF ? GfTextAppend(text, room, used, ": Idle ")
                                : GfTextAppend(text, room, used, ": Busy=%X ", busy);
            const unsigned count = mail[4];
            used = GfTextAppend(text, room, used, "Status[%u]= ", count);
            // The bytes are read directly here because FwuReadStatusInd refuses a mail whose list
            // is incomplete, while a trace should show what did arrive. With count 6 in an 8-byte
            // mail, i runs from 0 to 2 and three statuses follow "Status[6]= ".
            for (unsigned i = 0; i < count && FWU_STATUS_IND_LENGTH + i < length; ++i)
                used = GfTextAppend(text, room, used, "%s, ", GfStatusName(mail[5 + i]));
            return used;
        }

        case API_FWU_MULTI_CRC_IND:
        {
            if (!needs(FWU_MULTI_CRC_IND_LENGTH))
                return appendShort(text, room, used, length);
            const unsigned count = mail[12];
            used = GfTextAppend(text, room, used, ": #%X Ctx=%X ", FwuGetLe16(mail + 2), FwuGetLe32(mail + 4));
            used = GfTextAppend(text, room, used, "Adr=%X Sizes[%u]=", FwuGetLe32(mail + 8), count);
            // Three limits apply: the announced count, five entries to keep the line short, and
            // the delivered length. The last one asks for both bytes of an entry, so count 3 in a
            // 17-byte mail prints two sizes, since the third would need 19 bytes.
            // FwuReadMultiCrcInd would refuse that mail altogether.
            for (unsigned i = 0; i < count && i < 5 && FWU_MULTI_CRC_IND_LENGTH + 2u * i + 2u <= length; ++i)
                used = GfTextAppend(text, room, used, "%X,", FwuGetLe16(mail + 13 + 2 * i));
            // Depends on the announced count alone, so the dots mean that more than five entries
            // were announced, not that all of them are in the mail. A count of exactly five ends
            // without dots.
            if (count > 5)
                used = GfTextAppend(text, room, used, "...");
            return used;
        }

        case API_FWU_MULTI_CRC_RES:
        {
            if (!needs(FWU_MULTI_CRC_RES_LENGTH))
                return appendShort(text, room, used, length);
            const unsigned count = mail[12];
            used = GfTextAppend(text, room, used, ": #%X Ctx=%X ", FwuGetLe16(mail + 2), FwuGetLe32(mail + 4));
            used = GfTextAppend(text, room, used, "Adr=%X Crcs[%u]=", FwuGetLe32(mail + 8), count);
            // Entries are four bytes here, a size and then its checksum, so the length test steps
            // by 4: one entry needs 17 bytes and two need 21. A mail that ends inside an entry
            // does not show that entry, not even its size.
            for (unsigned i = 0; i < count && i < 5 && FWU_MULTI_CRC_RES_LENGTH + 4u * i + 4u <= length; ++i)
                used = GfTextAppend(text, room, used, "%X:%X,", FwuGetLe16(mail + 13 + 4 * i),
                                    FwuGetLe16(mail + 15 + 4 * i));
            if (count > 5)
                used = GfTextAppend(text, room, used, "...");
            return used;
        }

        case API_FWU_SET_FEATURES_REQ:
            if (!needs(FWU_SET_FEATURES_REQ_LENGTH))
                return appendShort(text, room, used, length);
            // Only the raw value is shown, without naming its bits as the enable request does for
            // its features.
            return GfTextAppend(text, room, used, "ApiFwuFeature=0x%X ", mail[2]);

        case API_FWU_SET_FEATURES_CFM:
            if (!needs(FWU_SET_FEATURES_CFM_LENGTH))
                return appendShort(text, room, used, length);
            // The status is given both as a number and as a name, so the code remains readable
            // whatever text GfStatusName supplies for it.
            used = GfTextAppend(text, room, used, "Status=%X=%s ", mail[2], GfStatusName(mail[2]));
            return GfTextAppend(text, room, used, "ApiFwuFeature=0x%X ", mail[3]);

        case API_FWU_GET_FEATURES_REQ:
            // This request consists of the primitive alone, so there are no parameters to print.
            // It has its own case to show that the layout is known, although the result equals the
            // default.
            return 0;

        case API_FWU_GET_FEATURES_CFM:
            if (!needs(FWU_GET_FEATURES_CFM_LENGTH))
                return appendShort(text, room, used, length);
            used = GfTextAppend(text, room, used, "CurrentFeatures=0x%X ", mail[2]);
            // The two bytes are separate sets: byte 2 holds the features in use and byte 3 those
            // on offer, so the order of the two lines matters.
            return GfTextAppend(text, room, used, "AvailableFeatures=0x%X ", mail[3]);

        default:
            // Primitives without a case end here, including ones that have a row in the name
            // table, such as the RTX_EAP group. They can still be shown by name through
            // GfApiTraceName, just without parameters.
            return 0;
    }
}
