#include "fax_lines.h"

#include <algorithm>

namespace brivon::imaging {
namespace {

// Strip data is read whole: the decoder takes a span.
std::vector<u8> load_strip(const Store& store, const Strip& s) {
  const u64 size = store.size();
  const u64 end = s.at >= size ? s.at : std::min(size, s.at + s.bytes);
  std::vector<u8> data(size_t(end - s.at));
  data.resize(store.read_at(s.at, data));
  return data;
}

void invert_line(u8* line, unsigned width) {
  const unsigned n = line_bytes(width);
  for (unsigned i = 0; i < n; ++i) line[i] = u8(~line[i]);
  if (width % 8) line[n - 1] &= u8(0xFF << (8 - width % 8));
}

class FaxSource final : public LineSource {
 public:
  FaxSource(const Store& store, std::vector<Strip> strips, const codec::CodecParams& p, bool invert)
      : store_(store), strips_(std::move(strips)), params_(p), invert_(invert) {}

  bool next(u8* line) override {
    for (;;) {
      if (!decoder_) {
        if (strip_ >= strips_.size()) return false;
        data_ = load_strip(store_, strips_[strip_]);
        decoder_ = std::make_unique<codec::FaxDecoder>(params_, data_);
        done_in_strip_ = 0;
      }
      const unsigned lines = strips_[strip_].lines;
      if (lines != 0 && done_in_strip_ >= lines) {
        decoder_.reset();
        ++strip_;
        continue;
      }
      // Data used up: only the all-ones fill behind the end would follow, which decodes as
      // nonsense lines. That is certain for MH, whose lines each start in a fresh byte, and for
      // pages without a line count, whose lines are each followed by an EOL or end with EOFB.
      // Elsewhere the last lines may lie in the final byte (a 2-D line can be a single bit), and
      // the line count ends the strip.
      const bool fresh_bytes = params_.scheme == codec::Scheme::kMH || lines == 0;
      if (fresh_bytes && decoder_->bytes_consumed() >= data_.size()) {
        strip_ = strips_.size();
        decoder_.reset();
        return false;
      }
      // Without a line count a G4 page ends at its EOFB, which the decoder skips like an EOL
      // before a line: a line that then reaches the end of the data is made of the fill behind
      // it, not of the page (the EOFB's 24 bits lie between the last line and the end).
      const bool phantom_possible = params_.scheme == codec::Scheme::kG4 && lines == 0;
      if (decoder_->decode_line(line) != codec::LineStatus::kOk ||
          (phantom_possible && decoder_->bytes_consumed() >= data_.size())) {
        strip_ = strips_.size();
        decoder_.reset();
        return false;
      }
      ++done_in_strip_;
      if (invert_) invert_line(line, params_.width);
      return true;
    }
  }

 private:
  const Store& store_;
  std::vector<Strip> strips_;
  codec::CodecParams params_;
  bool invert_;
  size_t strip_ = 0;
  unsigned done_in_strip_ = 0;
  std::vector<u8> data_;
  std::unique_ptr<codec::FaxDecoder> decoder_;
};

class FaxSink final : public LineSink {
 public:
  FaxSink(Store& store, u64 at, const codec::CodecParams& p, PageFinisher finish)
      : store_(store), at_(at), encoder_(p, coded_), finish_(std::move(finish)) {
    coded_.reserve(2 * kFileBufferSize);
    encoder_.begin_page();
    spill(false);
  }

  void put(const u8* line) override {
    encoder_.encode_line(line);
    spill(false);
  }

  void finish(unsigned lines) override {
    encoder_.end_page();
    spill(true);
    finish_(lines, at_, encoder_.bytes_written());
  }

 private:
  void spill(bool all) {
    if (coded_.empty() || (!all && coded_.size() < kFileBufferSize)) return;
    store_.write_at(at_, coded_);
    at_ += coded_.size();
    coded_.clear();
  }

  Store& store_;
  u64 at_;
  std::vector<u8> coded_;
  codec::FaxEncoder encoder_;
  PageFinisher finish_;
};

class PlainSource final : public LineSource {
 public:
  PlainSource(const Store& store, std::vector<Strip> strips, unsigned width, bool invert, bool reverse)
      : store_(store), strips_(std::move(strips)), width_(width), invert_(invert), reverse_(reverse) {}

  bool next(u8* line) override {
    const unsigned n = line_bytes(width_);
    while (strip_ < strips_.size()) {
      const Strip& s = strips_[strip_];
      const bool strip_full = s.lines != 0 && done_in_strip_ >= s.lines;
      if (strip_full || u64(done_in_strip_ + 1) * n > s.bytes) {
        ++strip_;
        done_in_strip_ = 0;
        continue;
      }
      if (!store_.read_exact(s.at + u64(done_in_strip_) * n, std::span(line, n))) return false;
      ++done_in_strip_;
      if (reverse_)
        for (unsigned i = 0; i < n; ++i) line[i] = reverse_bits(line[i]);
      if (invert_)
        invert_line(line, width_);
      else if (width_ % 8)
        line[n - 1] &= u8(0xFF << (8 - width_ % 8));
      return true;
    }
    return false;
  }

 private:
  const Store& store_;
  std::vector<Strip> strips_;
  unsigned width_;
  bool invert_;
  bool reverse_;
  size_t strip_ = 0;
  unsigned done_in_strip_ = 0;
};

class PlainSink final : public LineSink {
 public:
  PlainSink(Store& store, u64 at, unsigned width, PageFinisher finish)
      : out_(store, at), start_(at), width_(width), finish_(std::move(finish)) {}

  void put(const u8* line) override { out_.put(std::span(line, line_bytes(width_))); }

  void finish(unsigned lines) override {
    out_.flush();
    finish_(lines, out_.position(), out_.position() - start_);
  }

 private:
  OutBuffer out_;
  u64 start_;
  unsigned width_;
  PageFinisher finish_;
};

}  // namespace

u8 reverse_bits(u8 b) {
  b = u8((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = u8((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return u8((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

std::unique_ptr<LineSource> make_fax_source(const Store& store, std::vector<Strip> strips,
                                            const codec::CodecParams& params, bool invert) {
  return std::make_unique<FaxSource>(store, std::move(strips), params, invert);
}

std::unique_ptr<LineSink> make_fax_sink(Store& store, u64 at, const codec::CodecParams& params,
                                        PageFinisher finish) {
  return std::make_unique<FaxSink>(store, at, params, std::move(finish));
}

std::unique_ptr<LineSource> make_plain_source(const Store& store, std::vector<Strip> strips, unsigned width,
                                              bool invert, bool reverse) {
  return std::make_unique<PlainSource>(store, std::move(strips), width, invert, reverse);
}

std::unique_ptr<LineSink> make_plain_sink(Store& store, u64 at, unsigned width, PageFinisher finish) {
  return std::make_unique<PlainSink>(store, at, width, std::move(finish));
}

}  // namespace brivon::imaging
