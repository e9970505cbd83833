#pragma once
// The numbers of the wizard's pages. A page is asked for by number
// (PageManager::showPage), and the order of the numbers decides the slide
// direction: a move to a higher number slides forward.

namespace PageIds
{
constexpr int home = 0;
constexpr int chooseProduct = 1;
constexpr int startProduct = 2;
constexpr int connectProduct = 3;
constexpr int connectRTXProduct = 4;
constexpr int versionRTXProduct = 5;
constexpr int updatingRTXProduct = 6;
constexpr int updateCompleteRTXProduct = 7;
constexpr int rtxFirmwareIsUpToDate = 8;
constexpr int versionProduct = 9;
constexpr int updatingProduct = 10;
constexpr int updateCompleteProduct = 11;
constexpr int firmwareIsUpToDate = 12;

constexpr int first = home;
constexpr int last = firmwareIsUpToDate;
} // namespace PageIds
