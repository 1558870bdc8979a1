// covers: the cover pages and text fonts a job can use.
#include "covers.h"

#include <array>
#include <ostream>

#include "brivon/base/text.h"
#include "brivon/records/config.h"
#include "client.h"
#include "commands.h"
#include "render.h"

namespace brivon::cli {

namespace {

// Also the bound that ends the font loop if the server never answers an index with an error.
constexpr size_t kMaxFonts = 16;  // what the Cover Page dialog keeps

// A failed request and an empty name both give nullopt, so callers cannot tell a refusal from a
// page that is not set.
std::optional<std::string> cover_page(link::Link& link, u32 which, const std::string& user_name) {
  // One zeroed record serves as request and reply: which and the user name go in, and the page
  // name is read back from the field that held the user name.
  std::array<u8, link::sys_size(link::SYS_GET_COVER_PAGE)> r{};
  link::put(r, link::CoverPageRec::which, which);
  put_text(r, link::CoverPageRec::name.at, link::CoverPageRec::name.width, user_name);
  if (link.sys_request(r, link::SYS_GET_COVER_PAGE) != 0) return std::nullopt;
  std::string name = get_text(r, link::CoverPageRec::name.at, link::CoverPageRec::name.width);
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

// Never fails as a whole: whatever could not be read is left out, and two empty lists are a valid
// result.
CoverList read_covers(link::Link& link, const std::string& user_name) {
  CoverList list;
  if (auto name = cover_page(link, link::kCoverPageDefault, "")) list.covers.push_back({"default", *name});
  if (auto name = cover_page(link, link::kCoverPagePersonal, user_name)) list.covers.push_back({"personal", *name});
  // Indexes run from 0 without gaps until the first nonzero status. With 16 fonts read the loop
  // stops after index 15 and sends no request for 16.
  for (u32 index = 0; list.fonts.size() < kMaxFonts; ++index) {
    std::array<u8, link::sys_size(link::SYS_ENUM_FONTS)> r{};
    link::put(r, link::FontRec::index, index);
    if (link.sys_request(r, link::SYS_ENUM_FONTS) != 0) break;
    list.fonts.push_back({get_text(r, link::FontRec::file.at, link::FontRec::file.width),
                          get_text(r, link::FontRec::display.at, link::FontRec::display.width)});
  }
  return list;
}

// Entries are tried in list order, so the default page wins when both pages have the same name.
// The pointer leads into list and is valid only while that list lives unchanged.
const CoverChoice* find_cover(const CoverList& list, const std::string& wanted) {
  for (const CoverChoice& c : list.covers) {
    if (equals_ignore_case(c.choice, wanted) || equals_ignore_case(c.name, wanted)) return &c;
  }
  return nullptr;
}

int covers_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  const CoverList list = read_covers(client.link(), client.session().user_name());
  if (o.json) {
    std::vector<std::string> covers, fonts;
    for (const CoverChoice& c : list.covers) covers.push_back(JsonObject().text("choice", c.choice).text("name", c.name).str());
    for (const FontChoice& f : list.fonts) fonts.push_back(JsonObject().text("file", f.file).text("name", f.name).str());
    out << JsonObject().raw("cover_pages", json_array(covers)).raw("fonts", json_array(fonts)).str() << '\n';
    return code(Exit::Ok);
  }
  std::vector<TableRow> rows;
  for (const CoverChoice& c : list.covers) rows.push_back({c.choice, c.name});
  print_table(out, {{"Cover Page"}, {"Name"}}, rows);
  out << '\n';
  // The vector is used for both tables; without this the cover pages would show up again among the
  // fonts.
  rows.clear();
  for (const FontChoice& f : list.fonts) rows.push_back({f.file, f.name});
  print_table(out, {{"Font File"}, {"Name"}}, rows);
  return code(Exit::Ok);
}

}  // namespace brivon::cli
