// Small hand-made PDF files for the tests and benchmarks of the PDF input: vector text in a
// standard font, a bar of known place and size, a grey box; one locked (encrypted) variant.
#pragma once

#include <string>
#include <vector>

namespace brivon::imaging::testing {

inline constexpr double kLetterWidth = 612, kLetterHeight = 792;  // points
inline constexpr double kA4Width = 595.276, kA4Height = 841.89;

struct SampleBar {  // a filled black rectangle, in points from the bottom left corner
  double x = 0, y = 0, w = 0, h = 0;
};

struct SamplePage {
  double width = kLetterWidth;
  double height = kLetterHeight;
  std::vector<std::string> lines;  // Helvetica 11 pt from the top left margin
  std::vector<SampleBar> bars;
  bool grey_box = false;  // a 50% grey square below the text
};

// A page of `lines` lines of running text with a bar one inch in from each side near the top.
SamplePage text_page(double width, double height, int number, int lines = 40);

// The whole file: objects, cross-reference table with the real offsets, trailer.
std::string make_pdf(const std::vector<SamplePage>& pages);

// The same file with an /Encrypt dictionary whose user password is not empty.
std::string make_locked_pdf(const std::vector<SamplePage>& pages);

// Writes bytes to a file; false when it cannot.
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace brivon::imaging::testing
