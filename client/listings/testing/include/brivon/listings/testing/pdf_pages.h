// The text of each page of a printed PDF, as poppler extracts it: what the listing tests check
// headers, rows and page numbers against.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <poppler-document.h>
#include <poppler-page.h>

namespace brivon::listings::testing {

// Empty when the file is not a PDF poppler can open.
inline std::vector<std::string> pdf_page_texts(const std::string& path) {
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  std::vector<std::string> out;
  if (!doc) return out;
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    const auto bytes = page->text().to_utf8();
    out.emplace_back(bytes.begin(), bytes.end());
  }
  return out;
}

}  // namespace brivon::listings::testing
