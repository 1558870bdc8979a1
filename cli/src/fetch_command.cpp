// fetch and view: a received fax saved in a chosen format, or opened with the desktop's viewer.
#include <chrono>
#include <ostream>
#include <string>

#include "brivon/events/folders.h"
#include "brivon/imaging/page_export.h"
#include "brivon/viewing/received_fax.h"
#include "client.h"
#include "commands.h"

namespace brivon::cli {
namespace {

// Delivers a received fax, named by its event id, either as files on disk or in a desktop viewer.
// Both commands check their operands first and log on only when these are good; a usage error
// therefore never reaches log_on. The fetch path then reads the event and passes its image file
// either to the server-image saver (TIFF, DCX, PCX) or through a local TIFF copy to the PDF or PNG
// exporter. The view path hands over the id alone and stays running until the viewer has ended.
// Results go to out, failures to err with an exit code.
enum class FetchFormat { TiffG3, TiffG4, Dcx, Pcx, Pdf, Png };

struct FormatName {
  const char* word;
  FetchFormat format;
  const char* extension;
};
// A new format needs a row here and also a route in fetch_command: either a case in save_format
// or, like PDF and PNG, an export branch of its own.
constexpr FormatName kFormats[] = {
    {"tiff-g3", FetchFormat::TiffG3, ".tif"}, {"tiff-g4", FetchFormat::TiffG4, ".tif"},
    {"dcx", FetchFormat::Dcx, ".dcx"},        {"pcx", FetchFormat::Pcx, ".pcx"},
    {"pdf", FetchFormat::Pdf, ".pdf"},        {"png", FetchFormat::Png, ".png"},
};

// The match is exact, so "PDF" is not found. The pointer leads into the constant table and stays
// valid for the whole run.
const FormatName* format_named(const std::string& word) {
  for (const FormatName& f : kFormats)
    if (word == f.word) return &f;
  return nullptr;
}

// PDF and PNG must not get here, as the default would turn them into TIFF G4; fetch_command calls
// this only after ruling both out.
viewing::SaveFormat save_format(FetchFormat f) {
  switch (f) {
    case FetchFormat::TiffG3: return viewing::SaveFormat::TiffG3;
    case FetchFormat::Dcx: return viewing::SaveFormat::Dcx;
    case FetchFormat::Pcx: return viewing::SaveFormat::Pcx;
    default: return viewing::SaveFormat::TiffG4;
  }
}

// Zero passes the upper bound given to the parser, so it is refused separately; what remains fits
// a u16 and the cast loses nothing.
std::optional<u16> event_operand(const std::string& text, std::ostream& err) {
  const auto id = parse_decimal(text, 0xFFFF);
  if (!id || *id == 0) {
    report(err, text, "not a receive event id (1 to 65535)");
    return std::nullopt;
  }
  return u16(*id);
}

std::string event_name(u16 id) { return "event " + std::to_string(id); }

// The link's failure of a copy as the cause of the error line.
std::string copy_failure_text(const link::LinkError& e) {
  // The kind is tested before the status: a local or timed-out failure gets its own wording even
  // if a status is set. A status of 0 leaves nothing from the server to quote.
  if (e.kind == link::LinkFailure::LocalFile) return "cannot write the local file " + e.detail;
  if (e.kind == link::LinkFailure::TimedOut) return timed_out_text(e.detail);
  if (e.status != 0) return "the file could not be retrieved: " + status_text(e.detail, e.status);
  return "the file could not be retrieved";
}

// Reads the event; Exit::Ok or the failure after its line.
Exit read_event(Client& client, u16 id, events::ReceiveEvent& event, std::ostream& err) {
  auto e = events::read_receive_event(client.link(), id);
  if (!e) {
    report(err, event_name(id), error_text(e.error()));
    return Exit::Failure;
  }
  // Assigned only on success; after a failure the caller's event keeps its old contents and must
  // not be used.
  event = *e;
  return Exit::Ok;
}

int report_written(std::ostream& out, const std::string& path) {
  out << path << '\n';
  return code(Exit::Ok);
}

}  // namespace

int fetch_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const auto id = event_operand(o.operands[0], err);
  if (!id) return code(Exit::Usage);
  // The default word is in the table, so a null result means the user gave a format; that is why
  // *o.format can be read below.
  const FormatName* format = format_named(o.format.value_or("tiff-g4"));
  if (!format) {
    report(err, *o.format, "not a format (tiff-g3, tiff-g4, dcx, pcx, pdf or png)");
    return code(Exit::Usage);
  }
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  events::ReceiveEvent event;
  if (const Exit e = read_event(client, *id, event, err); e != Exit::Ok) return code(e);

