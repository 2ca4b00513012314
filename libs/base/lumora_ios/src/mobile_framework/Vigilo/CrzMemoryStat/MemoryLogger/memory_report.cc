/*
 * Turns a record directory's allocation events into a JSON report, or into byte totals per thread.
 * The report takes four passes: events are summed by category and stack, one-stack categories are
 * folded into an earlier owner of that stack, the rest are sorted by size, and each is written
 * with its chosen stacks. Folding finds records by index, so it has to finish before the writing
 * pass sorts a category's stacks. Stack numbers are unwound and resolved to images only for stacks
 * that pass the selection.
 */
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_report.h"

#include <stdio.h>

#include <algorithm>
#include <initializer_list>
#include <unordered_map>

#include "Vigilo/CrzMemoryStat/MemoryLogger/ObjectEvent/allocation_event_db.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/ObjectEvent/object_event_handler.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/StackFrames/stack_frames_db.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/image_table.h"
#include "rapidjson/prettywriter.h"
#include "rapidjson/stringbuffer.h"

namespace memstat {
namespace {

constexpr uint64_t kFour = 1ull << 32;
constexpr uint32_t kMaxStackFrames = 64;

// The share of one stack within one category. The same stack number can have a record in several
// categories.
struct StackRecord {
  uint64_t size = 0;
  uint32_t count = 0;
  uint32_t stack = 0;
  bool is_class = false;
};

struct Category {
  std::string name;
  uint64_t size = 0;
  uint64_t count = 0;
  std::vector<StackRecord> stacks;
  // Maps a stack number to its index in stacks; it holds only until the writing pass sorts that
  // vector.
  std::unordered_map<uint32_t, size_t> stack_index;
};

// Gives each kind of event its own key range, so kinds cannot mix. An untyped heap block of 100
// bytes gets 4294967296 + 100 = 4294967396. The type is tested first, so a typed event is grouped
// by type whatever its address or bits.
uint64_t CategoryKey(const allocation_event& event) {
  if (event.object_type != 0)
    return event.object_type;
  // The last value below the range of sizes: failures of every size share this one key.
  if (event.address == 0)
    return 4294967295ull;
  if (event.event_bits & 0x02)
    return kFour + event.size;
  if (event.event_bits & 0x10)
    return 2 * kFour;
  return 3 * kFour;
}

// A case-sensitive substring search, so "UIImageView" matches "Image".
bool ContainsAny(const std::string& text, std::initializer_list<const char*> parts) {
  for (const char* part : parts) {
    if (text.find(part) != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

// Tests address and bits in the same order as CategoryKey, so that an untyped category's name fits
// its key. Names are rounded and keys are not: blocks of 5000 and 5001 bytes both read "Malloc
// 4.88 KiB" yet stay two categories.
std::string memory_category_name(uint64_t address, uint32_t event_bits, uint32_t size) {
  char text[160];
  if (address == 0)
    return "Alloc Fail";
  if (event_bits & 0x02) {
    if (size <= 1023)
      snprintf(text, sizeof(text), "Malloc %u Bytes", size);
    else if (size < 1048576)
      snprintf(text, sizeof(text), "Malloc %0.02f KiB", static_cast<double>(size) / 1024.0);
    else
      snprintf(text, sizeof(text), "Malloc %0.02f MiB", static_cast<double>(size) / 1048576.0);
    return text;
  }
  if (event_bits & 0x10)
    return "All Anonymous VM";
  return "Unknow";
}

std::string build_memory_report(const std::string& directory,
                                const std::string& platform,
                                const std::string& system_version,
                                uint64_t launch_time_ms,
                                uint64_t report_time_ms,
                                const std::string& app_uuid,
                                const std::string& user_scene,
                                const std::vector<std::pair<std::string, std::string>>& custom) {
  allocation_event_db* table = open_or_create_allocation_event_db(directory.c_str());
  stack_frames_db* frames = open_or_create_stack_frames_db(directory.c_str());
  image_table* images = open_image_table_file(directory.c_str());
  object_type_store* types = __init_object_type_file(directory.c_str());
  auto close_all = [&] {
    close_allocation_event_db(table);
    close_stack_frames_db(frames);
    close_image_table_file(images);
    close_object_type_store(types);
  };
  // A single missing store gives up the whole report. close_all then also passes on the null
  // pointers, so the close functions have to accept null.
  if (!table || !frames || !images || !types) {
    close_all();
    return std::string();
  }

  std::unordered_map<uint64_t, size_t> by_key;
  std::vector<Category> categories;
  enumerate_allocation_event(table, [&](const allocation_event& event) {
    // An event with no recorded stack is left out of the report's sizes and counts, though
    // thread_memory_usage still adds it.
    if (event.stack_number == 0)
      return;
    const uint64_t key = CategoryKey(event);
    auto found = by_key.find(key);
    if (found == by_key.end()) {
      Category category;
      // The first event met under a key names the category; later ones only add to its sums.
      const std::string type_name = object_type_name(types, event.object_type);
      if (!type_name.empty()) {
        category.name = (event.event_bits & 0x10) ? "VM: " + type_name.substr(0, 127) : type_name;
      } else {
        category.name = memory_category_name(event.address, event.event_bits, event.size);
      }
      // The index is that of the slot the push_back below fills. Indices are kept instead of
      // pointers because growing the vector moves its elements.
      found = by_key.emplace(key, categories.size()).first;
      categories.push_back(std::move(category));
    }
    Category& category = categories[found->second];
    category.size += event.size;
    category.count += 1;
    auto stack = category.stack_index.find(event.stack_number);
    if (stack == category.stack_index.end()) {
      StackRecord record;
      record.stack = event.stack_number;
      record.is_class = object_type_is_class(types, event.object_type);
      stack = category.stack_index.emplace(event.stack_number, category.stacks.size()).first;
      category.stacks.push_back(record);
    }
    category.stacks[stack->second].size += event.size;
    category.stacks[stack->second].count += 1;
  });

  // Fold a category whose one stack is already in an accepted category.
  std::vector<size_t> accepted;
  // emplace keeps an existing entry, so the first accepted category holding a stack stays its
  // owner.
  std::unordered_map<uint32_t, std::pair<size_t, size_t>> first_owner;  // stack -> (category, record)
  for (size_t i = 0; i < categories.size(); ++i) {
    Category& category = categories[i];
    // Only earlier categories can take this one in. A failed allocation of 77 bytes met first,
    // then a 100-byte block with the same single stack, leave one category of 177 bytes and count
    // 2.
    if (category.stacks.size() == 1) {
      auto owner = first_owner.find(category.stacks[0].stack);
      if (owner != first_owner.end()) {
        Category& into = categories[owner->second.first];
        StackRecord& record = into.stacks[owner->second.second];
        record.size += category.stacks[0].size;
        record.count += category.stacks[0].count;
        into.size += category.stacks[0].size;
        into.count += category.stacks[0].count;
        continue;
      }
    }
    accepted.push_back(i);
    for (size_t r = 0; r < category.stacks.size(); ++r)
      first_owner.emplace(category.stacks[r].stack, std::make_pair(i, r));
  }
  // Runs after folding, so the added bytes count towards the rank; equal sizes keep the order in
  // which they were met.
  std::stable_sort(accepted.begin(), accepted.end(),
                   [&](size_t a, size_t b) { return categories[a].size > categories[b].size; });

  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("head");
  writer.StartObject();
  writer.Key("protocol_ver");
  writer.Int(1);
  writer.Key("phone");
  writer.String(platform.c_str());
  writer.Key("os_ver");
  writer.String(system_version.c_str());
  writer.Key("launch_time");
  writer.Uint64(launch_time_ms);
  writer.Key("report_time");
  writer.Uint64(report_time_ms);
  writer.Key("app_uuid");
  writer.String(app_uuid.c_str());
  for (const auto& pair : custom) {
    writer.Key(pair.first.c_str());
    writer.String(pair.second.c_str());
  }
  writer.EndObject();
  writer.Key("items");
  writer.StartArray();
  uint64_t stack_frames[kMaxStackFrames];
  ResolvedImageFrame resolved[kMaxStackFrames];
  for (size_t position = 0; position < accepted.size(); ++position) {
    Category& category = categories[accepted[position]];
    writer.StartObject();
    writer.Key("tag");
    writer.String("iOS_MemStat");
    writer.Key("info");
    writer.String("");
    writer.Key("scene");
    writer.String(user_scene.c_str());
    writer.Key("name");
    writer.String(category.name.c_str());
    writer.Key("size");
    // Only the written number is zeroed: the category was still ranked by its real size.
    writer.Uint64(category.name == "Alloc Fail" || category.name == "Unknow" ? 0 : category.size);
    writer.Key("count");
    writer.Uint64(category.count);
    size_t top = 0;
    // At these maximum values a threshold is in effect switched off; each branch below lowers just
    // one of them. With top left at 0 the item gets no "stacks" key.
    uint64_t large_size = UINT64_MAX;
    uint32_t large_count = UINT32_MAX;
    if (position < 15 || category.size >= 1048576) {
      top = 10;
      large_size = 131072;
    } else if (ContainsAny(category.name, {"View", "Image", "Layer"}) || category.count >= 1000) {
      top = 5;
      large_count = 50;
    }
    if (top > 0) {
      std::stable_sort(category.stacks.begin(), category.stacks.end(),
                       [](const StackRecord& a, const StackRecord& b) { return a.size > b.size; });
      writer.Key("stacks");
      writer.StartArray();
      for (size_t j = 0; j < category.stacks.size(); ++j) {
        const StackRecord& record = category.stacks[j];
        // Skips instead of stopping, since stacks are sorted by size and a smaller one further
        // down may still reach large_count.
        if (!(j < top || record.size >= large_size || record.count >= large_count))
          continue;
        const uint32_t n = unwind_stack_from_table_index(frames, record.stack, stack_frames, kMaxStackFrames);
        // A stack that cannot be unwound is dropped, but it has used up its place among the top
        // ones.
        if (n == 0)
          continue;
        resolve_frames(images, stack_frames, n, resolved);
        int caller = -1;
        if (n == 1) {
          caller = 0;
        } else if (n == 2) {
          caller = 1;
        } else {
          // Looks for the innermost application frame, leaving out the two outermost frames. For a
          // class type the first such frame is passed over and the next one taken.
          bool passed_first = false;
          for (uint32_t i = 0; i + 2 < n; ++i) {
            if (!resolved[i].is_app)
              continue;
            if (record.is_class && !passed_first) {
              passed_first = true;
              continue;
            }
            caller = static_cast<int>(i);
            break;
          }
          if (caller < 0) {
            // With no application frame chosen, takes the first frame, short of the outermost,
            // from another image than frame 0 and outside the listed libraries. For images lib,
            // lib, app, app, lib and a class type, the loop above passes over frame 2 and never
            // reaches frame 3, so this one picks frame 2 after all.
            for (uint32_t i = 1; i + 1 < n; ++i) {
              if (resolved[i].uuid != resolved[0].uuid &&
                  !ContainsAny(resolved[i].name,
                               {"CoreGraphics", "ImageIO", "AppleJPEG", "Foundation", "CoreFoundation"})) {
                caller = static_cast<int>(i);
                break;
              }
            }
          }
          // The outermost frame is the last resort, so caller is a valid index from here on.
          if (caller < 0)
            caller = static_cast<int>(n) - 1;
        }
        char caller_text[80];
        // The caller's offset is cut to its low 32 bits, while the frames below carry it whole.
        snprintf(caller_text, sizeof(caller_text), "%s@%u", resolved[caller].uuid.c_str(),
                 static_cast<uint32_t>(resolved[caller].offset));
        writer.StartObject();
        writer.Key("caller");
        writer.String(caller_text);
        writer.Key("size");
        writer.Uint64(record.size);
        writer.Key("count");
        writer.Uint(record.count);
        writer.Key("frames");
        writer.StartArray();
        for (uint32_t i = 0; i < n; ++i) {
          writer.StartObject();
          writer.Key("uuid");
          writer.String(resolved[i].uuid.c_str());
          writer.Key("offset");
          writer.Uint64(resolved[i].offset);
          writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
      }
      writer.EndArray();
    }
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  close_all();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Adds up every event, including failed allocations and those without a stack, so the totals can
// exceed the report's. A thread's entry starts at zero when its first event is met.
std::map<uint32_t, uint64_t> thread_memory_usage(const std::string& directory) {
  std::map<uint32_t, uint64_t> usage;
  allocation_event_db* table = open_or_create_allocation_event_db(directory.c_str());
  if (!table)
    return usage;
  enumerate_allocation_event(table, [&usage](const allocation_event& event) { usage[event.thread] += event.size; });
  close_allocation_event_db(table);
  return usage;
}

}  // namespace memstat
