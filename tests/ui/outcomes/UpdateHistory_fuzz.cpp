// The history file is read back from the user's state folder, where anything
// may have been written into it.
#include "ui/outcomes/UpdateHistory.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string content(reinterpret_cast<const char*>(data), size);
    const auto contents = history::parse(content);
    std::size_t lines = 1;
    for (const char c : content)
        lines += c == '\n' || c == '\r' ? 1 : 0;
    if (contents.records.size() + static_cast<std::size_t>(contents.damagedLines) > lines)
        std::abort();  // more records than lines

    // What is read back is written again as it was read.
    for (const auto& record : contents.records)
    {
        const auto again = history::parse(history::toLine(record).toStdString() + "\n");
        if (again.records.size() != 1 || !(again.records.front() == record))
            std::abort();
    }
    return 0;
}
