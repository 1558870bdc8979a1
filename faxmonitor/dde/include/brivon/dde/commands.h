// The job that DDE clients build with their "SendFax" pokes, and the poke command parser. No I/O:
// the caller says whether a file is a supported document.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"

namespace brivon::dde {

// Widths of the recipient record's fields, terminator included: a value keeps width - 1 characters.
inline constexpr size_t kFaxNumberWidth = 48;
inline constexpr size_t kTimeWidth = 12;
inline constexpr size_t kDateWidth = 12;
inline constexpr size_t kNameWidth = 44;
inline constexpr size_t kCompanyWidth = 44;
inline constexpr size_t kSubjectWidth = 80;
inline constexpr size_t kKeywordsWidth = 32;
inline constexpr size_t kBillingWidth = 28;
// Cover page name, text font and attachment paths.
inline constexpr size_t kMaxJobText = 255;

struct RecipientRecord {
  std::string fax_number;
  std::string time;
  std::string date;
  std::string name;
  std::string company;
  std::string subject;
  std::string keywords;  // kept, never passed on
  std::string billing;
  bool operator==(const RecipientRecord&) const = default;
};

inline constexpr u32 kResolutionHigh = 1;
inline constexpr u32 kResolutionLow = 0;

// One per program, shared by every conversation.
struct DdeJob {
  u32 resolution = kResolutionHigh;
  std::string cover_page;
  std::string text_font;
  std::vector<RecipientRecord> recipients;
  std::vector<std::string> attachments;

  bool pending() const { return !recipients.empty(); }
  bool operator==(const DdeJob&) const = default;
};

// A poke's command: name ( arguments ). An argument is nullopt when it has no double quote: it is
// skipped but keeps its position.
struct Command {
  std::string name;
  std::vector<std::optional<std::string>> arguments;
};

// The name is the text before the first "(", the arguments end at the last ")"; arguments are
// split at commas outside double quotes, and each value is the text between the argument's first
// and last double quote. Nullopt without "(" or without a ")" after it.
std::optional<Command> parse_command(std::string_view text);

// Whether a path is a document the scheduler can send (ScheduleFileType).
using FileCheck = std::function<bool(const std::string& path)>;

enum class PokeOutcome {
  Done,
  Malformed,       // no "(" or ")"
  UnknownCommand,
  MissingArgument, // the required argument has no quoted value
  EmptyFaxNumber,
  BadResolution,   // neither "HIGH" nor "LOW"
  TooLong,         // an attachment path of more than kMaxJobText characters (it would name another file)
  NotADocument,    // an attachment the scheduler does not identify
};

// Applies one "SendFax" poke ("recipient", "setcoverpage", "resolution", "attach", names compared
// without regard to case). Anything but Done leaves the job unchanged.
PokeOutcome apply_poke(DdeJob& job, std::string_view text, const FileCheck& is_document);

}  // namespace brivon::dde