  // PNG pages are numbered after the name; every other format is one file.
  std::string target = o.output.value_or("fax-" + std::to_string(*id) + (format->format == FetchFormat::Png ? "" : format->extension));
  // With PNG, an output of "scan.png" becomes "scan", or the page numbers would follow the
  // extension. The default name, such as "fax-12", has none to begin with.
  if (format->format == FetchFormat::Png && target.ends_with(".png")) target.resize(target.size() - 4);

  if (format->format != FetchFormat::Pdf && format->format != FetchFormat::Png) {
    auto saved = viewing::save_server_image(client.link(), event.image_file, target, save_format(format->format));
    if (!saved) {
      const viewing::SaveError& e = saved.error();
      // A failed download is blamed on the event, a failed conversion on the target, which is
      // where the image library was writing.
      if (e.kind == viewing::SaveFailure::Download) {
        report(err, event_name(*id), copy_failure_text(e.link));
      } else {
        report(err, target, "the image could not be converted (image library error " + std::to_string(e.image_result) + ")");
      }
      return code(Exit::Failure);
    }
    // A PCX file holds one page; the rest of a longer fax is not in it, and the user should know.
    if (format->format == FetchFormat::Pcx && event.pages > 1)
      report(err, target, "a PCX file holds one page: pages 2 to " + std::to_string(event.pages) + " are not in it");
    // The PCX note above is a warning only: the path is still printed and the exit code is Ok.
    return report_written(out, target);
  }

  // Both exporters read this copy from disk, so it is kept in scope until they have returned.
  auto copy = viewing::fetch_server_file(client.link(), event.image_file, ".tif");
  if (!copy) {
    report(err, event_name(*id), copy_failure_text(copy.error()));
    return code(Exit::Failure);
  }
  if (format->format == FetchFormat::Pdf) {
    auto pdf = imaging::export_pdf_file(copy->path, target);
    if (!pdf) {
      report(err, target, pdf.error().text());
      return code(Exit::Failure);
    }
    return report_written(out, target);
  }
  auto pages = imaging::export_png_pages(copy->path, target);
  if (!pages) {
    report(err, target, pages.error().text());
    return code(Exit::Failure);
  }
  for (const std::string& p : *pages) out << p << '\n';
  return code(Exit::Ok);
}

int view_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const auto id = event_operand(o.operands[0], err);
  if (!id) return code(Exit::Usage);
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  const viewing::DesktopAssociations store(viewing::XdgDirs::from(context.getenv));
  viewing::ViewerTable viewers;
  viewing::ViewContext c{client.link(), store, viewers};
  auto viewed = viewing::view_received_fax(c, *id, viewing::Verb::Open);
  // Failure has two levels: the call itself, or a call that succeeded but holds an error in place
  // of a viewer. Null means neither happened. The pointer leads into viewed, which must outlive
  // it.
  const viewing::ViewError* failure = !viewed ? &viewed.error() : !viewed->viewer ? &viewed->viewer.error() : nullptr;
  if (failure) {
    switch (failure->kind) {
      case viewing::ViewFailure::ReceivedWithErrors:
        report(err, event_name(*id), viewing::kTextCannotViewErrors);
        break;
      case viewing::ViewFailure::EventUnreadable:
        report(err, event_name(*id), status_text("FB_READ_RECEIVE_EVENT", failure->link.status));
        break;
      case viewing::ViewFailure::NoViewer:
        report(err, event_name(*id), "no program of the desktop opens fax images (see brivon-view)");
        break;
      case viewing::ViewFailure::Download: report(err, event_name(*id), copy_failure_text(failure->link)); break;
      case viewing::ViewFailure::LocalFile: report(err, event_name(*id), failure->link.detail); break;
      case viewing::ViewFailure::Start:
      case viewing::ViewFailure::TableFull:
        // The detail is added in parentheses only when there is one, so the line never ends in an
        // empty pair.
        report(err, event_name(*id), std::string(viewing::kTextCannotStartViewer) +
                                         (failure->detail.empty() ? "" : " (" + failure->detail + ")"));
        break;
    }
    return code(Exit::Failure);
  }
  // The copy is removed when the viewer ends, so the command lasts as long as the viewer.
  while (!viewers.wait_all_ended(std::chrono::hours(1))) {
  }
  out << event_name(*id) << ": viewed\n";
  return code(Exit::Ok);
}

}  // namespace brivon::cli
