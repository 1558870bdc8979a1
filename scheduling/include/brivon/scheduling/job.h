// A send job as plain values: its destinations, its files and its parameters, as the scheduler
// sends them (FB_ADD_DESTINATION, FB_ADD_FILE, FB_SET_JOB). Local paths stay here and never go into
// a wire field; the server names every uploaded file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/directory/person.h"
#include "brivon/records/jobs.h"

namespace brivon::scheduling {

enum class Priority : u8 { Low = 0, Normal = 1, High = 2, Urgent = 3 };

// Font a text document is rendered with when none is named.
inline constexpr const char* kDefaultTextFont = "cour12.fnt";

struct JobFile {
  // The local file to upload; with on_server set, the name of a file already on the server.
  std::string path;
  bool on_server = false;
  std::string title;  // empty: none
  u16 type = 0;       // document type code
  std::string font;   // font file name for text documents
  bool high_resolution = false;
  bool scale = false;
  bool no_page_break = false;
  u16 disposition = kDispositionKeep;
};

struct JobParameters {
  u32 scheduled_time = 0;  // local epoch seconds; 0 = send immediately
  std::optional<Priority> priority;  // none: not given
  std::string cover_page;  // empty: no cover page
  std::string subject;
  std::string sender;
};

struct JobPlan {
  std::vector<directory::Person> destinations;
  std::vector<JobFile> files;
  JobParameters parameters;
  // The cover message text (empty: "<No message attached>"); sent (cover_message.h) only when a
  // cover page is named.
  std::optional<std::string> cover_message;
};

}  // namespace brivon::scheduling
