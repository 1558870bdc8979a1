/*
 * Parses the text of a poke into a name and positional arguments, and applies it to the job that
 * all conversations share. apply_poke() parses first, picks a branch by name and makes its checks
 * before it changes the job, which is how a refused poke leaves no trace. Values pass from
 * quoted_value() through value_at() to fit(), which cuts them to their field.
 */
#include "brivon/dde/commands.h"

#include "brivon/base/text.h"

namespace brivon::dde {

namespace {

// A value cut to its field: width - 1 characters.
std::string fit(const std::optional<std::string>& value, size_t width) {
  // A missing argument and one without quotes both end as an empty field. With a width of 48, up
  // to 47 characters stay; they are characters and not bytes, so the string's size() can be
  // larger.
  if (!value) return {};
  return utf8_prefix(*value, width - 1);
}

std::optional<std::string> quoted_value(std::string_view argument) {
  const size_t first = argument.find('"');
  const size_t last = argument.rfind('"');
  // No quote, or a single one, gives no value, while "" gives an empty one. Quotes between the
  // outer two stay in the value.
  if (first == std::string_view::npos || first == last) return std::nullopt;
  return std::string(argument.substr(first + 1, last - first - 1));
}

const std::optional<std::string>* argument(const Command& c, size_t i) {
  return i < c.arguments.size() ? &c.arguments[i] : nullptr;
}

std::optional<std::string> value_at(const Command& c, size_t i) {
  const auto* a = argument(c, i);
  return a ? *a : std::nullopt;
}

}  // namespace

std::optional<Command> parse_command(std::string_view text) {
  const size_t open = text.find('(');
  // The last ")" is taken so that a value may contain brackets: attach("a(1).txt") yields
  // a(1).txt.
  const size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  Command c;
  c.name = std::string(text.substr(0, open));
  const std::string_view inside = text.substr(open + 1, close - open - 1);
  if (inside.empty()) return c;
  bool quoted = false;
  size_t start = 0;
  // The index runs one past the end so that the last argument is stored too. For "1",,"a,b" the
  // result is 1, nullopt and a,b: the empty place keeps its position and the quoted comma does not
  // split.
  for (size_t i = 0; i <= inside.size(); ++i) {
    if (i < inside.size() && inside[i] == '"') quoted = !quoted;
    if (i == inside.size() || (inside[i] == ',' && !quoted)) {
      c.arguments.push_back(quoted_value(inside.substr(start, i - start)));
      start = i + 1;
    }
  }
  return c;
}

PokeOutcome apply_poke(DdeJob& job, std::string_view text, const FileCheck& is_document) {
  const auto command = parse_command(text);
  if (!command) return PokeOutcome::Malformed;
  const Command& c = *command;
  const auto first = value_at(c, 0);

  if (equals_ignore_case(c.name, "recipient")) {
    if (!first) return PokeOutcome::MissingArgument;
    if (first->empty()) return PokeOutcome::EmptyFaxNumber;
    // Position alone decides the field, so a client has to leave empty places for the values it
    // skips.
    job.recipients.push_back(RecipientRecord{
        .fax_number = fit(first, kFaxNumberWidth),
        .time = fit(value_at(c, 1), kTimeWidth),
        .date = fit(value_at(c, 2), kDateWidth),
        .name = fit(value_at(c, 3), kNameWidth),
        .company = fit(value_at(c, 4), kCompanyWidth),
        .subject = fit(value_at(c, 5), kSubjectWidth),
        .keywords = fit(value_at(c, 6), kKeywordsWidth),
        .billing = fit(value_at(c, 7), kBillingWidth),
    });
    return PokeOutcome::Done;
  }
  if (equals_ignore_case(c.name, "setcoverpage")) {
    if (!first) return PokeOutcome::MissingArgument;
    job.cover_page = utf8_prefix(*first, kMaxJobText);
    // Without a quoted second argument, a font set by an earlier poke stays in force.
    if (const auto font = value_at(c, 1)) job.text_font = utf8_prefix(*font, kMaxJobText);
    return PokeOutcome::Done;
  }
  if (equals_ignore_case(c.name, "resolution")) {
    if (!first) return PokeOutcome::MissingArgument;
    if (equals_ignore_case(*first, "HIGH")) job.resolution = kResolutionHigh;
    else if (equals_ignore_case(*first, "LOW")) job.resolution = kResolutionLow;
    else return PokeOutcome::BadResolution;
    return PokeOutcome::Done;
  }
  if (equals_ignore_case(c.name, "attach")) {
    if (!first || first->empty()) return PokeOutcome::MissingArgument;
    // size() counts bytes here. The length is tested before the file check, so an overlong path
    // never reaches it.
    if (first->size() > kMaxJobText) return PokeOutcome::TooLong;
    if (!is_document || !is_document(*first)) return PokeOutcome::NotADocument;
    job.attachments.push_back(*first);
    return PokeOutcome::Done;
  }
  return PokeOutcome::UnknownCommand;
}

}  // namespace brivon::dde
