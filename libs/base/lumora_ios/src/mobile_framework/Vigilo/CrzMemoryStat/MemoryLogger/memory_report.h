// The memory statistics report of a finished run: its record directory's
// live allocations grouped into categories (a type's name, or heap blocks
// of one exact size, failed allocations, anonymous regions), the stacks
// worth sending per category, as one JSON text (RapidJSON's pretty writer):
//
//   {"head": {"protocol_ver": 1, "phone", "os_ver", "launch_time",
//             "report_time", "app_uuid", custom pairs...},
//    "items": [{"tag": "iOS_MemStat", "info": "", "scene", "name", "size",
//               "count", "stacks": [{"caller": "<uuid>@<offset>", "size",
//               "count", "frames": [{"uuid", "offset"}, ...]}]}, ...]}
//
// Categories come largest first. The first 15 and any of 1 MiB or more list
// their 10 largest stacks and every stack of 128 KiB or more; later ones
// whose name holds "View", "Image" or "Layer", or that count 1,000
// allocations, list their 5 largest and those of 50 or more allocations. A
// category whose one stack is already listed elsewhere is folded into that
// category.
//
// Threading: the caller's thread, over files no logger writes meanwhile.

#ifndef VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_MEMORY_REPORT_H_
#define VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_MEMORY_REPORT_H_

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace memstat {

// The empty text when a store of the directory cannot be opened.
std::string build_memory_report(const std::string& directory,
                                const std::string& platform,
                                const std::string& system_version,
                                uint64_t launch_time_ms,
                                uint64_t report_time_ms,
                                const std::string& app_uuid,
                                const std::string& user_scene,
                                const std::vector<std::pair<std::string, std::string>>& custom);

// Live bytes per thread; empty when the table cannot be opened.
std::map<uint32_t, uint64_t> thread_memory_usage(const std::string& directory);

// The category name of an allocation with no named type (tests).
std::string memory_category_name(uint64_t address, uint32_t event_bits, uint32_t size);

}  // namespace memstat

#endif  // VIGILO_CRZMEMORYSTAT_MEMORYLOGGER_MEMORY_REPORT_H_
